// Faults on the QUIC feed with orvane in a real terminal: the server killed, a lossy and stalled
// network, a stream that stops mid-message, oversized messages, a flood of streams. Each case
// checks that orvane keeps running with its table drawn, that the log says what happened, and
// that alerts flow again; it records how long that took.
#include "alert_script.hpp"
#include "hostile_text.hpp"
#include "orvane_log.hpp"
#include "peer_process.hpp"
#include "polling.hpp"
#include "quic_fixture.hpp"
#include "reliability_record.hpp"
#include "screen_table.hpp"
#include "temp_dir.hpp"
#include "test_ca.hpp"
#include "udp_relay.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::OrvaneLog;
using test::QuicServer;
using test::QuicTerminal;
using test::record_reliability;
using test::ReliabilityRow;
using test::seconds_since;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;

constexpr const char* ERROR = "ERROR";
constexpr const char* WARN = "WARN";
constexpr const char* INFO = "INFO";

std::string url(std::uint16_t port) {
  return fmt::format("quic://127.0.0.1:{}", port);
}

std::string connected_line(std::uint16_t port) {
  return fmt::format("QUIC alerts: connected to 127.0.0.1:{}", port);
}

// A lost connection is logged twice with the same cause: the failed accept, then the loop's
// line. Returns how many such pairs the log holds, each in that order.
std::size_t lost_connections(const OrvaneLog& log) {
  const auto lines = log.lines();
  std::size_t pairs = 0;
  constexpr std::string_view accept = "QUIC alert: uni stream accept error: ";
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].level != ERROR || !lines[i].message.starts_with(accept)) continue;
    const std::string cause = lines[i].message.substr(accept.size());
    pairs += lines[i + 1].level == ERROR &&
             lines[i + 1].message == "QUIC alert error: QUIC uni stream error: " + cause;
  }
  return pairs;
}

class QuicFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca_ = new test::TestCa();
    ca_->issue("local", "DNS:localhost,IP:127.0.0.1");
  }
  static void TearDownTestSuite() { delete ca_; }

  // Writes a script of streams for the server.
  std::string script(const std::string& text) const { return dir_.write("script.txt", text); }

  static test::TestCa* ca_;
  test::TempDir dir_;
  OrvaneLog log_;
};
test::TestCa* QuicFaults::ca_ = nullptr;

TEST_F(QuicFaults, ServerKilledAndRestartedAlertsFlowAgain) {
  // Pings keep the link busy so that only the kill makes it fall silent; the short idle time-out
  // lets the client notice that in seconds.
  const std::vector<std::string> options = {"--rate",          "20",  "--count",        "5",
                                            "--ping-interval", "0.5", "--idle-timeout", "2"};
  auto server = std::make_unique<QuicServer>(*ca_, options);
  const std::uint16_t port = server->port();
  QuicTerminal orvane(*ca_, url(port), "display_lines = 10\n");
  log_ = orvane.log();
  ASSERT_TRUE(orvane.wait_alerts(5, 20s)) << orvane.screen() << server->log();

  const auto killed = Clock::now();
  server->kill();
  server = std::make_unique<QuicServer>(*ca_, options, port);
  ASSERT_TRUE(orvane.wait_alerts(10, 30s)) << orvane.screen() << log_.text();
  const double recovery = seconds_since(killed);
  std::this_thread::sleep_for(300ms);  // nothing more than the new server's five may come

  EXPECT_EQ(orvane.alerts(), 10U) << orvane.screen();
  EXPECT_TRUE(orvane.frame_intact()) << orvane.screen();
  EXPECT_EQ(lost_connections(log_), 1U) << log_.text();
  EXPECT_EQ(log_.count(INFO, "Reconnecting to QUIC alerts..."), 1U) << log_.text();
  EXPECT_EQ(log_.count(INFO, connected_line(port)), 2U) << log_.text();
  EXPECT_EQ(log_.count(INFO, "QUIC alerts: authenticated"), 2U) << log_.text();
  const std::uint64_t drawn = orvane.alerts().value_or(0);
  EXPECT_TRUE(orvane.quit(5s)) << orvane.screen();
  EXPECT_TRUE(orvane.ended_cleanly()) << orvane.screen();
  record_reliability(ReliabilityRow{"QUIC", "server killed and restarted",
                                    "idle time-out, reconnect after 5 s, alerts drawn again",
                                    recovery, 10 - std::min<std::uint64_t>(drawn, 10), 0});
}

