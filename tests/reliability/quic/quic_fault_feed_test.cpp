// The QUIC feed on its own behind a lossy relay: the terminal shows only the newest rows, so the
// order of every alert is checked here, on the feed's events.
#include "feed_run.hpp"
#include "quic/quic_consumer.hpp"
#include "quic_fixture.hpp"
#include "test_ca.hpp"
#include "udp_relay.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/ip/udp.hpp>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

TEST(QuicFeedFaults, EveryAlertArrivesInOrderThroughLossAndReordering) {
  constexpr int count = 300;
  test::TestCa ca;
  ca.issue("local", "DNS:localhost,IP:127.0.0.1");
  ::setenv("SSL_CERT_FILE", ca.ca_file().c_str(), 1);
  test::QuicServer server(
      ca, {"--mode", "paced", "--count", std::to_string(count), "--rate", "300", "--seed", "9"});
  // The consumer is given the relay's port and the relay the server's, so the feed's traffic
  // crosses the lossy path.
  test::UdpRelay relay(asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), server.port()),
                       7);
  relay.set_loss(0.05);
  relay.set_reorder(0.1);

  // Outlives the block below, at whose end the feed is destroyed, before the environment is reset
  // and the order compared.
  std::vector<std::string> symbols;
  {
    test::FeedRun feed(
        QuicConsumer(fmt::format("quic://127.0.0.1:{}", relay.port()), std::nullopt));
    ASSERT_EQ(feed.next_kind(), test::connected);
    while (symbols.size() < count) {
      auto event = feed.next_event(10s);
      ASSERT_TRUE(event) << "after " << symbols.size() << " alerts";
      // Any event other than an alert, a lost connection for instance, fails the test here; an
      // alert that never comes shows as the 10 s time-out above.
      ASSERT_TRUE(std::holds_alternative<RowHandle>(*event)) << "event " << event->index();
      symbols.push_back(std::get<RowHandle>(*event)->symbol);
    }
    EXPECT_TRUE(feed.shut_down());
  }
  ::unsetenv("SSL_CERT_FILE");

  // P00001 to P00300. Comparing whole lists catches swaps and repeats as well: a second P00007
  // would shift all that follow it.
  std::vector<std::string> expected;
  for (int i = 1; i <= count; ++i) expected.push_back(fmt::format("P{:05}", i));
  EXPECT_EQ(symbols, expected);
  // Had the relay dropped nothing, the run would say nothing about loss.
  EXPECT_GT(relay.dropped(), 0U);
}

}  // namespace
}  // namespace orvane
