#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/system/error_code.hpp>

#include <functional>
#include <memory>

namespace tessaline_common {

// One suspended wait for "something is ready" (a consumer's delivery, an item on a channel, a new
// value of a watch): the waiter's completion handler, the executor it must complete on (tracked,
// so the runtime does not run out of work while it waits) and its cancellation slot. Whoever
// parks it keeps it under its own mutex until it completes it.
struct ReadyWait {
  boost::asio::any_completion_handler<void(boost::system::error_code)> handler;
  boost::asio::any_io_executor executor;
  boost::asio::cancellation_slot slot;
};
using ReadyWaitPtr = std::shared_ptr<ReadyWait>;

template <class Handler>
ReadyWaitPtr make_ready_wait(Handler handler) {
  auto executor = boost::asio::get_associated_executor(handler, boost::asio::system_executor());
  auto slot = boost::asio::get_associated_cancellation_slot(handler);
  // Built in one go: any_completion_handler's move assignment is broken in this Asio release
  // (it wraps the source instead of taking it over), so it must only be move-constructed.
  return std::make_shared<ReadyWait>(ReadyWait{
      boost::asio::any_completion_handler<void(boost::system::error_code)>(std::move(handler)),
      boost::asio::prefer(boost::asio::any_io_executor(executor),
                          boost::asio::execution::outstanding_work.tracked),
      slot});
}

// Completes the wait on its own executor, never inline, from any thread. Call it with the owner's
// mutex released: when that executor is shutting down, the handler (and the coroutine frame
// behind it) is destroyed right here, and the frame's destructors may need the mutex.
void complete_ready_wait(ReadyWaitPtr wait, boost::system::error_code ec);

// Installs `cancel` in the wait's cancellation slot, if it has one. `cancel` runs on the thread
// that emits the cancellation; it must find out under the owner's mutex whether the wait is still
// parked and, if so, remove it and complete it with operation_aborted.
void on_ready_wait_cancel(const ReadyWaitPtr& wait, std::function<void()> cancel);

// The usual cancellation of a parked wait: when it is cancelled while `owner` is alive,
// `unpark(owner, wait)` takes it out under the owner's mutex and says whether it was still
// parked; if it was, the wait is completed with operation_aborted (with the mutex released).
// Install it before the wait is published, so that it is in place before any other thread can
// complete the wait.
template <class Owner, class Unpark>
void abort_on_cancel(const ReadyWaitPtr& wait, const std::shared_ptr<Owner>& owner, Unpark unpark) {
  on_ready_wait_cancel(
      wait, [weak_owner = std::weak_ptr<Owner>(owner), weak_wait = std::weak_ptr<ReadyWait>(wait),
             unpark = std::move(unpark)] {
        auto locked_owner = weak_owner.lock();
        auto parked = weak_wait.lock();
        if (!locked_owner || !parked) return;
        if (!unpark(*locked_owner, parked)) return;  // already completed
        complete_ready_wait(std::move(parked), boost::asio::error::operation_aborted);
      });
}

}  // namespace tessaline_common
