// The WebSocket feed against a scripted Python peer on loopback (tests/e2e/peers/ws_peer.py).

#include "bad_certificates.hpp"
#include "feed_run.hpp"
#include "log_capture.hpp"
#include "peer_process.hpp"
#include "process.hpp"
#include "temp_dir.hpp"
#include "test_ca.hpp"
#include "ws/ws_consumer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using spdlog::level::debug;
using spdlog::level::err;
using spdlog::level::info;
using spdlog::level::warn;
using test::LogLine;

// Built from the source directory, so the tests do not depend on the directory they are run from.
const std::string PEER = std::string(ORVANE_SOURCE_DIR) + "/tests/e2e/peers/ws_peer.py";
// A distinctive text, so that finding it in a log line can only mean that the key from the URL was
// written there.
constexpr const char* KEY = "SECRETKEY123";

using namespace test;  // FeedRun and its event kinds

// Turns an event into short text, so a failed comparison shows what came instead, including the
// case that no event came.
std::string symbol_of(const std::optional<ConsumerEvent>& event) {
  if (!event) return "(no event)";
  if (auto* row = std::get_if<RowHandle>(&*event)) return "alert " + (*row)->symbol;
  if (auto* context = std::get_if<NewsContext>(&*event)) return "news " + context->symbol;
  return fmt::format("kind {}", event->index());
}

// Compares whole lines: "connected 1" is not found in a record that has just "connected 10".
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void expect_key_never_logged(const test::LogCapture& log) {
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.message.find(KEY), std::string::npos) << line.message;
  }
}

// Plays the peer's "stream" scenario from the client side, up to the shutdown.
void expect_stream_events(FeedRun& feed) {
  EXPECT_EQ(feed.next_kind(), connected);
  EXPECT_EQ(symbol_of(feed.next_event()), "alert ABCD");
  EXPECT_EQ(symbol_of(feed.next_event()), "news ABCD");
  EXPECT_EQ(feed.next_kind(), disconnected);  // Status connected=false
  EXPECT_EQ(feed.next_kind(), connected);     // Status connected=true
  // The pings, the binary message and the undecodable text send nothing; the last alert comes.
  EXPECT_EQ(symbol_of(feed.next_event()), "alert LAST");
}

// Expects a complete record of the "stream" scenario, so the callers first wait for the peer to
// exit.
void expect_peer_saw_pongs_and_a_close_without_code(const std::vector<std::string>& record) {
  EXPECT_TRUE(contains(record, R"(text_reply {"type":"Pong"})"));
  EXPECT_TRUE(contains(record, "ping_answered probe-123"));
  EXPECT_TRUE(contains(record, "closed 1005 ''"));  // 1005: the Close frame carried no code
  // Lines that start with "unexpected" must be absent altogether, whatever follows that word.
  EXPECT_EQ(std::count_if(record.begin(), record.end(),
                          [](const std::string& line) { return line.starts_with("unexpected"); }),
            0);
}

