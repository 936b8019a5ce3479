/*
 * Checks the exchange whitelist without a broker: which names it accepts, and how the refusal text
 * lists the accepted ones.
 */
#include "rabbitmq/known_exchanges.hpp"

#include <gtest/gtest.h>

namespace tessaline_common {
namespace {

TEST(KnownExchanges, MembershipIsExactAndCaseSensitive) {
  EXPECT_TRUE(is_known_exchange("tessaline.alerts.evaluated"));
  EXPECT_TRUE(is_known_exchange("tessaline.ticks"));
  // Near misses: wrong case, empty, a trailing space, a bare prefix and an extended name.
  // Trimming, case folding or prefix matching would let one through.
  for (const char* name : {"Tessaline.alerts.evaluated", "", "tessaline.alerts.evaluated ",
                           "tessaline", "tessaline.alerts.evaluated.x"}) {
    EXPECT_FALSE(is_known_exchange(name)) << name;
  }
}

TEST(KnownExchanges, RefusalNamesTheExchangeAndEveryKnownOneInOrder) {
  const std::string text = unknown_exchange_message("Tessaline.alerts");
  const std::string head =
      "Unknown exchange 'Tessaline.alerts'. Exchange must be declared in KNOWN_EXCHANGES whitelist "
      "(common/src/rabbitmq). Known exchanges: tessaline.api.commands, tessaline.alerts, "
      "tessaline.alerts.enriched, ";
  EXPECT_TRUE(text.starts_with(head)) << text;
  EXPECT_TRUE(text.ends_with(", tessaline.scanner, tessaline.ticks")) << text;
  std::size_t commas = 0;
  for (std::size_t at = text.find(", "); at != std::string::npos; at = text.find(", ", at + 1)) {
    ++commas;
  }
  // The fixed text holds no ", " of its own, so the separators count the names: three names would
  // give two.
  EXPECT_EQ(commas, KNOWN_EXCHANGES.size() - 1);
}

}  // namespace
}  // namespace tessaline_common
