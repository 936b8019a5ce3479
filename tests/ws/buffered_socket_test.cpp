// The buffered socket under the WebSocket stream, over a real loopback connection: data that has
// arrived is handed out from memory, `on_idle` runs exactly when a read must wait for the network,
// and the end of the stream comes through.

#include "ws/buffered_socket.hpp"
#include "polling.hpp"

#include <gtest/gtest.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

struct LoopbackPair {
  explicit LoopbackPair(asio::io_context& io) : server(io), client(io.get_executor()) {
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    client.connect(acceptor.local_endpoint());
    acceptor.accept(server);
  }
  // Writes `bytes` and waits until all of them are readable at the client.
  void send_and_settle(const std::string& bytes) {
    asio::write(server, asio::buffer(bytes));
    ASSERT_TRUE(test::eventually([&] { return client.available() >= bytes.size(); }, 500ms, 1ms))
        << client.available() << " of " << bytes.size() << " bytes readable";
  }
  tcp::socket server;
  BufferedSocket::socket_type client;
};

TEST(BufferedSocket, HandsOutArrivedDataAndGoesIdleOnlyBeforeWaiting) {
  asio::io_context io;
  LoopbackPair pair(io);
  pair.send_and_settle("abcdef");
  int idle = 0;
  std::vector<std::string> idle_after;  // what had been read when each idle call came
  std::string read_so_far;
  BufferedSocket socket(std::move(pair.client), [&] {
    ++idle;
    idle_after.push_back(read_so_far);
  });

  auto reading = asio::co_spawn(
      io,
      [&]() -> asio::awaitable<boost::system::error_code> {
        char chunk[2];
        for (;;) {
          auto [ec, got] = co_await socket.async_read_some(asio::buffer(chunk),
                                                           asio::as_tuple(asio::use_awaitable));
          if (ec) co_return ec;
          read_so_far.append(chunk, got);
          // Once everything sent so far is read and the reader went idle, send the rest, then end.
          if (read_so_far == "abcdef") {
            asio::post(io, [&] {
              asio::write(pair.server, asio::buffer(std::string("gh")));
              pair.server.shutdown(tcp::socket::shutdown_send);
            });
          }
        }
      },
      asio::use_future);
  io.run_for(5s);
  ASSERT_EQ(reading.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(reading.get(), asio::error::eof);
  EXPECT_EQ(read_so_far, "abcdefgh");
  ASSERT_GE(idle, 1);
  EXPECT_EQ(idle_after.front(), "abcdef") << "no idle call while arrived data was left";
  EXPECT_EQ(socket.buffered(), 0U);
}

}  // namespace
}  // namespace orvane
