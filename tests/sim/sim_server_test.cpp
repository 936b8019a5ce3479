// orvane-sim as a real server on loopback: a Beast client connects, upgrades and reads what a feed
// would read; refused upgrades, several clients, the pong log, the benchmark modes and the command
// line are checked.
#include "sim_server.hpp"
#include "bench_modes/bench_streams.hpp"
#include "event_file.hpp"
#include "model/decode.hpp"
#include "polling.hpp"
#include "process.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Json = nlohmann::json;
using sim::BURST_LAST_SYMBOL;
using sim::PACED_MAX_COUNT;
using sim::paced_symbol;
using namespace std::chrono_literals;

// Limits each single network step, not a whole test: a loop that reads 5000 messages gets a fresh
// five seconds for every one of them.
constexpr auto WAIT = 5s;

// A WebSocket client whose every step has a time limit, so a silent server fails the test
// instead of hanging it.
class Client {
 public:
  // Connects to the server and asks for an upgrade on `target`; the error of the first failed
  // step, or none.
  boost::system::error_code open(std::uint16_t port, const std::string& target) {
    auto ec = run([&](auto done) {
      ws_.next_layer().async_connect(
          asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), done);
    });
    if (ec) return ec;
    // The handshake runs only on a connected socket. Beast fills response_ even when the server
    // declines the upgrade, so a refused open() still leaves its HTTP status to be read.
    return run([&](auto done) {
      ws_.async_handshake(response_, "127.0.0.1:" + std::to_string(port), target, done);
    });
  }

  // Has a meaning only once open() has got a response: a default-constructed Beast response
  // already reads as 200.
  unsigned upgrade_status() const { return response_.result_int(); }

  // The next text message, or nothing on an error or the time limit.
  std::optional<std::string> read() {
    // Beast appends to the buffer it is given, so without this a message would start with the text
    // of the one before it.
    buffer_.clear();
    if (run([&](auto done) { ws_.async_read(buffer_, done); })) return std::nullopt;
    return beast::buffers_to_string(buffer_.data());
  }

  // The next message parsed as JSON; fails the test when none comes or it does not parse.
  Json read_json() {
    const auto text = read();
    // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void. The
    // caller gets a null value instead and must check its shape.
    EXPECT_TRUE(text) << "no message from the server";
    if (!text) return Json();
    // With exceptions turned off, text that does not parse gives a discarded value, for which
    // is_object() is false.
    return Json::parse(*text, nullptr, false);
  }

  void write(const std::string& text) {
    ws_.text(true);
    // The buffer only points at the caller's text. That is enough because run() does not return
    // before the write's handler has been called, even on a timeout.
    EXPECT_FALSE(run([&](auto done) { ws_.async_write(asio::buffer(text), done); }));
  }

 private:
  // Turns one asynchronous operation into a blocking call: `start` receives the completion handler
  // and begins the operation, then the io_context runs here until the handler is called or WAIT is
  // over. The operation may refer to the caller's locals, since it has ended when this returns.
  template <class Start>
  boost::system::error_code run(Start start) {
    // Stays empty until the handler runs, which tells an unfinished step from one that succeeded
    // with an error code of zero.
    std::optional<boost::system::error_code> result;
    // The trailing pack swallows whatever else the operation reports, such as a byte count, so the
    // same handler fits connect, handshake, read and write.
    start([&](boost::system::error_code ec, auto&&...) { result = ec; });
    // An io_context that ran out of work stays stopped. Without the restart, the second step's
    // run_for would return at once and look like a timeout.
    io_.restart();
    // Returns as soon as no work is left, so a step that is answered quickly does not cost the
    // full limit.
    io_.run_for(WAIT);
    if (!result) {
      // The pending handler holds a reference to the local `result`. It is cancelled and then run
      // to its end, because a later step on this io_context would otherwise call it after that
      // variable is gone. Whatever it reports here is dropped in favour of timed_out.
      ws_.next_layer().cancel();
      io_.restart();
      io_.run();
      return asio::error::timed_out;
    }
    return *result;
  }

  // Must be declared before the stream, which is built from it and has to be destroyed first.
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_{io_};
  websocket::response_type response_;
  beast::flat_buffer buffer_;
};