TEST(WsConsumerPeer, StreamsAlertsNewsAndStatusAnswersPingsAndClosesOnShutdown) {
  test::LogCapture log;
  test::TempDir dir;
  const std::string record_path = dir.path() + "/record.txt";
  test::PeerProcess peer(PEER, {"--scenario", "stream", "--record", record_path});
  // Kept apart from the query because the log is expected to show the URL up to this point,
  // without the key.
  const std::string base = fmt::format("ws://127.0.0.1:{}/alerts", peer.port());

  FeedRun feed(WsConsumer(base + "?api_key=" + KEY));
  expect_stream_events(feed);
  EXPECT_TRUE(feed.shut_down());
  // The record is read after the peer has ended, when nothing more can be added to it.
  ASSERT_TRUE(peer.wait_exit(10s));

  const auto record = test::read_lines(record_path);
  EXPECT_TRUE(contains(record, fmt::format("path /alerts?api_key={}", KEY)));
  expect_peer_saw_pongs_and_a_close_without_code(record);

  auto lines = log.lines();
  // The decoder's own wording is its business; the line around it is the feed's.
  auto parse_failure = std::find_if(lines.begin(), lines.end(),
                                    [](const LogLine& line) { return line.level == warn; });
  // An assertion that stops the test, because the iterator is dereferenced and erased below.
  ASSERT_NE(parse_failure, lines.end());
  EXPECT_TRUE(parse_failure->message.starts_with("Failed to parse WebSocket message: "));
  EXPECT_TRUE(parse_failure->message.ends_with(R"( - {"type": "Unknown"})"))
      << parse_failure->message;
  // The quoted message at the end of the line holds the word once. If that were the only place,
  // both searches would give the same position; different positions mean that it also occurs
  // earlier.
  EXPECT_NE(parse_failure->message.find("Unknown"), parse_failure->message.rfind("Unknown"))
      << "the decoder's message names the variant";
  // With the one line of variable wording removed, the rest can be compared exactly, in order and
  // in number.
  lines.erase(parse_failure);

  // Includes the debug lines. The two alerts, ABCD and LAST, leave no line of their own, so a log
  // line added for each alert would break this comparison.
  const std::vector<LogLine> expected{
      {info, "Connecting to WebSocket: " + base},
      {info, "WebSocket connected (status: 101 Switching Protocols, TCP keepalive: enabled)"},
      {debug, "Received NewsContext for ABCD"},
      {debug, "Received status: connected=false"},
      {debug, "Received status: connected=true"},
      {info, "Received app-level ping, sending text pong"},
      {info, "Received WS ping, sending WS pong"},
      {debug, "Received binary message (ignored)"},
      {info, "Shutdown signal received, closing WebSocket"},
  };
  EXPECT_EQ(lines, expected);
  expect_key_never_logged(log);
}

TEST(WsConsumerPeer, AServerCloseIsLoggedAndFollowedByAReconnectionAfterTheDelay) {
  test::LogCapture log;
  test::TempDir dir;
  const std::string record_path = dir.path() + "/record.txt";
  test::PeerProcess peer(PEER, {"--scenario", "close_once", "--record", record_path});

  FeedRun feed(WsConsumer(fmt::format("ws://127.0.0.1:{}/?api_key={}", peer.port(), KEY)));
  EXPECT_EQ(feed.next_kind(), connected);
  EXPECT_EQ(feed.next_kind(), disconnected);
  // Taken when the test receives the event, which can be a little after the feed sent it. The
  // measured wait can therefore come out below the real five seconds, and the lower bound of 4.5
  // seconds leaves room for that.
  const auto closed_at = std::chrono::steady_clock::now();
  // The time limit is longer than the upper bound checked below, so a late reconnection is
  // reported with its measured time rather than as a missing event.
  EXPECT_EQ(feed.next_kind(20s), connected);
  const auto waited = std::chrono::steady_clock::now() - closed_at;
  EXPECT_GE(waited, 4500ms);
  EXPECT_LT(waited, 15s);
  EXPECT_TRUE(feed.shut_down());
  ASSERT_TRUE(peer.wait_exit(10s));

  const auto record = test::read_lines(record_path);
  // The peer numbers its connections, so this line proves a second one and not just a second
  // event.
  EXPECT_TRUE(contains(record, "connected 2"));
  EXPECT_TRUE(contains(record, "closed 1005 ''"));
  EXPECT_EQ(log.count({info, R"(Alert WS: received Close frame from server: Some(1000, "bye"))"}),
            1U);
  // A close by the server counts as a failed attempt even with the normal code 1000: it gives an
  // error line and then the delay.
  EXPECT_EQ(log.count({err, "WebSocket error: Connection closed by server"}), 1U);
  EXPECT_EQ(log.count({info, "Reconnecting to WebSocket..."}), 1U);
  EXPECT_EQ(log.count({info, "Shutdown signal received, closing WebSocket"}), 1U);
  expect_key_never_logged(log);
}

