#include "feed/pending_wait.hpp"

#include <boost/asio/post.hpp>

#include <utility>

namespace orvane::feed_detail {

namespace {

struct CancelHandler {
  std::function<void()> cancel;
  void operator()(boost::asio::cancellation_type type) const {
    if (type != boost::asio::cancellation_type::none) cancel();
  }
};

}  // namespace

void complete_wait(PendingWaitPtr wait, boost::system::error_code ec) {
  auto executor = wait->executor;
  boost::asio::post(executor, [wait = std::move(wait), ec]() mutable {
    // The slot is cleared on the waiter's executor, where cancellations are emitted too.
    if (wait->slot.is_connected()) wait->slot.clear();
    auto handler = std::move(wait->handler);
    wait.reset();  // releases the tracked executor before the handler runs on
    std::move(handler)(ec);
  });
}

void on_cancel(const PendingWaitPtr& wait, std::function<void()> cancel) {
  if (!wait->slot.is_connected()) return;
  wait->slot.emplace<CancelHandler>(CancelHandler{std::move(cancel)});
}

}  // namespace orvane::feed_detail
