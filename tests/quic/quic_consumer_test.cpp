// The QUIC feed against orvane-sim's QUIC server on loopback, with a CA made at test time that
// the feed trusts through SSL_CERT_FILE.

#include "quic/quic_consumer.hpp"
#include "background_process.hpp"
#include "bench_modes/bench_streams.hpp"
#include "event_file.hpp"
#include "feed_run.hpp"
#include "log_capture.hpp"
#include "polling.hpp"
#include "process.hpp"
#include "temp_dir.hpp"
#include "test_ca.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using spdlog::level::err;
using spdlog::level::info;
using spdlog::level::warn;
using test::LogLine;

using namespace test;  // FeedRun and its event kinds

// orvane-sim serving QUIC with a certificate of the test CA.
class QuicSim {
 public:
  // Blocks until the server has printed its first line, so that the port is known once the object
  // exists. The port stays 0 if that line is not the expected one, which is why the tests assert
  // on port() before they start a feed.
  QuicSim(const test::TestCa& ca, const std::string& cert, std::vector<std::string> extra,
          const std::string& host = "127.0.0.1")
      : process_(arguments(ca, cert, std::move(extra), host)) {
    // A generous wait: a burst of 200,000 alerts is generated before the server listens, which
    // under ThreadSanitizer takes longer than the default.
    const std::string line = process_.first_line(180s);
    // The last colon, because an IPv6 host contains colons of its own. From a line ending in
    // ":4433" the number 4433 is taken.
    const auto colon = line.rfind(':');
    if (line.starts_with("listening ") && colon != std::string::npos) {
      port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    }
  }
  std::uint16_t port() const { return port_; }
  std::string log() const { return process_.log(); }
  // Waits until the server's log holds `text`.
  bool wait_log(const std::string& text, std::chrono::milliseconds timeout = 10s) const {
    // The log is fetched anew on each try, since the server is another process and writes its
    // lines some time after the client has acted.
    return eventually([&] { return log().find(text) != std::string::npos; }, timeout);
  }