TEST(WsConsumerPeer, AShutdownWinsOverAServerThatNeverStopsSending) {
  test::LogCapture log;
  test::TempDir dir;
  const std::string record_path = dir.path() + "/record.txt";
  test::PeerProcess peer(PEER, {"--scenario", "flood", "--record", record_path});

  FeedRun feed(WsConsumer(fmt::format("ws://127.0.0.1:{}/", peer.port())));
  EXPECT_EQ(feed.next_kind(), connected);
  // A hundred alerts in a row show that the flood is under way before the shutdown is asked for.
  // `ASSERT_EQ` leaves the test at the first wrong event instead of reporting the rest.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(feed.next_kind(), alert);
  EXPECT_TRUE(feed.shut_down());
  ASSERT_TRUE(peer.wait_exit(10s));
  // The feed must still send its Close frame, not just drop the connection, although there is
  // always more to read.
  EXPECT_TRUE(contains(test::read_lines(record_path), "closed 1005 ''"));
  EXPECT_EQ(log.count({info, "Shutdown signal received, closing WebSocket"}), 1U);
}

TEST(WsConsumerPeer, ABracketedIpv6LiteralConnectsToThatAddress) {
  test::TempDir dir;
  const std::string record_path = dir.path() + "/record.txt";
  test::PeerProcess peer(PEER,
                         {"--scenario", "close_once", "--record", record_path, "--host", "::1"});
  // The brackets belong to the URL syntax and separate the address from the port; the address to
  // connect to is `::1` without them.
  FeedRun feed(WsConsumer(fmt::format("ws://[::1]:{}/v6", peer.port())));
  EXPECT_EQ(feed.next_kind(), connected);
  EXPECT_EQ(feed.next_kind(), disconnected);  // the peer's close; then the five-second wait
  EXPECT_TRUE(feed.shut_down());
  EXPECT_TRUE(contains(test::read_lines(record_path), "path /v6"));
}

TEST(WsConsumerPeer, ARefusedConnectionIsReportedAndTheWaitEndsOnShutdown) {
  test::LogCapture log;
  std::uint16_t port = 0;
  {
    // Binding to port 0 lets the system pick a free port. Once the acceptor is closed at the end
    // of the block, a connection to that port is refused.
    asio::io_context io;
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    port = probe.local_endpoint().port();
  }  // closed again: nothing listens there now
  FeedRun feed(WsConsumer(fmt::format("ws://127.0.0.1:{}/", port)));
  EXPECT_EQ(feed.next_kind(), disconnected);
  EXPECT_TRUE(feed.shut_down());  // inside the five-second wait
  // 111 is the Linux number for a refused connection, so the expected text is tied to that
  // platform.
  EXPECT_EQ(log.count({err, "WebSocket error: IO error: Connection refused (os error 111)"}), 1U);
  // The reconnecting line belongs after a completed delay, and the shutdown ends this one early.
  EXPECT_EQ(log.count({info, "Reconnecting to WebSocket..."}), 0U);
}

TEST(WsConsumerPeer, AnUnsupportedSchemeFailsTheAttempt) {
  test::LogCapture log;
  // The scheme is refused as part of an attempt, not when the consumer is built. The feed
  // therefore reports itself disconnected and waits like after any other failure, until the
  // shutdown ends it.
  FeedRun feed(WsConsumer("http://127.0.0.1:1/"));
  EXPECT_EQ(feed.next_kind(), disconnected);
  EXPECT_TRUE(feed.shut_down());
  EXPECT_EQ(log.count({err, "WebSocket error: URL error: URL scheme not supported"}), 1U);
}

