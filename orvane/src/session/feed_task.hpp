#pragma once

#include "feed/shutdown_signal.hpp"
#include "util/error.hpp"

#include <spdlog/spdlog.h>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace orvane {

// The join handle of the feed task. The task owns the only sender of a watch that nobody ever
// raises; when the task ends in any way (success, error, fault) its frame and with it that sender
// go, which wakes `join`. Dropping the handle leaves the task running. A fault (an exception out
// of the feed, which none of its handled errors is) is an error like a returned one: logged here,
// kept for the session, which then ends the program with status 1.
class FeedTask {
 public:
  // Spawns `body()` (a callable returning awaitable<Result<void>>) on `executor`.
  template <class Body>
  static FeedTask spawn(const boost::asio::any_io_executor& executor, Body body) {
    auto ended = ShutdownSignal::create(false);
    auto outcome = std::make_shared<std::optional<Error>>();
    boost::asio::co_spawn(
        executor,
        [body = std::move(body), outcome,
         alive = std::move(ended.sender)]() mutable -> boost::asio::awaitable<void> {
          try {
            Result<void> result = co_await body();
            if (!result) *outcome = result.error();
          } catch (const std::exception& fault) {
            spdlog::error("The feed failed unexpectedly: {}", fault.what());
            *outcome = Error::msg(fault.what()).context("The feed failed unexpectedly");
          } catch (...) {
            spdlog::error("The feed failed unexpectedly");
            *outcome = Error::msg("The feed failed unexpectedly");
          }
        },
        boost::asio::detached);
    return FeedTask(std::move(ended.receiver), std::move(outcome));
  }

  // Waits, without a time limit, until the task has ended.
  boost::asio::awaitable<void> join() {
    // The task's end drops the last sender. (g++ 12 miscompiles a co_await written straight
    // into a loop condition, hence the separate statement.)
    for (;;) {
      const Ended change = co_await ended_.changed();
      if (change != Ended::done) break;
    }
    co_return;
  }

  // The error the task returned or the fault it ended with, once it has ended; none after
  // success.
  const std::optional<Error>& error() const { return *outcome_; }

 private:
  FeedTask(ShutdownReceiver ended, std::shared_ptr<std::optional<Error>> outcome)
      : ended_(std::move(ended)), outcome_(std::move(outcome)) {}

  ShutdownReceiver ended_;
  std::shared_ptr<std::optional<Error>> outcome_;
};

}  // namespace orvane