 private:
  // Static because it runs in the initializer list, before any member exists. `cert` is the name
  // under which the CA issued the pair, so it must be issued before the server starts.
  static std::vector<std::string> arguments(const test::TestCa& ca, const std::string& cert,
                                            std::vector<std::string> extra,
                                            const std::string& host) {
    // Port 0 lets the system pick a free port, so that tests running side by side do not collide.
    std::vector<std::string> argv = {test::binary_path("orvane-sim"),
                                     "--quic",
                                     "--port",
                                     "0",
                                     "--host",
                                     host,
                                     "--cert",
                                     ca.path(cert + ".pem"),
                                     "--key",
                                     ca.path(cert + ".key"),
                                     "--log-level",
                                     "info"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  test::BackgroundProcess process_;
  // Initialised before the constructor's body runs, so 0 remains as the sign of a failed start.
  std::uint16_t port_ = 0;
};

// Shares one CA among all tests of the suite, while each test gets its own fixture object and with
// it a new log capture. Tests therefore start their own server and feed but must leave the CA as
// it is.
class QuicConsumerPeer : public ::testing::Test {
 protected:
  // Runs once, before the first test. The certificate "local" covers the host name and both
  // loopback addresses the tests dial; "other" carries a name that none of them dials, for the
  // refusal test. The variable has to be set before a feed builds its TLS context.
  static void SetUpTestSuite() {
    ca_ = new test::TestCa();
    ca_->issue("local", "DNS:localhost,IP:127.0.0.1,IP:::1");
    ca_->issue("other", "DNS:other.example");
    ::setenv("SSL_CERT_FILE", ca_->ca_file().c_str(), 1);
  }
  // The variable is removed before the CA it points into is deleted.
  static void TearDownTestSuite() {
    ::unsetenv("SSL_CERT_FILE");
    delete ca_;
  }
  // An IPv6 literal has to be passed in its brackets, or its colons would run into the port's.
  static std::string url(const QuicSim& sim, const std::string& host = "localhost") {
    return fmt::format("quic://{}:{}", host, sim.port());
  }
  static test::TestCa* ca_;
  test::LogCapture log_;
};
test::TestCa* QuicConsumerPeer::ca_ = nullptr;

TEST_F(QuicConsumerPeer, StreamsAlertsAnswersPingsAndClosesWithShutdown) {
  // 20 alerts at 200 a second take about 0.1 s, which leaves room for a ping every 0.05 s while
  // they stream.
  QuicSim sim(*ca_, "local",
              {"--api-key", "K1", "--rate", "200", "--count", "20", "--seed", "7",
               "--ping-interval", "0.05"});
  ASSERT_NE(sim.port(), 0) << sim.log();
  FeedRun feed(QuicConsumer(url(sim), "K1"));
  EXPECT_EQ(feed.next_kind(), connected);
  int alerts = 0;
  // News may come between the alerts, so up to 40 events are read to find 20 alerts. The bound
  // keeps the loop from running on if they fail to come.
  for (int i = 0; i < 40 && alerts < 20; ++i) {
    const auto kind = feed.next_kind();
    // A missing event fails here as well and is printed as 99.
    ASSERT_TRUE(kind == alert || kind == news) << (kind ? *kind : 99);
    if (kind == alert) ++alerts;
  }
  EXPECT_EQ(alerts, 20);
  // Waits for the text because the answer still has to reach the server and be logged there.
  EXPECT_TRUE(sim.wait_log("client 1: pong")) << sim.log();
  EXPECT_TRUE(feed.shut_down());
  EXPECT_TRUE(sim.wait_log("client 1: closed by client: code 0 reason \"shutdown\"")) << sim.log();
  // The URL names localhost, yet the log shows the address the name resolved to.
  EXPECT_EQ(log_.count({info, fmt::format("QUIC alerts: connected to 127.0.0.1:{}", sim.port())}),
            1U);
  EXPECT_EQ(log_.count({info, "QUIC alerts: authenticated"}), 1U);
  EXPECT_EQ(log_.count({info, "QUIC alerts: shutdown signal"}), 1U);
}

struct AuthCase {
  std::string response;
  // When false, the server ends the stream right after the response, without the line feed that
  // would complete it.
  bool line_feed;
  std::optional<std::string> error;  // the attempt's error text, nothing when accepted
};

TEST_F(QuicConsumerPeer, AcceptsOrRefusesTheAuthenticationResponse) {
  // The longest response that is accepted: 4 bytes of JSON and 4,092 spaces make 4,096. The same
  // text with one more space is a refused case below.
  const std::string pad4096 = "\"ok\"" + std::string(4092, ' ');
  const AuthCase cases[] = {
      {R"({"status":"ok"})", true, std::nullopt},
      {R"({"ok":true})", true, std::nullopt},
      {pad4096, true, std::nullopt},
      {R"({"status":"OK"})", true, R"(QUIC auth failed: {"status":"OK"})"},
      {pad4096 + " ", true, "Response too large"},
      {R"({"status":"ok"})", false, "read_line failed: stream finished early"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> extra = {"--auth-response", c.response, "--count", "0"};
    if (!c.line_feed) extra.emplace_back("--end-before-line-feed");
    QuicSim sim(*ca_, "local", extra);
    ASSERT_NE(sim.port(), 0) << sim.log();
    FeedRun feed(QuicConsumer(url(sim), std::nullopt));
    if (!c.error) {
      EXPECT_EQ(feed.next_kind(), connected) << c.response.substr(0, 40);
    } else {
      EXPECT_EQ(feed.next_kind(), disconnected) << c.response.substr(0, 40);
      // The capture lives through all the cases, so a count of one works because each refused case
      // has an error text of its own.
      EXPECT_EQ(log_.count({err, "QUIC alert error: " + *c.error}), 1U) << c.response.substr(0, 40);
    }
    // Holds for refused attempts too, where the feed is not connected when the signal comes.
    EXPECT_TRUE(feed.shut_down());
  }
}

TEST_F(QuicConsumerPeer, OddStreamsAreDroppedAndTheConnectionStays) {
  test::TempDir dir;
  // Each line is one stream: a 32-bit length and then the payload. In order: an empty message; the
  // largest allowed size, filled with bytes that are no JSON; one byte over the limit, refused
  // from the length although just 10 bytes follow; invalid UTF-8; 50 bytes announced but the
  // stream ends early; a ping; and a status that reports a lost connection.
  const std::string script =
      dir.write("script.txt",
                "u32:0\n"
                "u32:1000000 fill:1000000\n"
                "u32:1000001 fill:10\n"
                "u32:2 hex:c328\n"
                "u32:50 text:{\"type\":\n"
                "frame:{\"type\":\"Ping\"}\n"
                "frame:{\"type\":\"Status\",\"data\":{\"connected\":false}}\n");
  QuicSim sim(*ca_, "local", {"--script", script});
  ASSERT_NE(sim.port(), 0) << sim.log();
  FeedRun feed(QuicConsumer(url(sim), std::nullopt));
  EXPECT_EQ(feed.next_kind(), connected);
  // Only the last stream gives an event: everything before it was dropped, the link kept.
  EXPECT_EQ(feed.next_kind(), disconnected);
  // The ping came after the bad streams, so its answer shows that the same connection was still
  // being read.
  EXPECT_TRUE(sim.wait_log("client 1: pong")) << sim.log();
  EXPECT_EQ(log_.count({warn, "QUIC alert: payload too large: 1000001 bytes"}), 1U);
  EXPECT_EQ(log_.count({spdlog::level::debug, "QUIC alert: invalid UTF-8: invalid UTF-8 sequence"}),
            1U);
  const auto lines = log_.lines();
  const auto parse_failures = std::count_if(lines.begin(), lines.end(), [](const LogLine& line) {
    return line.level == warn && line.message.starts_with("QUIC alert: failed to parse message: ");
  });
  EXPECT_EQ(parse_failures, 2) << "the empty message and the million bytes";
  EXPECT_TRUE(feed.shut_down());
}

TEST_F(QuicConsumerPeer, AlertsAndNewsBecomeEvents) {
  test::TempDir dir;
  // The pieces are joined into one line, because a line break would end the script's entry.
  const std::string alert =
      R"({"type":"Alert","data":{"timestamp":"2026-02-27T14:22:44Z","symbol":"ABCD",)"
      R"("alert_type":"hod_break","alert_type_code":"H","alert_type_display":"HOD Break",)"
      R"("price":4.25,"move_amount":0.35,"move_percent":8.97,"volume":1250000,)"
      R"("volume_display":"1.2M","volume_ratio":3.4,"tier":"A","tier_display":"A",)"
      R"("details":"HOD x2","recommendation":"TAKE","confidence_score":0.82,)"
      R"("reasoning":["volume"]}})";
  const std::string news =
      R"({"type":"NewsContext","data":{"symbol":"ABCD","timestamp":"2026-02-27T14:22:44Z",)"
      R"("has_breaking_news":true,"articles":[],"lookback_minutes":30,"keywords":["fda"]}})";
  const std::string script =
      dir.write("script.txt", "message " + alert + "\nmessage " + news + "\n");
  QuicSim sim(*ca_, "local", {"--script", script});
  ASSERT_NE(sim.port(), 0) << sim.log();
  FeedRun feed(QuicConsumer(url(sim), std::nullopt));
  EXPECT_EQ(feed.next_kind(), connected);
  // Reads whole events, since the kind alone would not show that the content survived. An alert
  // arrives as a handle to a row, news as a value.
  auto first = feed.next_event();
  ASSERT_TRUE(first && std::holds_alternative<RowHandle>(*first));
  EXPECT_EQ(std::get<RowHandle>(*first)->symbol, "ABCD");
  auto second = feed.next_event();
  ASSERT_TRUE(second && std::holds_alternative<NewsContext>(*second));
  EXPECT_EQ(std::get<NewsContext>(*second).keywords, std::vector<std::string>{"fda"});
  EXPECT_EQ(log_.count({spdlog::level::debug, "QUIC alert: received NewsContext for ABCD"}), 1U);
  EXPECT_TRUE(feed.shut_down());
}

// A stream whose bytes stop coming does not make the quit keys useless.
TEST_F(QuicConsumerPeer, ShutdownEndsTheWaitForAStalledStream) {
  test::TempDir dir;
  // Announces 50 bytes, sends 8 and leaves the stream open, so the read can neither complete nor
  // fail by itself.
  const std::string script = dir.write("script.txt", "u32:50 text:{\"type\": nofin\n");
  QuicSim sim(*ca_, "local", {"--script", script});
  ASSERT_NE(sim.port(), 0) << sim.log();
  FeedRun feed(QuicConsumer(url(sim), std::nullopt));
  EXPECT_EQ(feed.next_kind(), connected);
  // Gives the 8 bytes time to arrive, so that the feed is waiting inside the stream and not for
  // the next one.
  std::this_thread::sleep_for(100ms);
  feed.lower();  // a lone false change: the feed keeps waiting on the stream
  EXPECT_FALSE(feed.finished_within(300ms));
  EXPECT_TRUE(feed.shut_down());
  EXPECT_EQ(log_.count({info, "QUIC alerts: shutdown signal"}), 1U);
  EXPECT_TRUE(sim.wait_log("client 1: closed by client: code 0 reason \"shutdown\"")) << sim.log();
}

// In a burst the feed takes datagrams that are already waiting without waiting for the socket, so
// nothing but its own look at the signal before each step can end it: the signal must still win
// over the stream of alerts still to come.
TEST_F(QuicConsumerPeer, ShutdownInTheMiddleOfABurstEndsTheFeedAtOnce) {
  constexpr int COUNT = 200000;
  QuicSim sim(*ca_, "local", {"--mode", "burst", "--count", std::to_string(COUNT), "--seed", "4"});
  ASSERT_NE(sim.port(), 0) << sim.log();
  FeedRun feed(QuicConsumer(url(sim), std::nullopt));
  EXPECT_EQ(feed.next_kind(), connected);
  // Reading 500 alerts first makes sure the signal comes while the burst is running, with most of
  // the 200,000 still to come.
  for (int i = 0; i < 500; ++i) ASSERT_EQ(feed.next_kind(), alert) << "after " << i << " alerts";
  const auto raised = std::chrono::steady_clock::now();
  EXPECT_TRUE(feed.shut_down());
  // A generous limit for a slow machine; a feed that ignored the signal would read on through the
  // burst.
  EXPECT_LT(std::chrono::steady_clock::now() - raised, 3s);
  EXPECT_EQ(log_.count({info, "QUIC alerts: shutdown signal"}), 1U);
  EXPECT_TRUE(sim.wait_log("client 1: closed by client: code 0 reason \"shutdown\"")) << sim.log();
  EXPECT_EQ(sim.log().find("burst of " + std::to_string(COUNT) + " alerts written"),
            std::string::npos)
      << "the burst was cut short, not read to its end";
}

TEST_F(QuicConsumerPeer, AServerThatGoesAwayMeansANewAttemptWithFreshAuthentication) {
  test::TempDir dir;
  // The server closes the connection itself, so the feed must treat it as a failure and not as its
  // own shutdown.
  const std::string script = dir.write("script.txt", "close\n");
  QuicSim sim(*ca_, "local", {"--script", script});
  ASSERT_NE(sim.port(), 0) << sim.log();
  FeedRun feed(QuicConsumer(url(sim), std::nullopt));
  EXPECT_EQ(feed.next_kind(), connected) << log_.dump() << sim.log();
  EXPECT_EQ(feed.next_kind(), disconnected);
  const auto lines = log_.lines();
  // One loss gives two log lines, one from accepting streams and one from the attempt as a whole.
  // Each must appear exactly once.
  const auto accept_errors = std::count_if(lines.begin(), lines.end(), [](const LogLine& line) {
    return line.level == err && line.message.starts_with("QUIC alert: uni stream accept error: ");
  });
  EXPECT_EQ(accept_errors, 1);
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const LogLine& line) {
                      return line.level == err &&
                             line.message.starts_with("QUIC alert error: QUIC uni stream error: ");
                    }),
      1);
  // The next attempt, after the reconnect delay, authenticates again.
  EXPECT_EQ(feed.next_kind(8s), connected);
  EXPECT_EQ(log_.count({info, "Reconnecting to QUIC alerts..."}), 1U);
  // The server numbers its clients, so this can come from nothing but a second connection that
  // went through authentication itself.
  EXPECT_TRUE(sim.wait_log("client 2: authenticated")) << sim.log();
  EXPECT_TRUE(feed.shut_down());
}