TEST_F(QuicFaults, LossReorderingAndABlackholedPathLoseNoAlert) {
  constexpr std::uint64_t count = 400;
  QuicServer server(
      *ca_, {"--mode", "paced", "--count", std::to_string(count), "--rate", "100", "--seed", "5"});
  test::UdpRelay relay(asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), server.port()),
                       42);
  relay.set_loss(0.05);
  relay.set_reorder(0.05);
  QuicTerminal orvane(*ca_, url(relay.port()), "display_lines = 10\nmax_alerts = 1000\n");
  log_ = orvane.log();
  ASSERT_TRUE(orvane.wait_alerts(100, 20s)) << orvane.screen() << log_.text();

  // Everything swallowed for 1.5 s, well inside the idle time-out: the link survives.
  relay.set_blackhole(true);
  std::this_thread::sleep_for(1500ms);
  const std::uint64_t before = orvane.alerts().value_or(0);
  const auto reopened = Clock::now();
  relay.set_blackhole(false);
  ASSERT_TRUE(orvane.wait_alerts(before + 1, 15s)) << orvane.screen() << log_.text();
  const double recovery = seconds_since(reopened);

  ASSERT_TRUE(orvane.wait_alerts(count, 30s)) << orvane.screen() << log_.text();
  std::this_thread::sleep_for(200ms);
  const std::uint64_t drawn = orvane.alerts().value_or(0);
  EXPECT_EQ(drawn, count) << orvane.screen();
  std::vector<std::string> newest;
  for (std::uint64_t i = count; i > count - 10; --i) newest.push_back(fmt::format("P{:05}", i));
  const std::string screen = orvane.screen();
  EXPECT_TRUE(test::drawn_in_order(screen, newest)) << screen;
  EXPECT_EQ(screen.find(fmt::format(" P{:05} ", count - 10)), std::string::npos) << screen;
  EXPECT_GT(relay.dropped(), 0U);
  EXPECT_TRUE(log_.starting(ERROR, "QUIC").empty()) << log_.text();
  EXPECT_EQ(log_.count(INFO, connected_line(relay.port())), 1U) << log_.text();
  EXPECT_TRUE(orvane.quit(5s)) << orvane.screen();
  EXPECT_TRUE(orvane.ended_cleanly()) << orvane.screen();

  const std::uint64_t lost = count - std::min(drawn, count);
  record_reliability(ReliabilityRow{"QUIC", "5% of datagrams lost and 5% reordered, both ways",
                                    "every alert drawn, in order, on the same connection",
                                    std::nullopt, lost, 0});
  record_reliability(ReliabilityRow{"QUIC", "every datagram swallowed for 1.5 s",
                                    "connection kept; the held-up alerts drawn afterwards",
                                    recovery, lost, 0});
}

