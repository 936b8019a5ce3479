#pragma once

#include "feed/event_batch.hpp"
#include "feed/shutdown_signal.hpp"
#include "quic/client_connection.hpp"
#include "quic/quic_wakeups.hpp"
#include "quic/udp_batch.hpp"
#include "util/error.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace orvane {

// Now on the clock that the connection's times are counted in (steady, in nanoseconds).
std::uint64_t quic_now();

// Opens a UDP socket on the wildcard address of the server's family and connects it to the
// server, so that only the server's datagrams come in.
Result<boost::asio::ip::udp::socket> open_quic_socket(const boost::asio::any_io_executor& executor,
                                                      const boost::asio::ip::udp::endpoint& server);

// The owner of one client connection on the feed's strand: the socket's readiness and the
// connection's expiry timer drive it. Everything the connection gives goes out at once.
class QuicLink {
 public:
  QuicLink(boost::asio::ip::udp::socket socket, std::unique_ptr<ClientConnection> connection);
  QuicLink(const QuicLink&) = delete;
  QuicLink& operator=(const QuicLink&) = delete;
  // A link given up on (a failed authentication, say) tells the server with code 0 and no reason,
  // rather than leaving it to time out.
  ~QuicLink();

  ClientConnection& connection() { return *connection_; }

  // Success while the link stands; once something ended it, the connection's error or else the
  // socket's.
  Result<void> status() const;

  // Sends what the connection has to send now.
  void send_pending();

  // Waits for a datagram, the expiry timer or, when `shutdown` is given, a change of the signal;
  // takes every datagram the kernel holds and handles the expiry, then sends what that produced.
  // What `batch` holds is flushed before any wait; while datagrams keep coming (a burst in many
  // of them) it is flushed and the strand's other work let in once every few turns instead.
  boost::asio::awaitable<void> wait(EventBatch& batch, ShutdownReceiver* shutdown);

  // Sends the application close; the connection is done afterwards.
  void close(std::uint64_t code, std::string_view reason);

 private:
  void take_datagrams();
  // Takes what arrived, serves a due timer and sends what the connection has to send.
  void serve_socket_and_timer();

  // Turns that take datagrams already waiting before the main loop is let in.
  static constexpr int TURNS_BEFORE_YIELD = 4;

  boost::asio::ip::udp::socket socket_;
  boost::asio::steady_timer timer_;
  QuicWakeups wakeups_;
  int turns_since_yield_ = 0;
  std::unique_ptr<ClientConnection> connection_;
  UdpBatch io_;
  OutgoingPackets out_;
  Result<void> socket_status_;
  bool closed_ = false;
};

}  // namespace orvane
