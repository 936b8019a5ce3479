// The fault proxy itself, between two plain loopback sockets: what each command does to the
// bytes and the connections, so that a fault test failing points at orvane and not at the proxy.
#include "fault_proxy.hpp"
#include "polling.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace orvane {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;
using test::Direction;
using test::FaultProxy;

// What arrives on `socket` within `timeout`: bytes, or the error that ended the connection.
struct Arrival {
  std::string bytes;
  boost::system::error_code error;
};

Arrival receive(tcp::socket& socket, std::chrono::milliseconds timeout = 2s) {
  pollfd ready{socket.native_handle(), POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return {};
  std::string buffer(4096, '\0');
  Arrival arrival;
  const std::size_t n = socket.read_some(asio::buffer(buffer), arrival.error);
  arrival.bytes = buffer.substr(0, n);
  return arrival;
}

void send(tcp::socket& socket, const std::string& bytes) {
  asio::write(socket, asio::buffer(bytes));
}

// A server socket, the proxy in front of it and a client connected through the proxy.
class ProxiedPair : public testing::Test {
 protected:
  ProxiedPair() : proxy(server_port()) {
    client.connect({loopback, proxy.port()});
    server = acceptor.accept();
  }
  std::uint16_t server_port() const { return acceptor.local_endpoint().port(); }

  const asio::ip::address loopback = asio::ip::make_address("127.0.0.1");
  asio::io_context io;
  tcp::acceptor acceptor{io, {loopback, 0}};
  FaultProxy proxy;
  tcp::socket client{io};
  std::optional<tcp::socket> server;
};

TEST_F(ProxiedPair, ForwardsBothWaysAndCountsTheBytes) {
  send(client, "hello");
  EXPECT_EQ(receive(*server).bytes, "hello");
  send(*server, "world!");
  EXPECT_EQ(receive(client).bytes, "world!");
  // Counted once the write completed, which may be after the bytes arrived.
  EXPECT_TRUE(test::eventually([this] { return proxy.forwarded(Direction::to_server) == 5; }));
  EXPECT_TRUE(test::eventually([this] { return proxy.forwarded(Direction::to_client) == 6; }));
  EXPECT_EQ(proxy.accepted(), 1U);
}

TEST_F(ProxiedPair, DelaysEachChunk) {
  proxy.delay(300ms);
  const auto sent = std::chrono::steady_clock::now();
  send(client, "slow");
  EXPECT_EQ(receive(*server).bytes, "slow");
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);
}

TEST_F(ProxiedPair, AStallPassesWhatItMayAndHoldsTheRestUntilResumed) {
  proxy.stall(3);
  send(*server, "abcdef");
  EXPECT_EQ(receive(client).bytes, "abc");
  EXPECT_EQ(receive(client, 300ms).bytes, "") << "passed more than allowed";
  EXPECT_EQ(proxy.held(), 3U);
  proxy.resume();
  EXPECT_EQ(receive(client).bytes, "def");
  EXPECT_EQ(proxy.held(), 0U);
}

TEST_F(ProxiedPair, DropsOneDirectionAndCorruptsTheOther) {
  proxy.drop(Direction::to_server);
  proxy.corrupt(Direction::to_client);
  send(client, "lost");
  EXPECT_EQ(receive(*server, 300ms).bytes, "");
  send(*server, std::string("\x00\x0f", 2));
  EXPECT_EQ(receive(client).bytes, "\xff\xf0");
  proxy.resume();
  send(client, "kept");
  EXPECT_EQ(receive(*server).bytes, "kept");
}

TEST_F(ProxiedPair, ACutEndsBothSidesWithAnEndOfStream) {
  proxy.cut();
  EXPECT_EQ(receive(client).error, asio::error::eof);
  EXPECT_EQ(receive(*server).error, asio::error::eof);
}

TEST_F(ProxiedPair, AResetAbortsBothSides) {
  proxy.reset();
  EXPECT_EQ(receive(client).error, asio::error::connection_reset);
  EXPECT_EQ(receive(*server).error, asio::error::connection_reset);
}

TEST_F(ProxiedPair, ARefusingProxyRefusesConnectionsUntilResumed) {
  proxy.refuse();
  tcp::socket late(io);
  boost::system::error_code ec;
  late.connect({loopback, proxy.port()}, ec);
  EXPECT_EQ(ec, asio::error::connection_refused);
  proxy.resume();
  tcp::socket later(io);
  later.connect({loopback, proxy.port()}, ec);
  EXPECT_FALSE(ec) << ec.message();
}

TEST_F(ProxiedPair, AServerThatGoesPassesItsEndOnToTheClient) {
  server->close();
  EXPECT_EQ(receive(client).error, asio::error::eof);
}

}  // namespace
}  // namespace orvane