TEST_F(QuicConsumerPeer, AServerThatFallsSilentIsNoticedByTheIdleTimeOut) {
  // Held by pointer so that the server can be destroyed in the middle of the test while the feed
  // lives on.
  auto sim = std::make_unique<QuicSim>(
      *ca_, "local", std::vector<std::string>{"--count", "0", "--idle-timeout", "0.5"});
  ASSERT_NE(sim->port(), 0) << sim->log();
  FeedRun feed(QuicConsumer(url(*sim), std::nullopt));
  EXPECT_EQ(feed.next_kind(), connected);
  sim.reset();  // gone without a word: only the idle time-out tells
  EXPECT_EQ(feed.next_kind(5s), disconnected);
  // The idle time-out, unless the closed port answers a packet the client sends before it.
  const std::string cause = log_.count({err, "QUIC alert: uni stream accept error: timed out"}) == 1
                                ? "timed out"
                                : "Connection refused";
  // Both lines must name the same cause. If neither cause was logged, the fallback text finds no
  // match and the test fails here.
  EXPECT_EQ(log_.count({err, "QUIC alert: uni stream accept error: " + cause}), 1U);
  EXPECT_EQ(log_.count({err, "QUIC alert error: QUIC uni stream error: " + cause}), 1U);
  EXPECT_TRUE(feed.shut_down());
}