// The feed reads the streams strictly in turn: one that stops mid-message holds back those behind
// it until the connection fails (here the server's idle time-out of 2 s); the next connection
// brings alerts again. The quit key does not wait for the stream.
TEST_F(QuicFaults, AStalledStreamHoldsTheFeedUntilTheConnectionFailsAndQStillQuits) {
  const std::string steps = "message " + test::alert_message("STLA") + "\nmessage " +
                            test::alert_message("STLB") + "\nu32:400 text:{\"type\": nofin\n" +
                            "message " + test::alert_message("STLC") + "\n";
  QuicServer server(*ca_, {"--script", script(steps), "--idle-timeout", "2"});
  QuicTerminal orvane(*ca_, url(server.port()), "display_lines = 10\n");
  log_ = orvane.log();
  ASSERT_TRUE(orvane.wait_alerts(2, 20s)) << orvane.screen() << server.log();
  const auto stalled = Clock::now();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(orvane.alerts(), 2U) << orvane.screen();
  EXPECT_EQ(orvane.screen().find(" STLC "), std::string::npos) << orvane.screen();

  ASSERT_TRUE(orvane.wait_alerts(4, 20s)) << orvane.screen() << log_.text();
  const double recovery = seconds_since(stalled);
  EXPECT_TRUE(orvane.frame_intact()) << orvane.screen();
  EXPECT_EQ(lost_connections(log_), 1U) << log_.text();
  EXPECT_EQ(log_.count(INFO, "Reconnecting to QUIC alerts..."), 1U) << log_.text();
  EXPECT_EQ(log_.count(INFO, "QUIC alerts: authenticated"), 2U) << log_.text();

  // The second connection stalls on the same stream: q ends the program there and then.
  std::this_thread::sleep_for(300ms);
  const auto quit_after = orvane.quit(5s);
  ASSERT_TRUE(quit_after) << orvane.screen();
  EXPECT_LT(*quit_after, 2.0);
  EXPECT_TRUE(orvane.ended_cleanly()) << orvane.screen();
  EXPECT_EQ(log_.count(INFO, "QUIC alerts: shutdown signal"), 1U) << log_.text();
  EXPECT_TRUE(server.wait_log("client 2: closed by client: code 0 reason \"shutdown\"", 5s))
      << server.log();

  record_reliability(ReliabilityRow{
      "QUIC", "stream stalled mid-message",
      "later streams wait; the idle time-out ends the connection, reconnect, alerts drawn again",
      recovery, 0, 0});
  record_reliability(ReliabilityRow{"QUIC", "q pressed while a stream is stalled",
                                    fmt::format("ended cleanly in {:.2f} s", *quit_after),
                                    std::nullopt, 0, 0});
}

// A message of the largest length is taken; one byte more is refused with a warning and its
// stream dropped; thousands of streams cut short are dropped without a word. The connection
// stays up throughout and the alert after them is drawn.
TEST_F(QuicFaults, OversizedMessagesAndAFloodOfStreamsLeaveTheConnectionUp) {
  constexpr int flood = 2000;
  std::string steps = "message " + test::alert_message("BIGOK", 1000000) + "\n";
  steps += "u32:1000001 fill:1000001\n";
  for (int i = 0; i < flood; ++i) steps += "u32:10 text:abc\n";
  steps += "message " + test::alert_message("AFTER") + "\n";
  ASSERT_EQ(test::alert_message("BIGOK", 1000000).size(), 1000000U);
  QuicServer server(*ca_, {"--script", script(steps)});
  const auto started = Clock::now();
  QuicTerminal orvane(*ca_, url(server.port()), "display_lines = 10\n");
  log_ = orvane.log();
  ASSERT_TRUE(orvane.wait_alerts(2, 30s)) << orvane.screen() << log_.text();
  const double through = seconds_since(started);
  std::this_thread::sleep_for(200ms);

  const std::string screen = orvane.screen();
  EXPECT_EQ(orvane.alerts(), 2U) << screen;
  EXPECT_TRUE(test::drawn_in_order(screen, {"AFTER", "BIGOK"})) << screen;
  EXPECT_TRUE(orvane.frame_intact()) << screen;
  EXPECT_EQ(log_.count(WARN, "QUIC alert: payload too large: 1000001 bytes"), 1U) << log_.text();
  EXPECT_EQ(log_.starting(WARN, "QUIC").size(), 1U) << "the cut streams leave no line\n"
                                                    << log_.text();
  EXPECT_TRUE(log_.starting(ERROR, "QUIC").empty()) << log_.text();
  EXPECT_EQ(log_.count(INFO, connected_line(server.port())), 1U) << log_.text();
  EXPECT_TRUE(orvane.quit(5s)) << orvane.screen();
  EXPECT_TRUE(orvane.ended_cleanly()) << orvane.screen();

  record_reliability(ReliabilityRow{"QUIC", "message of 1,000,000 bytes (the limit)",
                                    "read, decoded and drawn", std::nullopt, 0, 0});
  record_reliability(ReliabilityRow{"QUIC", "message length of 1,000,001 bytes",
                                    "WARN line, stream dropped unread, connection kept",
                                    std::nullopt, 0, 0});
  record_reliability(ReliabilityRow{
      "QUIC", fmt::format("flood of {} streams cut short", flood),
      fmt::format("dropped silently; the alert after them drawn {:.1f} s from start", through),
      std::nullopt, 0, 0});
}