const char* const ALERTS = "/api/ws/alerts";

// The size of a server's frame around a payload: two bytes, plus 2 or 8 for longer lengths.
std::uint64_t frame_size(std::size_t payload) {
  // A payload of 125 bytes makes a frame of 127, 126 bytes make 130, and 65536 bytes make 65546.
  // Frames from a server carry no mask, so the four mask bytes of a client's frame are not
  // counted. The sum holds for a message sent as one frame.
  const std::uint64_t extra = payload <= 125 ? 0 : payload <= 65535 ? 2 : 8;
  return payload + 2 + extra;
}

// How many times `text` occurs in `log`.
std::size_t occurrences(const std::string& log, const std::string& text) {
  std::size_t count = 0;
  // The search goes on behind each match, so matches do not overlap: "aa" occurs twice in "aaaa".
  // The text must not be empty, or the position would not advance.
  for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

// The symbol of an Alert message; fails the test for any other message.
std::string alert_symbol(MessageDecoder& decoder, const std::string& text) {
  const auto decoded = decoder.decode_server_message(text);
  // gtest evaluates the streamed part only when the check fails, so error() is not asked of a
  // successful decode.
  EXPECT_TRUE(decoded) << decoded.error().message() << "\n" << text;
  const Json message = Json::parse(text, nullptr, false);
  EXPECT_EQ(message["type"], "Alert") << text;
  // A symbol that is not a string becomes "", which shows up as a failed comparison in the caller
  // instead of an exception from the conversion.
  return message["data"]["symbol"].is_string() ? message["data"]["symbol"].get<std::string>() : "";
}

TEST(SimServer, SendsStatusThenAlertsAndNewsAsServerMessages) {
  SimServer server({"--rate", "200", "--seed", "11"});
  Client client;
  ASSERT_FALSE(client.open(server.port(), ALERTS));
  EXPECT_EQ(client.upgrade_status(), 101u);
  EXPECT_EQ(client.read_json(), Json::parse(R"({"type":"Status","data":{"connected":true}})"));

  // Symbols of the alerts read so far. News is checked against this set, so it may only follow an
  // alert for the same symbol.
  std::set<std::string> alerted;
  int alerts = 0;
  int news = 0;
  MessageDecoder decoder;
  while (alerts < 60) {
    const auto text = client.read();
    ASSERT_TRUE(text) << "no message from the server";
    const auto decoded = decoder.decode_server_message(*text);
    EXPECT_TRUE(decoded) << decoded.error().message() << "\n" << *text;
    const Json message = Json::parse(*text, nullptr, false);
    // Looking up a key in a value that is not an object throws in nlohmann, so the shape is
    // asserted before the fields are read.
    ASSERT_TRUE(message.is_object()) << message;
    ASSERT_TRUE(message["type"].is_string()) << message;
    const std::string type = message["type"];
    if (type == "Alert") {
      ++alerts;
      const Json& row = message["data"];
      ASSERT_TRUE(row.is_object()) << message;
      EXPECT_TRUE(row["symbol"].is_string());
      EXPECT_TRUE(row["timestamp"].is_string());
      EXPECT_TRUE(row["price"].is_number());
      EXPECT_TRUE(row["volume"].is_number_integer());
      EXPECT_TRUE(row["reasoning"].is_array());
      alerted.insert(row["symbol"].get<std::string>());
    } else if (type == "NewsContext") {
      ++news;
      EXPECT_TRUE(alerted.contains(message["data"]["symbol"].get<std::string>())) << message;
      EXPECT_EQ(message["data"]["has_breaking_news"], true);
    } else {
      FAIL() << "unexpected message " << message;
    }
  }
  EXPECT_GT(alerted.size(), 3u);
  EXPECT_GE(news, 1);
}

TEST(SimServer, RefusesUpgradesWithoutTheKeyOrOffThePath) {
  SimServer server({"--api-key", "s3cret"});
  struct Case {
    std::string target;
    unsigned status;
  };
  // The 404 case carries the right key, so the path alone is the reason for its refusal. An empty
  // key and an absent one are separate cases with the same answer.
  const Case cases[] = {
      {"/api/ws/alerts?api_key=s3cret", 101},
      {"/api/ws/alerts?api_key=s3cr%65t", 101},  // escaped in the query, the same key
      {"/api/ws/alerts?api_key=wrong", 401},
      {"/api/ws/alerts?api_key=", 401},
      {"/api/ws/alerts", 401},
      {"/api/ws/other?api_key=s3cret", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Client client;
    const auto ec = client.open(server.port(), c.target);
    EXPECT_EQ(client.upgrade_status(), c.status);
    if (c.status == 101) {
      ASSERT_FALSE(ec) << ec.message();
      // The first message proves that an accepted client is really served, not just upgraded.
      EXPECT_EQ(client.read_json()["type"], "Status");
    } else {
      EXPECT_EQ(ec, websocket::error::upgrade_declined);
    }
  }
  EXPECT_EQ(server.log().find("s3cret"), std::string::npos) << "the key reached the log";
}

TEST(SimServer, ServesClientsSideBySideWithTheSameSeededStream) {
  SimServer server({"--rate", "100", "--seed", "5"});
  Client first, second;
  ASSERT_FALSE(first.open(server.port(), ALERTS));
  ASSERT_FALSE(second.open(server.port(), ALERTS));
  // Reads one client up to its tenth alert and skips messages of other types. The second client is
  // read only after the first is done, so its messages wait in the connection meanwhile.
  const auto symbols = [](Client& client) {
    std::vector<std::string> seen;
    EXPECT_EQ(client.read_json()["type"], "Status");
    while (seen.size() < 10) {
      const Json message = client.read_json();
      // A failed read gives a null value. Leaving the loop then lets the size check report the
      // short list instead of reading on without end.
      if (!message.is_object()) break;
      if (message["type"] == "Alert") seen.push_back(message["data"]["symbol"]);
    }
    return seen;
  };
  const auto from_first = symbols(first);
  EXPECT_EQ(from_first.size(), 10u);
  EXPECT_EQ(symbols(second), from_first);
}

// The short ping interval mixes pings with the five alerts. Every ping is answered, and the loop
// ends at the third ping seen after the fifth alert, which shows that pinging outlives the stream.
TEST(SimServer, StopsTheStreamAfterTheCountAndKeepsPingingAndLogsPongs) {
  SimServer server(
      {"--rate", "200", "--count", "5", "--ping-interval", "0.2", "--log-level", "debug"});
  Client client;
  ASSERT_FALSE(client.open(server.port(), ALERTS));
  EXPECT_EQ(client.read_json()["type"], "Status");

  int alerts = 0;
  int pings_after_count = 0;
  std::size_t pongs = 0;
  while (pings_after_count < 3) {
    const Json message = client.read_json();
    ASSERT_TRUE(message.is_object());
    if (message["type"] == "Alert") ++alerts;
    if (message["type"] == "Ping") {
      EXPECT_FALSE(message.contains("data")) << message;
      client.write(R"({"type":"Pong"})");
      // Counts all pongs, also those sent before the stream was complete, since the log must show
      // exactly this many.
      ++pongs;
      if (alerts == 5) ++pings_after_count;
    }
  }
  EXPECT_EQ(alerts, 5);
  // The last pong may still be on its way: stopped once the server has logged every one.
  EXPECT_TRUE(eventually([&] { return occurrences(server.log(), "client 1: Pong") == pongs; }))
      << pongs << " pongs sent\n"
      << server.log();
  EXPECT_EQ(server.stop(), 0);
  const std::string log = server.log();
  EXPECT_NE(log.find("client 1: sent 5 alerts, stream complete"), std::string::npos) << log;
}

TEST(SimServer, BurstArrivesWholeOnEveryConnectionWhichThenStaysOpen) {
  constexpr int COUNT = 5000;
  TempDir dir;
  const std::string events = dir.path() + "/events";
  SimServer server({"--mode", "burst", "--count", std::to_string(COUNT), "--seed", "4", "--events",
                    events, "--log-level", "debug"});
  std::vector<std::string> first_symbols;
  std::map<std::string, std::uint64_t> burst_bytes_of;
  // The clients connect one after the other, and these ids are the numbers the server is expected
  // to give them in its log and event file.
  for (const std::string client_id : {"1", "2"}) {
    SCOPED_TRACE("client " + client_id);
    Client client;
    ASSERT_FALSE(client.open(server.port(), ALERTS));
    EXPECT_EQ(client.read_json()["type"], "Status");
    MessageDecoder decoder;
    std::vector<std::string> symbols;
    std::uint64_t burst_bytes = 0;
    for (int i = 0; i < COUNT; ++i) {
      const auto text = client.read();
      ASSERT_TRUE(text) << "the burst stopped after " << i << " alerts";
      symbols.push_back(alert_symbol(decoder, *text));
      // Rebuilds the size on the wire from each payload. The Status message was read before the
      // loop, so the sum covers the burst alone.
      burst_bytes += frame_size(text->size());
    }
    EXPECT_EQ(symbols.back(), BURST_LAST_SYMBOL);
    // The closing symbol must occur once only, so that seeing it means the burst has ended.
    EXPECT_EQ(std::count(symbols.begin(), symbols.end(), BURST_LAST_SYMBOL), 1);
    if (first_symbols.empty()) {
      first_symbols = symbols;
    } else {
      EXPECT_EQ(symbols, first_symbols) << "each connection gets the same burst";
    }
    // Still open after the burst: the server reads this and logs it.
    client.write(R"({"type":"Pong"})");
    burst_bytes_of[client_id] = burst_bytes;
  }
  // The server records a burst's write just before it logs it, and writes its events to the file
  // when it stops: stopped once both writes and both pongs are logged.
  EXPECT_TRUE(eventually([&] {
    // One copy of the log per attempt, so both clients are judged by the same text.
    const std::string log = server.log();
    return std::all_of(burst_bytes_of.begin(), burst_bytes_of.end(), [&](const auto& client) {
      const std::string& id = client.first;
      return log.find("client " + id + ": Pong") != std::string::npos &&
             log.find("client " + id + ": burst of " + std::to_string(COUNT) + " alerts written") !=
                 std::string::npos;
    });
  })) << server.log();
  EXPECT_EQ(server.stop(), 0);
  const std::string log = server.log();
  const auto rows = test::event_rows(events);
  for (const auto& entry : burst_bytes_of) {
    // Named, not bound: the lambdas below capture them, which clang 14 does not allow for bindings.
    const auto& client_id = entry.first;
    const auto& burst_bytes = entry.second;
    SCOPED_TRACE("client " + client_id);
    EXPECT_NE(log.find("client " + client_id + ": Pong"), std::string::npos) << log;
    // Finds a client's first row for an event. As used here, a row holds the event, the client's
    // number, a time and a detail, which for burst-written is the byte count.
    const auto row_of = [&](const std::string& event) {
      return std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
        return row.size() == 4 && row[0] == event && row[1] == client_id;
      });
    };
    // Both rows must exist before the checks below, which compare their iterators as positions in
    // the file and read through one of them.
    ASSERT_NE(row_of("upgraded"), rows.end());
    ASSERT_NE(row_of("burst-written"), rows.end());
    EXPECT_LT(row_of("upgraded"), row_of("burst-written"));
    EXPECT_EQ((*row_of("burst-written"))[3], std::to_string(burst_bytes))
        << "the bytes written are exactly the frames read";
  }
}

