/*
 * Applies socket options one by one to a descriptor that stays the caller's, stopping at the first
 * keepalive option refused.
 */
#include "ws/tcp_keepalive.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace orvane {

bool enable_tcp_keepalive(boost::asio::ip::tcp::socket::native_handle_type fd) {
  const int on = 1;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) return false;
  // Both options take an int counted in seconds, hence the cast.
  const int idle = static_cast<int>(TCP_KEEPALIVE_IDLE.count());
  const int interval = static_cast<int>(TCP_KEEPALIVE_INTERVAL.count());
  // If the idle time is refused, the interval is not tried and SO_KEEPALIVE stays on despite the
  // false result.
  return ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0;
}

}  // namespace orvane