// q during each wait that does not end by itself soon: the handshake with a server that never
// answers, and the reconnect wait after a refused attempt. Either way the program ends at once.
struct QuitCase {
  const char* wait;
  bool answering_port;  // false: a closed port, so the attempt fails and the loop waits
};

void PrintTo(const QuitCase& c, std::ostream* out) {
  *out << c.wait;
}

class QuitDuringWait : public QuicFaults, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitDuringWait, EndsAtOnce) {
  const QuitCase& c = GetParam();
  // A relay that swallows everything is an address that never answers; a port bound and let go
  // refuses every datagram.
  std::unique_ptr<test::UdpRelay> silent;
  std::uint16_t port = 0;
  if (c.answering_port) {
    silent = std::make_unique<test::UdpRelay>(
        asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 9), 1);
    silent->set_blackhole(true);
    port = silent->port();
  } else {
    asio::io_context io;
    asio::ip::udp::socket probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    port = probe.local_endpoint().port();
  }
  QuicTerminal orvane(*ca_, url(port), "display_mode = \"compact\"\n");
  log_ = orvane.log();
  ASSERT_TRUE(orvane.wait_for("0 alerts (compact)", 15s)) << orvane.screen();
  if (c.answering_port) {
    std::this_thread::sleep_for(1s);  // well into the handshake's retransmissions
  } else {
    ASSERT_TRUE(log_.wait_starting(ERROR, "QUIC alert error: ", 3s)) << log_.text();
  }
  const auto quit_after = orvane.quit(5s);
  ASSERT_TRUE(quit_after) << orvane.screen();
  EXPECT_LT(*quit_after, 2.0);
  EXPECT_TRUE(orvane.ended_cleanly()) << orvane.screen();
  // Neither wait says anything on the way out.
  EXPECT_EQ(log_.count(INFO, connected_line(port)), 0U) << log_.text();
  EXPECT_EQ(log_.count(INFO, "Reconnecting to QUIC alerts..."), 0U) << log_.text();
  EXPECT_EQ(log_.count(INFO, "Shutdown requested, stopping QUIC alert consumer"), 0U)
      << log_.text();
  EXPECT_EQ(log_.starting(ERROR, "QUIC").size(), c.answering_port ? 0U : 1U) << log_.text();
  record_reliability(ReliabilityRow{"QUIC", fmt::format("q pressed during {}", c.wait),
                                    fmt::format("ended cleanly in {:.2f} s", *quit_after),
                                    std::nullopt, 0, 0});
}