TEST_F(QuicConsumerPeer, ACertificateForAnotherNameIsRefused) {
  // The certificate is signed by the trusted CA but names other.example, while the feed dials
  // localhost, so the name check alone has to refuse it.
  QuicSim sim(*ca_, "other", {"--count", "0"});
  ASSERT_NE(sim.port(), 0) << sim.log();
  FeedRun feed(QuicConsumer(url(sim), std::nullopt));
  // The very first event: a connected event before it would mean that the link was reported before
  // the certificate was checked.
  EXPECT_EQ(feed.next_kind(), disconnected);
  const auto lines = log_.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LogLine& line) {
    return line.level == err && line.message.starts_with("QUIC alert error: TLS error: ");
  }));
  EXPECT_TRUE(feed.shut_down());
}

TEST_F(QuicConsumerPeer, ReachesAnIpv6LiteralOverLoopback) {
  // The server takes the bare address, while the URL needs brackets to set the address apart from
  // the port.
  QuicSim sim(*ca_, "local", {"--count", "1", "--rate", "100"}, "::1");
  ASSERT_NE(sim.port(), 0) << sim.log();
  FeedRun feed(QuicConsumer(url(sim, "[::1]"), std::nullopt));
  EXPECT_EQ(feed.next_kind(), connected);
  EXPECT_EQ(log_.count({info, fmt::format("QUIC alerts: connected to [::1]:{}", sim.port())}), 1U);
  EXPECT_TRUE(feed.shut_down());
}

