/*
 * Tunes a connected socket for small messages and for noticing a dead peer.
 */
#include "ws/tcp_keepalive.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace orvane {

bool enable_tcp_keepalive(boost::asio::ip::tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);

  boost::system::error_code ec;
  socket.set_option(boost::asio::socket_base::keep_alive(true), ec);
  if (ec) return false;
  const int fd = socket.native_handle();
  const int idle = static_cast<int>(TCP_KEEPALIVE_IDLE.count());
  const int interval = static_cast<int>(TCP_KEEPALIVE_INTERVAL.count());
  // Both options take whole seconds as an int. The second call is skipped if the first fails, so
  // false can also mean that keepalive is on with the system's times.
  return ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0;
}

}  // namespace orvane
