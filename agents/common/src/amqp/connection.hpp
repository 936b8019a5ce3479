#pragma once

#include "amqp/session.hpp"
#include "amqp/uri.hpp"
#include "error.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tessaline_common::amqp {

class Channel;

// One AMQP connection and the thread that owns it. The client library is blocking and not
// thread-safe, so every request runs on that thread, one after another; coroutines that ask are
// suspended meanwhile and resumed on their own executor with the result. Between requests the
// owner reads what the broker sends (deliveries, closes) and keeps the heartbeat going. The one
// exception is a short write (`run_if_idle`), which runs on its caller's thread while the owner
// waits on the socket, under the same lock the owner holds whenever it uses the session.
//
// Once the owner has ended (after `close`), requests run on the caller's thread against the
// closed connection: they fail at once, and nothing is left for a thread to finish later.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  static constexpr int HEARTBEAT_SECONDS = 60;
  // How long `close` lets the requests already asked finish before it cuts the socket.
  static constexpr std::chrono::seconds CLOSE_GRACE{1};

  // Connects and logs in. The error text never contains the password. `attempt_timeout` bounds
  // the TCP connect and, apart, the login; without it they take the client's defaults.
  static boost::asio::awaitable<CommonResult<std::shared_ptr<Connection>>> open(
      AmqpUri uri, std::optional<std::chrono::milliseconds> attempt_timeout = std::nullopt);

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Runs what was already asked, closes the connection politely and joins the owner.
  ~Connection();

  // Connected, as far as the owner knows: it notices a broker's close as soon as it arrives.
  bool is_open() const { return open_.load(); }

  // Lets the requests already asked finish, closes the connection politely and ends the owner
  // thread. A request still blocked on a silent broker after CLOSE_GRACE is failed by cutting
  // the socket, so closing never waits for the client's own timeouts. When it returns, no thread
  // of this connection will complete anything into the caller's runtime again.
  boost::asio::awaitable<void> close();

  boost::asio::awaitable<CommonResult<Channel>> open_channel();

  // Runs `fn(Session&)` on the owner and resumes the caller with its result. Pass a named
  // request: g++ 12 mishandles a lambda with init-captures written inside a co_await.
  template <class T, class Fn>
  boost::asio::awaitable<T> call(Fn fn);

  // Runs `fn(Session&, complete)` on the owner and resumes the caller once `complete(T)` has been
  // called, then or later (for an answer the broker sends in its own time). `fn` must see that
  // `complete` is called exactly once.
  template <class T, class Fn>
  boost::asio::awaitable<T> call_completed(Fn fn);

  // Runs `fn(Session&)` on the owner; nobody waits for it.
  void post(std::function<void(Session&)> fn);

  // Runs `fn(Session&)` at once on the caller's thread when the owner is waiting on the socket and
  // no request asked before it is still waiting to run; false, with nothing run, otherwise. For
  // requests that only write and never wait for the broker (acknowledgements): taken this way they
  // cost no wake-up of the owner, a context switch each on a busy consumer. The owner is woken
  // when `fn` leaves it something (frames the client read meanwhile, a connection that died).
  template <class Fn>
  bool run_if_idle(Fn&& fn);

 private:
  struct Private {};

 public:
  explicit Connection(Private);

 private:
  void run();
  void wake_owner();
  void join_owner();
  // The session, locked, when the owner is waiting on the socket and no request is queued; an
  // empty lock otherwise. `release_session` hands it back.
  std::unique_lock<std::mutex> lend_idle_session();
  void release_session(std::unique_lock<std::mutex>& lent);

  std::atomic<bool> open_{false};
  Session session_{open_};  // the owner's alone until it has ended; then guarded by ended_mutex_
  // Held by the owner except while it waits on the socket: whoever holds it may use the session.
  std::mutex session_mutex_;
  std::mutex mutex_;
  std::deque<std::function<void(Session&)>> requests_;
  bool stopping_ = false;
  bool owner_ended_ = false;  // set by the owner, under mutex_, as its very last step
  std::mutex ended_mutex_;    // one request at a time on the closed session
  std::mutex join_mutex_;
  int wake_fd_ = -1;  // an eventfd the owner waits on beside the socket
  std::thread owner_;
};

namespace detail {
// What resumes a suspended caller with a result from the owner thread: the caller's completion
// handler, posted to its own executor, which is kept busy until then.
template <class T, class Handler>
auto resumer_of(Handler handler) {
  namespace asio = boost::asio;
  auto work = asio::make_work_guard(asio::get_associated_executor(handler));
  auto waiting = std::make_shared<Handler>(std::move(handler));
  return [waiting, work](T result) mutable {
    asio::post(work.get_executor(),
               [waiting, result = std::move(result)]() mutable { (*waiting)(std::move(result)); });
    work.reset();
  };
}
}  // namespace detail

template <class T, class Fn>
boost::asio::awaitable<T> Connection::call(Fn fn) {
  namespace asio = boost::asio;
  // Not a coroutine itself: the request is handed over as the caller suspends.
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(
      [this](auto handler, Fn request) {
        post([request = std::move(request), resume = detail::resumer_of<T>(std::move(handler))](
                 Session& session) mutable { resume(request(session)); });
      },
      asio::use_awaitable, std::move(fn));
}

template <class T, class Fn>
boost::asio::awaitable<T> Connection::call_completed(Fn fn) {
  namespace asio = boost::asio;
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(
      [this](auto handler, Fn request) {
        std::function<void(T)> complete = detail::resumer_of<T>(std::move(handler));
        post([request = std::move(request), complete = std::move(complete)](
                 Session& session) mutable { request(session, std::move(complete)); });
      },
      asio::use_awaitable, std::move(fn));
}

template <class Fn>
bool Connection::run_if_idle(Fn&& fn) {
  std::unique_lock lent = lend_idle_session();
  if (!lent.owns_lock()) return false;
  std::forward<Fn>(fn)(session_);
  release_session(lent);
  return true;
}

}  // namespace tessaline_common::amqp