TEST(WsConsumerPeer, WssVerifiesTheServerAgainstTheTrustedRootsAndSendsTheServerName) {
  // Declared before the peer and the feed, so it is destroyed after both of them.
  const test::TestCa ca;
  // The name in the certificate must match the host in the URL below. The variable set next makes
  // this authority the trusted root; it applies to the whole process and stays set, so each test
  // that uses TLS sets its own before building a feed.
  ca.issue("server", "DNS:localhost");
  ::setenv("SSL_CERT_FILE", ca.ca_file().c_str(), 1);
  test::LogCapture log;
  const test::TempDir dir;
  const std::string record_path = dir.path() + "/record.txt";
  test::PeerProcess peer(PEER, {"--scenario", "stream", "--record", record_path, "--cert",
                                ca.path("server.pem"), "--key", ca.path("server.key")});

  FeedRun feed(WsConsumer(fmt::format("wss://localhost:{}/alerts?api_key={}", peer.port(), KEY)));
  expect_stream_events(feed);
  EXPECT_TRUE(feed.shut_down());
  ASSERT_TRUE(peer.wait_exit(10s));

  const auto record = test::read_lines(record_path);
  // The host name from the URL reached the peer in the TLS handshake.
  EXPECT_TRUE(contains(record, "sni localhost"));
  expect_peer_saw_pongs_and_a_close_without_code(record);
  // The same line as without TLS: the keepalive options are set on the TCP socket underneath.
  EXPECT_EQ(log.count({info,
                       "WebSocket connected (status: 101 Switching Protocols, TCP "
                       "keepalive: enabled)"}),
            1U);
  expect_key_never_logged(log);
}

// A server whose certificate must be refused: the attempt fails with OpenSSL's reason before the
// upgrade, and the feed reports itself disconnected. Besides the shared cases, an address the
// certificate does not name: an address is checked apart from a name.
std::vector<test::BadCertificate> refused_certificates() {
  std::vector<test::BadCertificate> all = test::bad_certificates();
  all.push_back({"AddressNotNamed", "TLS: certificate that names the host but not its address",
                 [](const test::TestCa& trusted, const test::TestCa&) {
                   trusted.issue("bad", "DNS:localhost");
                   // A path without its ending; the test adds ".pem" for the certificate and
                   // ".key" for the key.
                   return trusted.path("bad");
                 },
                 "IP address mismatch", "127.0.0.1"});
  return all;
}

// Has no state of its own; it carries the certificate case into the test through `GetParam()`.
class WssRefused : public testing::TestWithParam<test::BadCertificate> {};

TEST_P(WssRefused, TheAttemptFailsWithTheReasonBeforeTheUpgrade) {
  const test::BadCertificate& bad = GetParam();
  const test::TestCa trusted;
  // A second authority that is never put among the trusted roots, for cases that need a
  // certificate from an unknown issuer.
  const test::TestCa untrusted;
  const std::string files = bad.issue(trusted, untrusted);
  ::setenv("SSL_CERT_FILE", trusted.ca_file().c_str(), 1);
  test::LogCapture log;
  const test::TempDir dir;
  const std::string record_path = dir.path() + "/record.txt";
  test::PeerProcess peer(PEER, {"--scenario", "stream", "--record", record_path, "--cert",
                                files + ".pem", "--key", files + ".key"});

  // The host comes from the case, since the same certificate can be right for a name and wrong for
  // an address.
  FeedRun feed(WsConsumer(fmt::format("wss://{}:{}/alerts", bad.host, peer.port())));
  EXPECT_EQ(feed.next_kind(), disconnected);
  EXPECT_TRUE(feed.shut_down());  // inside the five-second wait: one attempt
  // Exactly one such line: the shutdown arrives before a second attempt could log the reason
  // again. On a failure the whole log is printed, which shows the reason that was given instead.
  EXPECT_EQ(log.count({err, test::WSS_REFUSED + bad.reason}), 1U) << log.dump();
  // The peer never counted a connection, so the refusal came during the handshake and no request,
  // with its path and query, was sent.
  EXPECT_FALSE(contains(test::read_lines(record_path), "connected 1"));
}

// The cases hold functions that issue certificates, so listing them creates no files; each test
// makes its own when it runs.
INSTANTIATE_TEST_SUITE_P(Certificates, WssRefused, testing::ValuesIn(refused_certificates()),
                         test::bad_certificate_name);

}  // namespace
}  // namespace orvane