TEST(SimServer, PacedStreamSendsNumberedSymbolsAndRecordsEachWrite) {
  constexpr std::uint64_t COUNT = 12;
  TempDir dir;
  const std::string events = dir.path() + "/events";
  SimServer server(
      {"--mode", "paced", "--count", std::to_string(COUNT), "--rate", "100", "--events", events});
  Client client;
  ASSERT_FALSE(client.open(server.port(), ALERTS));
  EXPECT_EQ(client.read_json()["type"], "Status");
  MessageDecoder decoder;
  for (std::uint64_t i = 1; i <= COUNT; ++i) {
    const auto text = client.read();
    ASSERT_TRUE(text) << "no alert " << i;
    EXPECT_EQ(alert_symbol(decoder, *text), paced_symbol(i));
  }

  // Stopped first, so that every event of a finished write is in the file.
  EXPECT_EQ(server.stop(), 0);
  std::vector<std::string> recorded;
  for (const auto& row : test::event_rows(events)) {
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[1], "1");
    EXPECT_GT(std::stoll(row[2]), 0);
    // Kept in file order, so the final comparison checks that each alert was recorded once and in
    // the order it was sent.
    if (row[0] == "sent") recorded.push_back(row[3]);
    if (row[0] == "upgraded") {
      EXPECT_TRUE(recorded.empty()) << "the upgrade comes first";
    }
  }
  std::vector<std::string> expected;
  for (std::uint64_t i = 1; i <= COUNT; ++i) expected.push_back(paced_symbol(i));
  EXPECT_EQ(recorded, expected);
}