INSTANTIATE_TEST_SUITE_P(QuicFaults, QuitDuringWait,
                         ::testing::Values(QuitCase{"the handshake with a silent server", true},
                                           QuitCase{"the reconnect wait", false}),
                         [](const auto& param_info) {
                           return param_info.param.answering_port ? std::string("Handshake")
                                                                  : std::string("ReconnectWait");
                         });

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// Text from the server that would drive the terminal: a symbol and a headline that set the window
// title, a keyword that clears the screen, a company name with a C1 CSI, and a message carrying
// raw ESC and BEL that does not decode. Drawn with U+FFFD in their place; the terminal keeps its
// title and legend; the log quotes the raw message escaped.
TEST_F(QuicFaults, TextWithControlSequencesDrivesNeitherTheTerminalNorTheLog) {
  namespace hostile = test::hostile;
  std::string alert = test::alert_message(hostile::SYMBOL_JSON);
  alert.insert(alert.size() - 2, fmt::format(R"(,"company_name":"{}")", hostile::COMPANY_JSON));
  const std::string news = fmt::format(
      R"({{"type":"NewsContext","data":{{"symbol":"NEWS1","timestamp":"2026-02-27T14:22:44Z",)"
      R"("has_breaking_news":true,"articles":[{{"provider":"wire","article_id":"1",)"
      R"("headline":"{}","article_time":"2026-02-27T14:22:00Z","matched_keywords":[]}}],)"
      R"("lookback_minutes":30,"keywords":["{}"]}}}})",
      hostile::HEADLINE_JSON, hostile::KEYWORD_JSON);
  const std::string steps = "message " + alert + "\nmessage " + test::alert_message("NEWS1") +
                            "\nmessage " + news + "\nmessage " + std::string(hostile::UNDECODABLE) +
                            "\nmessage " + test::alert_message("AFTER") + "\n";
  QuicServer server(*ca_, {"--script", script(steps)});
  QuicTerminal orvane(*ca_, url(server.port()), "display_lines = 5\ndisplay_mode = \"standard\"\n");
  const std::string title = orvane.terminal().pane_title();
  log_ = orvane.log();

  ASSERT_TRUE(orvane.wait_alerts(3, 20s)) << orvane.screen() << log_.text();
  ASSERT_TRUE(orvane.wait_for(hostile::HEADLINE_DRAWN, 5s)) << orvane.screen() << log_.text();
  const bool screen_held =
      hostile::expect_terminal_unharmed(orvane.terminal(), title,
                                        {hostile::SYMBOL_DRAWN, hostile::COMPANY_DRAWN,
                                         hostile::HEADLINE_DRAWN, hostile::KEYWORD_DRAWN});
  const bool log_held =
      hostile::expect_log_unharmed(log_.text(), " - " + std::string(hostile::UNDECODABLE_LOGGED));
  EXPECT_TRUE(orvane.quit(5s)) << orvane.screen();
  EXPECT_TRUE(orvane.ended_cleanly()) << orvane.screen();
  record_reliability(ReliabilityRow{
      "QUIC", "control sequences in an alert, in news and in an undecodable message",
      screen_held && log_held ? "drawn as U+FFFD, title and screen kept; logged escaped"
                              : "passed control characters to the terminal or the log",
      std::nullopt, 0, 0});
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// Alerts and a news update journalled from a QUIC run, then replayed at full speed from the file:
// the same table, the news folded into its row as it was live.
TEST_F(QuicFaults, ARunJournalledReplaysToTheSameTable) {
  const std::string news =
      R"({"type":"NewsContext","data":{"symbol":"JRN2","timestamp":"2026-02-27T14:22:44Z",)"
      R"("has_breaking_news":true,"articles":[],"lookback_minutes":30,"keywords":["fda"]}})";
  const std::string steps = "message " + test::alert_message("JRN1") + "\nmessage " +
                            test::alert_message("JRN2") + "\nmessage " + news + "\nmessage " +
                            test::alert_message("JRN3") + "\n";
  const std::string journal = dir_.path() + "/quic.jsonl";
  const std::string display =
      "display_lines = 4\ndisplay_mode = \"standard\"\n[journal]\npath = \"" + journal + "\"\n";
  std::vector<std::string> live;
  {
    QuicServer server(*ca_, {"--script", script(steps)});
    QuicTerminal orvane(*ca_, url(server.port()), display);
    ASSERT_TRUE(orvane.wait_alerts(3, 20s)) << orvane.screen();
    ASSERT_TRUE(orvane.wait_for("fda", 5s)) << orvane.screen();
    live = test::table_lines(orvane.screen());
    EXPECT_TRUE(orvane.quit(5s));
  }
  EXPECT_EQ(test::read_lines(journal).size(), 4U) << test::read_file(journal);

  QuicTerminal replay(*ca_, url(9), "display_lines = 4\ndisplay_mode = \"standard\"\n",
                      "--replay " + journal + " --speed max");
  ASSERT_TRUE(replay.wait_for("replay finished", 20s)) << replay.screen() << replay.log().text();
  EXPECT_EQ(test::table_lines(replay.screen()), live) << replay.screen();
  EXPECT_TRUE(replay.quit(5s));
  EXPECT_TRUE(replay.ended_cleanly()) << replay.screen();
  record_reliability(ReliabilityRow{"QUIC",
                                    "a journalled run replayed from its journal at max speed",
                                    "the same table, news folded in as live", std::nullopt, 0, 0});
}

}  // namespace
}  // namespace orvane
