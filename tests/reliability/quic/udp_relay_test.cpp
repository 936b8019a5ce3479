// The relay itself, between a UDP echo server and a client: the faults the QUIC cases rely on
// must really happen, or those cases would pass without testing anything.
#include "udp_relay.hpp"

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace orvane {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;

// Sends every datagram back where it came from, until the socket is closed.
class EchoServer {
 public:
  EchoServer() : socket_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] {
      std::uint32_t value = 0;
      udp::endpoint from;
      boost::system::error_code ec;
      while (!ec) {
        const std::size_t size =
            socket_.receive_from(asio::buffer(&value, sizeof value), from, 0, ec);
        if (!ec && size == sizeof value)
          socket_.send_to(asio::buffer(&value, sizeof value), from, 0, ec);
      }
    });
  }
  ~EchoServer() {
    boost::system::error_code ignored;
    socket_.shutdown(udp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    thread_.join();
  }
  udp::endpoint endpoint() const { return socket_.local_endpoint(); }

 private:
  asio::io_context io_;
  udp::socket socket_;
  std::thread thread_;
};

// Sends `count` numbered datagrams through the relay, fifty at a time, and returns the numbers
// that came back, in the order they came. Each window waits for its echoes (until all are back
// or none came for a while): with at most fifty in flight, a thread of the relay or the echo
// server that the scheduler holds back for some milliseconds cannot overflow a socket buffer, so
// the only losses are the relay's own.
std::vector<std::uint32_t> round_trip(std::uint16_t relay_port, std::uint32_t count) {
  asio::io_context io;
  udp::socket socket(io, {asio::ip::make_address("127.0.0.1"), 0});
  socket.non_blocking(true);
  const udp::endpoint relay(asio::ip::make_address("127.0.0.1"), relay_port);
  std::vector<std::uint32_t> back;
  auto take = [&] {
    std::uint32_t value = 0;
    boost::system::error_code ec;
    while (socket.receive(asio::buffer(&value, sizeof value), 0, ec) == sizeof value && !ec) {
      back.push_back(value);
    }
  };
  auto settle = [&](std::size_t sent) {
    const auto give_up = std::chrono::steady_clock::now() + 300ms;
    auto last_growth = std::chrono::steady_clock::now();
    std::size_t seen = back.size();
    while (back.size() < sent && std::chrono::steady_clock::now() < give_up &&
           std::chrono::steady_clock::now() - last_growth < 20ms) {
      std::this_thread::sleep_for(1ms);
      take();
      if (back.size() != seen) {
        seen = back.size();
        last_growth = std::chrono::steady_clock::now();
      }
    }
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    socket.send_to(asio::buffer(&i, sizeof i), relay);
    take();
    if (i % 50 == 49) settle(i + 1);
  }
  const auto deadline = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < deadline) {
    take();
    std::this_thread::sleep_for(5ms);
  }
  return back;
}

std::size_t out_of_order(const std::vector<std::uint32_t>& values) {
  std::size_t n = 0;
  for (std::size_t i = 1; i < values.size(); ++i) n += values[i] < values[i - 1] ? 1 : 0;
  return n;
}

TEST(UdpRelay, LosesReordersSwallowsAndStopsAsTold) {
  constexpr std::uint32_t count = 2000;
  EchoServer echo;
  test::UdpRelay relay(echo.endpoint(), 3);

  const auto clean = round_trip(relay.port(), count);
  EXPECT_EQ(clean.size(), count);
  EXPECT_EQ(out_of_order(clean), 0U);

  relay.set_loss(0.05);  // both ways: about 1 - 0.95² = 9.75% of round trips lost
  const auto lossy = round_trip(relay.port(), count);
  EXPECT_GT(lossy.size(), count * 85 / 100);
  EXPECT_LT(lossy.size(), count * 95 / 100);
  EXPECT_EQ(out_of_order(lossy), 0U);

  relay.set_loss(0);
  relay.set_reorder(0.05);
  const auto reordered = round_trip(relay.port(), count);
  EXPECT_EQ(reordered.size(), count);
  EXPECT_GT(out_of_order(reordered), 50U);

  relay.set_reorder(0);
  relay.set_blackhole(true);
  EXPECT_TRUE(round_trip(relay.port(), 50).empty());
  relay.set_blackhole(false);
  EXPECT_EQ(round_trip(relay.port(), 50).size(), 50U);

  relay.stop();
  EXPECT_TRUE(round_trip(relay.port(), 50).empty());
}

}  // namespace
}  // namespace orvane