// Status 2 stands for a refused command line, apart from 1 for a failure to bind and 0 for --help.
TEST(SimServer, CommandLineRefusalsExitWithStatusTwo) {
  // The modes burst and paced need a count: it must be above zero for burst, and the paced case is
  // one over its maximum. --quic needs a certificate and a key, which are refused without it, as
  // is --script. The last entry has all that QUIC needs and fails for joining a script with a
  // mode.
  const std::vector<std::vector<std::string>> refused = {
      {"--host", "0.0.0.0"},
      {"--host", "192.168.1.4"},
      {"--host", "localhost"},
      {"--port", "70000"},
      {"--rate", "0"},
      {"--rate", "-1"},
      {"--count", "many"},
      {"--log-level", "loud"},
      {"--unknown"},
      {"--mode", "fast"},
      {"--mode", "burst"},
      {"--mode", "paced"},
      {"--mode", "burst", "--count", "0"},
      {"--mode", "paced", "--count", std::to_string(PACED_MAX_COUNT + 1)},
      {"--quic"},
      {"--quic", "--cert", "server.pem"},
      {"--cert", "server.pem", "--key", "server.key"},
      {"--script", "script.txt"},
      {"--quic", "--cert", "server.pem", "--key", "server.key", "--mode", "burst", "--count", "5",
       "--script", "script.txt"},
  };
  for (const auto& options : refused) {
    std::vector<std::string> argv = {binary_path("orvane-sim")};
    argv.insert(argv.end(), options.begin(), options.end());
    const ProcessResult result = run_process(argv);
    EXPECT_EQ(result.exit_status, 2)
        << options[0] << " " << (options.size() > 1 ? options[1] : "") << "\n"
        << result.err;
  }
  const ProcessResult help = run_process({binary_path("orvane-sim"), "--help"});
  EXPECT_EQ(help.exit_status, 0);
  for (const char* option : {"--host", "--port", "--rate", "--seed", "--count", "--api-key",
                             "--ping-interval", "--log-level", "--mode", "--events"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

TEST(SimServer, ATakenPortIsAnErrorWithItsCause) {
  // Has to stay alive while the second process runs, because it is what holds the port.
  SimServer first;
  const ProcessResult second =
      run_process({binary_path("orvane-sim"), "--port", std::to_string(first.port())});
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_NE(second.err.find("Error: Failed to bind on 127.0.0.1:" + std::to_string(first.port())),
            std::string::npos)
      << second.err;
}

}  // namespace
}  // namespace orvane::test
