#pragma once

#include "session/end_latch.hpp"
#include "util/error.hpp"

#include <spdlog/spdlog.h>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <exception>
#include <memory>
#include <utility>

namespace orvane {

// The join handle of the feed task. The task holds the key of an `EndLatch`; when the task ends
// in any way (success, error, fault) its frame and with it the key go, which opens the latch
// `join` waits on. Dropping the handle leaves the task running. A fault (an exception out
// of the feed, which none of its handled errors is) is an error like a returned one: logged here,
// kept for the session, which then ends the program with status 1.
class FeedTask {
 public:
  // Spawns `body()` (a callable returning awaitable<Result<void>>) on `executor`.
  template <class Body>
  static FeedTask spawn(const boost::asio::any_io_executor& executor, Body body) {
    auto [ended, key] = EndLatch::create();
    auto outcome = std::make_shared<Result<void>>();
    boost::asio::co_spawn(
        executor,
        // The key goes with this frame, whatever ends it.
        [body = std::move(body), outcome,
         held = std::move(key)]() mutable -> boost::asio::awaitable<void> {
          try {
            *outcome = co_await body();
          } catch (const std::exception& fault) {
            spdlog::error("The feed failed unexpectedly: {}", fault.what());
            *outcome = Error::msg(fault.what()).context("The feed failed unexpectedly");
          } catch (...) {
            spdlog::error("The feed failed unexpectedly");
            *outcome = Error::msg("The feed failed unexpectedly");
          }
        },
        boost::asio::detached);
    return FeedTask(std::move(ended), std::move(outcome));
  }

  // Waits, without a time limit, until the task has ended.
  boost::asio::awaitable<void> join() { return ended_.opened(); }

  // How the task ended, once it has: what it returned, or the fault it ended with as an error.
  const Result<void>& outcome() const { return *outcome_; }

 private:
  FeedTask(EndLatch ended, std::shared_ptr<Result<void>> outcome)
      : ended_(std::move(ended)), outcome_(std::move(outcome)) {}

  EndLatch ended_;
  std::shared_ptr<Result<void>> outcome_;
};

}  // namespace orvane
