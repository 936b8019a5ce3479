// The benchmark streams of orvane-sim without a socket: frames made ahead of time must read, with
// Beast's client, as exactly the messages they carry, and a burst as its alerts in order.
#include "bench_modes/bench_streams.hpp"
#include "generator/messages.hpp"
#include "model/decode.hpp"
#include "ws_server/server_frame.hpp"

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <string>
#include <vector>

namespace orvane::sim {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Json = nlohmann::ordered_json;

// A Beast client and server joined in memory, past the upgrade; the test writes raw bytes on the
// server's side and reads messages on the client's.
class Connection {
 public:
  Connection() {
    client_.next_layer().connect(server_.next_layer());
    client_.read_message_max(0);
    client_.async_handshake("127.0.0.1", "/api/ws/alerts",
                            [this](beast::error_code ec) { client_error_ = ec; });
    server_.async_accept([this](beast::error_code ec) { server_error_ = ec; });
    io_.run();
  }

  bool open() const { return !client_error_ && !server_error_; }

  void write_raw(const std::string& bytes) {
    asio::write(server_.next_layer(), asio::buffer(bytes));
  }

  // The next message, or the error that ended the read.
  std::string read(beast::error_code& ec) {
    beast::flat_buffer buffer;
    client_.read(buffer, ec);
    if (!ec && !client_.got_text()) ec = websocket::error::bad_data_frame;
    return beast::buffers_to_string(buffer.data());
  }

 private:
  asio::io_context io_;
  websocket::stream<beast::test::stream> client_{io_};
  websocket::stream<beast::test::stream> server_{io_};
  beast::error_code client_error_, server_error_;
};

// Text of `size` bytes, varied so that a shifted or cut payload cannot compare equal.
std::string payload_of(std::size_t size) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + size) % 26);
  return text;
}

TEST(ServerFrame, EveryLengthFormReadsBackAsTheSameTextMessage) {
  // Each side of the three length encodings: 7 bits, 16 bits and 64 bits.
  const std::size_t sizes[] = {0, 1, 125, 126, 127, 65535, 65536, 300000};
  Connection connection;
  ASSERT_TRUE(connection.open());
  std::string framed;
  for (const std::size_t size : sizes) append_text_frame(framed, payload_of(size));
  connection.write_raw(framed);
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    beast::error_code ec;
    const std::string message = connection.read(ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(message, payload_of(size));
  }
}

TEST(ServerFrame, ABurstReadsAsItsAlertsInOrderEndingWithTheLastSymbol) {
  constexpr std::uint64_t COUNT = 200;
  constexpr std::uint64_t SEED = 21;
  const Instant stamp = std::chrono::system_clock::now();
  Connection connection;
  ASSERT_TRUE(connection.open());
  connection.write_raw(framed_burst(SEED, COUNT, stamp));

  AlertGenerator reference(SEED);
  MessageDecoder decoder;
  for (std::uint64_t i = 1; i <= COUNT; ++i) {
    SCOPED_TRACE(i);
    beast::error_code ec;
    const std::string message = connection.read(ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_TRUE(decoder.decode_server_message(message)) << message;
    Json expected = reference.next_alert(stamp);
    if (i == COUNT) expected["symbol"] = BURST_LAST_SYMBOL;
    EXPECT_EQ(message, alert_message(expected));
  }
}

TEST(PacedSymbols, AreDistinctSixCharacterTextsInSendingOrder) {
  const std::vector<std::uint64_t> indices = {1, 2, 9, 10, 99, 12345, PACED_MAX_COUNT};
  std::string previous;
  for (const std::uint64_t index : indices) {
    const std::string symbol = paced_symbol(index);
    EXPECT_EQ(symbol.size(), 6u) << symbol;
    EXPECT_EQ(symbol.front(), 'P') << symbol;
    EXPECT_EQ(std::stoull(symbol.substr(1)), index) << symbol;
    EXPECT_LT(previous, symbol);
    previous = symbol;
  }
}

}  // namespace
}  // namespace orvane::sim
