#include "ready/ready_wait.hpp"

#include <boost/asio/defer.hpp>

#include <utility>

namespace tessaline_common {

namespace {
struct CancelHandler {
  std::function<void()> cancel;
  void operator()(boost::asio::cancellation_type type) const {
    if (type != boost::asio::cancellation_type::none) cancel();
  }
};
}  // namespace

void complete_ready_wait(ReadyWaitPtr wait, boost::system::error_code ec) {
  auto executor = wait->executor;
  // Deferred, not posted: a post is new work, which the runtime hands to another worker (waking it
  // from its wait on the reactor, a context switch) even when the waiter's strand is the one
  // running here, and a strand scheduled by it keeps doing so for its later handlers. A deferred
  // completion from a worker stays on that worker; from any other thread it is queued as a post.
  boost::asio::defer(executor, [wait = std::move(wait), ec]() mutable {
    // Cleared on the waiter's executor, where cancellations are emitted too.
    if (wait->slot.is_connected()) wait->slot.clear();
    auto handler = std::move(wait->handler);
    wait.reset();
    std::move(handler)(ec);
  });
}

void on_ready_wait_cancel(const ReadyWaitPtr& wait, std::function<void()> cancel) {
  if (!wait->slot.is_connected()) return;
  wait->slot.emplace<CancelHandler>(CancelHandler{std::move(cancel)});
}

}  // namespace tessaline_common