TEST_F(QuicConsumerPeer, ShutdownDuringTheHandshakeEndsAtOnce) {
  // A socket that never answers: the handshake waits.
  asio::io_context io;
  // Bound to a free port but never read from. Datagrams queue in the kernel, and the feed gets
  // neither an answer nor a refusal.
  asio::ip::udp::socket silent(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  FeedRun feed(QuicConsumer(fmt::format("quic://127.0.0.1:{}", silent.local_endpoint().port()),
                            std::nullopt));
  // The handshake is under way once its first packet is at the socket.
  ASSERT_TRUE(eventually([&] { return silent.available() > 0; }));
  EXPECT_TRUE(feed.shut_down());
  // A handshake that was cut off must not be reported as a connection at any point.
  for (const auto& line : log_.lines()) {
    EXPECT_FALSE(line.message.starts_with("QUIC alerts: connected")) << line.message;
  }
}

// The benchmark's modes over QUIC: a burst far beyond the initial stream limit arrives whole and
// in order, and the server records when it began and when it had handed over every byte.
TEST_F(QuicConsumerPeer, ABurstArrivesWholeAndInOrderWithItsTimesRecorded) {
  constexpr int COUNT = 3000;
  test::TempDir dir;
  const std::string events = dir.path() + "/events";
  QuicSim sim(
      *ca_, "local",
      {"--mode", "burst", "--count", std::to_string(COUNT), "--seed", "4", "--events", events});
  ASSERT_NE(sim.port(), 0) << sim.log();
  FeedRun feed(QuicConsumer(url(sim), std::nullopt));
  EXPECT_EQ(feed.next_kind(), connected);
  // Kept in order of arrival, so that the place of the closing symbol can be checked as well as
  // the number of alerts.
  std::vector<std::string> symbols;
  for (int i = 0; i < COUNT; ++i) {
    auto event = feed.next_event();
    ASSERT_TRUE(event && std::holds_alternative<RowHandle>(*event)) << "after " << i << " alerts";
    symbols.push_back(std::get<RowHandle>(*event)->symbol);
  }
  // The closing symbol has to be last and to occur once: found earlier it would mean reordering,
  // found twice a repeated alert.
  EXPECT_EQ(symbols.back(), sim::BURST_LAST_SYMBOL);
  EXPECT_EQ(std::count(symbols.begin(), symbols.end(), sim::BURST_LAST_SYMBOL), 1);
  // The feed can have every alert before the server has noted the end of its writing, so the event
  // file is read after this line is in the log.
  ASSERT_TRUE(sim.wait_log("burst of 3000 alerts written")) << sim.log();
  const auto rows = test::event_rows(events);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0][0], "upgraded");
  EXPECT_EQ(rows[1][0], "burst-written");
  // Equal times are allowed, since both events may fall on the same tick of the clock.
  EXPECT_LE(std::stoll(rows[0][2]), std::stoll(rows[1][2]));
  // 3,000 alerts at 100 bytes each would be 300,000, a lower bound that a count of just part of
  // the burst is likely to miss.
  EXPECT_GT(std::stoll(rows[1][3]), COUNT * 100) << "every alert's bytes are counted";
  EXPECT_TRUE(feed.shut_down());
}

