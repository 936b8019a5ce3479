/*
 * Calls `enable_tcp_keepalive` on a connected loopback socket and reads the options back from the
 * kernel, then checks that a socket never opened gives false.
 */
#include "ws/tcp_keepalive.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>

namespace orvane {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

int int_option(tcp::socket& socket, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  // A failed read is recorded as a test failure here, whatever the caller then makes of the -1.
  EXPECT_EQ(::getsockopt(socket.native_handle(), level, name, &value, &size), 0);
  return value;
}

TEST(TcpKeepalive, SetsNoDelayKeepaliveAndBothTimesOnAConnectedSocket) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  tcp::socket server = acceptor.accept();

  ASSERT_TRUE(enable_tcp_keepalive(client.native_handle()));
  EXPECT_NE(int_option(client, IPPROTO_TCP, TCP_NODELAY), 0);
  EXPECT_NE(int_option(client, SOL_SOCKET, SO_KEEPALIVE), 0);
  // Both times are in seconds: the first probe after 30 idle seconds, further ones 10 seconds
  // apart.
  EXPECT_EQ(int_option(client, IPPROTO_TCP, TCP_KEEPIDLE), 30);
  EXPECT_EQ(int_option(client, IPPROTO_TCP, TCP_KEEPINTVL), 10);
}

TEST(TcpKeepalive, ReportsFailureOnASocketThatIsNotOpen) {
  asio::io_context io;
  tcp::socket closed(io);
  // An unopened socket has no valid descriptor, so setting an option on it fails.
  EXPECT_FALSE(enable_tcp_keepalive(closed.native_handle()));
}

}  // namespace
}  // namespace orvane
