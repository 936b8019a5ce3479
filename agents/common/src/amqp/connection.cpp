#include "amqp/connection.hpp"

#include "amqp/channel.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <chrono>
#include <cstdint>

namespace tessaline_common::amqp {

namespace asio = boost::asio;

Connection::Connection(Private) : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  owner_ = std::thread([this] { run(); });
}

Connection::~Connection() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_owner();
  join_owner();
  ::close(wake_fd_);
}

void Connection::wake_owner() {
  const std::uint64_t one = 1;
  (void)::write(wake_fd_, &one, sizeof one);
}

void Connection::join_owner() {
  std::lock_guard lock(join_mutex_);
  if (owner_.joinable()) owner_.join();
}

asio::awaitable<void> Connection::close() {
  // The owner finishes what was asked before this, in order, then closes and ends.
  auto close_and_stop = [this](Session& session) {
    session.close();
    std::lock_guard lock(mutex_);
    stopping_ = true;
    return true;
  };
  // A request blocked on a silent broker would hold the owner until the client gives up, which
  // can take two heartbeat intervals; after the grace the socket is cut under it instead.
  auto closed = std::make_shared<std::atomic<bool>>(false);
  auto grace = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor);
  grace->expires_after(CLOSE_GRACE);
  grace->async_wait([self = shared_from_this(), closed, grace](boost::system::error_code ec) {
    if (!ec && !closed->load()) self->session_.abort_socket();
  });
  (void)co_await call<bool>(std::move(close_and_stop));
  closed->store(true);
  grace->cancel();
  join_owner();
}

asio::awaitable<CommonResult<std::shared_ptr<Connection>>> Connection::open(
    AmqpUri uri, std::optional<std::chrono::milliseconds> attempt_timeout) {
  auto connection = std::make_shared<Connection>(Private{});
  if (connection->wake_fd_ < 0) co_return CommonError::rabbitmq("could not create an eventfd");
  auto login = [uri = std::move(uri), attempt_timeout](Session& session) {
    return session.connect(uri, HEARTBEAT_SECONDS, attempt_timeout);
  };
  auto connected = co_await connection->call<CommonResult<void>>(std::move(login));
  if (!connected) co_return connected.error();
  co_return connection;
}

asio::awaitable<CommonResult<Channel>> Connection::open_channel() {
  auto open = [](Session& session) { return session.open_channel(); };
  auto opened = co_await call<CommonResult<std::shared_ptr<ChannelState>>>(std::move(open));
  if (!opened) co_return opened.error();
  co_return Channel(shared_from_this(), std::move(*opened));
}

void Connection::post(std::function<void(Session&)> fn) {
  std::unique_lock lock(mutex_);
  if (owner_ended_) {
    lock.unlock();
    // The owner has ended: the closed session answers here, one request at a time.
    std::lock_guard ended(ended_mutex_);
    fn(session_);
    return;
  }
  const bool first = requests_.empty();
  requests_.push_back(std::move(fn));
  lock.unlock();
  // The owner takes every waiting request at once after each wake-up (it clears the eventfd
  // before taking them), so only the first of a run of requests needs to wake it: a burst of
  // acknowledgements then costs one write and one wake-up instead of one each.
  if (first) wake_owner();
}

std::unique_lock<std::mutex> Connection::lend_idle_session() {
  std::unique_lock lent(session_mutex_, std::try_to_lock);
  if (!lent.owns_lock()) return lent;  // the owner is busy with the session
  std::lock_guard lock(mutex_);
  // A request still queued must go first (acknowledgements keep their order), and once the owner
  // has ended, requests take the closed session's own road.
  if (owner_ended_ || !requests_.empty()) lent.unlock();
  return lent;
}

void Connection::release_session(std::unique_lock<std::mutex>& lent) {
  // A write that would block can make the client read the socket first, and what it read then
  // waits in its buffer where the owner's poll cannot see it; a failed write closed the socket the
  // owner is waiting on.
  const bool owner_needed = session_.buffered() || !session_.is_open();
  lent.unlock();
  if (owner_needed) wake_owner();
}

void Connection::run() {
  Session& session = session_;
  std::deque<std::function<void(Session&)>> batch;
  bool read_socket = true;  // the login's last read may have left data behind
  bool socket_ready = false;
  auto last_read = std::chrono::steady_clock::now();
  for (;;) {
    std::unique_lock lent(session_mutex_);  // released only while waiting on the socket
    if (socket_ready) session.note_readable();
    {
      std::lock_guard lock(mutex_);
      batch.swap(requests_);
    }
    for (auto& request : batch) request(session);
    batch.clear();
    // Frames can sit in the client (queued during a request, or buffered) with no new socket
    // readiness, so drain before every wait; the socket itself only when the poll said so.
    session.pump(read_socket);
    if (read_socket) last_read = std::chrono::steady_clock::now();
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);  // read after the batch: a request of it may be the stop
      stopping = stopping_;
    }
    if (stopping) {
      // A request that comes after this goes to the closed session on its caller's thread.
      session.close();
      std::lock_guard lock(mutex_);
      if (!requests_.empty()) continue;
      owner_ended_ = true;
      break;
    }

    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {session.socket_fd(), POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    const auto idle_limit = session.idle_limit();
    const int timeout = session.is_open() ? static_cast<int>(idle_limit.count()) : -1;
    lent.unlock();
    // A failed poll (EINTR) only means another turn.
    const int ready = ::poll(fds, count, timeout);
    socket_ready = ready > 0 && count == 2 && fds[1].revents != 0;
    // A time-out is the heartbeat's turn: the client sends one while it reads. Requests that
    // keep waking the owner must not put that turn off.
    read_socket =
        socket_ready || ready <= 0 || std::chrono::steady_clock::now() - last_read >= idle_limit;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
      std::uint64_t counter = 0;
      (void)::read(wake_fd_, &counter, sizeof counter);
    }
  }
}

}  // namespace tessaline_common::amqp
