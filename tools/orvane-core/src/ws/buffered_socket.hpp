#pragma once

#include "ws/tcp_connect.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <cstddef>
#include <functional>
#include <utility>

namespace orvane {

// A TCP socket with a large read buffer, for under a WebSocket (or TLS) stream. The WebSocket
// layer reads a frame header into a small buffer of its own and then the payload, so over a bare
// socket every message costs system calls of its own; here one read takes whatever the kernel
// holds (up to READ_CHUNK bytes) and the messages in it are served from memory. Just before a
// read has to wait for the network, `on_idle` runs: the feed hands over what it decoded from the
// data that had arrived, in one go.
class BufferedSocket {
 public:
  static constexpr std::size_t READ_CHUNK = std::size_t{64} * 1024;

  using socket_type = ContextSocket;
  using executor_type = socket_type::executor_type;
  using next_layer_type = socket_type;
  using lowest_layer_type = socket_type::lowest_layer_type;

  BufferedSocket(socket_type socket, std::function<void()> on_idle)
      : socket_(std::move(socket)), on_idle_(std::move(on_idle)) {
    boost::system::error_code ignored;
    socket_.non_blocking(true, ignored);  // reads are tried first, and waited for only if empty
  }

  executor_type get_executor() { return socket_.get_executor(); }
  socket_type& next_layer() { return socket_; }
  lowest_layer_type& lowest_layer() { return socket_.lowest_layer(); }

  // Bytes read from the socket and not yet handed out.
  std::size_t buffered() const { return buffer_.size(); }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    return boost::asio::async_compose<Token, void(boost::system::error_code, std::size_t)>(
        ReadOp<MutableBuffers>(*this, buffers), token, socket_);
  }

  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    return socket_.async_write_some(buffers, std::forward<Token>(token));
  }

 private:
  template <class MutableBuffers>
  struct ReadOp {
    enum class Step { start, waiting, posted };
    ReadOp(BufferedSocket& owner, const MutableBuffers& into) : stream(owner), buffers(into) {}
    BufferedSocket& stream;
    MutableBuffers buffers;
    Step step = Step::start;
    boost::system::error_code result;
    std::size_t transferred = 0;

    template <class Self>
    void operator()(Self& self, boost::system::error_code ec = {}, std::size_t got = 0) {
      if (step == Step::posted) {
        self.complete(result, transferred);
        return;
      }
      if (step == Step::waiting) {
        if (ec) {
          self.complete(ec, 0);
          return;
        }
        stream.buffer_.commit(got);
      } else if (boost::asio::buffer_size(buffers) != 0 && stream.buffer_.size() == 0) {
        got = stream.socket_.read_some(stream.buffer_.prepare(READ_CHUNK), result);
        if (result == boost::asio::error::would_block) {
          result = {};
          if (stream.on_idle_) stream.on_idle_();
          step = Step::waiting;
          // A read rather than a readiness wait: the reactor then keeps the socket's
          // registration as it is instead of changing it on every wait.
          stream.socket_.async_read_some(stream.buffer_.prepare(READ_CHUNK), std::move(self));
          return;
        }
        stream.buffer_.commit(got);
      }
      if (!result) {
        transferred = boost::asio::buffer_copy(buffers, stream.buffer_.data());
        stream.buffer_.consume(transferred);
      }
      if (step == Step::waiting) {
        self.complete(result, transferred);
        return;
      }
      // Bytes already read are handed over at once, inside the initiating call: the layers above
      // (Beast, TLS) then go on with the next frame without a posted operation and a trip
      // through the strand's queue per read. Each such completion runs the reader one level
      // deeper on this thread's stack, so after a run of them one read is posted, which unwinds
      // it. A read of nothing is always posted: the TLS layer asks for one to have its own
      // handler run as if posted.
      if (transferred != 0 && inline_depth < MAX_INLINE_DEPTH) {
        ++inline_depth;
        self.complete(result,
                      transferred);  // may end the stream's owner: nothing of it is used after
        --inline_depth;
        return;
      }
      step = Step::posted;
      boost::asio::post(stream.socket_.get_executor(), std::move(self));
    }
  };

  // Completions made inside their initiating call that are still running on this thread.
  static constexpr int MAX_INLINE_DEPTH = 16;
  static inline thread_local int inline_depth = 0;

  socket_type socket_;
  boost::beast::flat_buffer buffer_;
  std::function<void()> on_idle_;
};

// The closing handshake's end of the connection is the socket's own.
inline void teardown(boost::beast::role_type role, BufferedSocket& stream,
                     boost::system::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, stream.next_layer(), ec);
}

template <class Handler>
void async_teardown(boost::beast::role_type role, BufferedSocket& stream, Handler&& handler) {
  using boost::beast::websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace orvane
