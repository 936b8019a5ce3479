/*
 * Checks the shortened texts for counts, volumes and money with tables of values and expected
 * strings, the value being printed on a failure.
 */
#include "model/number_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace orvane {
namespace {

// The unit is chosen before rounding: 999999 gives 999.999 thousands and so 1000K, not 1.0M.
// Negative counts are not shortened.
TEST(ShortCount, ShortensWithBMOrKAndRoundsTiesToEven) {
  const struct {
    std::int64_t value;
    const char* expected;
  } cases[] = {
      {999, "999"},      {1000, "1K"},         {1500, "2K"},      {2500, "2K"},
      {3500, "4K"},      {999999, "1000K"},    {1000000, "1.0M"}, {12300000, "12.3M"},
      {1250000, "1.2M"}, {1234000000, "1.2B"}, {-5000, "-5000"},  {0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(short_count(c.value), c.expected) << c.value;
}

TEST(VolumeText, HasNoBillionStep) {
  const struct {
    std::int64_t value;
    const char* expected;
  } cases[] = {
      {2500000000, "2500.0M"},
      {48213577, "48.2M"},
      {1000000, "1.0M"},
      {2500, "2K"},
      {999, "999"},
      {-1, "-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(volume_text(c.value), c.expected) << c.value;
}

// Millions have no decimal but billions have one. 999.5 is still below the K step, then rounds to
// $1000.
TEST(MoneyText, ShortensWithADollarSign) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {950.0, "$950"}, {1500000.0, "$2M"}, {2500000.0, "$2M"},          {2500000000.0, "$2.5B"},
      {1000.0, "$1K"}, {999.5, "$1000"},   {295400000000.0, "$295.4B"}, {0.4, "$0"},
  };
  for (const auto& c : cases) EXPECT_EQ(money_text(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace orvane
