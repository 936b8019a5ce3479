#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace tessaline_common::amqp {

// Holds a TCP socket's partial segments back while it lives (TCP_CORK), so that several small
// writes leave together; the release sends what is held at once. Nothing for a negative
// descriptor. Release it before the socket can be closed.
class SocketCork {
 public:
  explicit SocketCork(int fd) : fd_(fd) { set(1); }
  SocketCork(const SocketCork&) = delete;
  SocketCork& operator=(const SocketCork&) = delete;
  ~SocketCork() { set(0); }

 private:
  void set(int on) const {
    if (fd_ >= 0) (void)::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
  }
  int fd_;
};

}  // namespace tessaline_common::amqp