TEST_F(QuicConsumerPeer, APacedStreamSendsNumberedSymbolsAndRecordsEachOne) {
  // Six alerts at 50 a second take a little over 0.1 s, enough to see the numbering without
  // slowing the suite.
  constexpr std::uint64_t COUNT = 6;
  test::TempDir dir;
  const std::string events = dir.path() + "/events";
  QuicSim sim(
      *ca_, "local",
      {"--mode", "paced", "--count", std::to_string(COUNT), "--rate", "50", "--events", events});
  ASSERT_NE(sim.port(), 0) << sim.log();
  FeedRun feed(QuicConsumer(url(sim), std::nullopt));
  EXPECT_EQ(feed.next_kind(), connected);
  std::vector<std::string> expected;
  for (std::uint64_t i = 1; i <= COUNT; ++i) {
    // Numbering starts at 1, and the expected names come from the simulator's own function, so the
    // test does not repeat their format.
    expected.push_back(sim::paced_symbol(i));
    auto event = feed.next_event();
    ASSERT_TRUE(event && std::holds_alternative<RowHandle>(*event)) << "no alert " << i;
    EXPECT_EQ(std::get<RowHandle>(*event)->symbol, expected.back());
  }
  EXPECT_TRUE(feed.shut_down());
  std::vector<std::string> recorded;
  for (const auto& row : test::event_rows(events)) {
    // Checked before row[3] is read below, which would otherwise reach past the end of a short
    // row.
    ASSERT_EQ(row.size(), 4U);
    if (row[0] == "upgraded") {
      EXPECT_TRUE(recorded.empty()) << "authentication comes first";
    }
    if (row[0] == "sent") recorded.push_back(row[3]);
  }
  // Compares order as well as content: the server must have recorded the same symbols, one for
  // each alert, in the sequence the feed received them.
  EXPECT_EQ(recorded, expected);
}

}  // namespace
}  // namespace orvane
