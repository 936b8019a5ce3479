#pragma once

#include "channel_receive.hpp"
#include "feed/alert_channel.hpp"
#include "feed/consumer_event.hpp"
#include "feed/shutdown_signal.hpp"
#include "util/error.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstddef>
#include <future>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::test {

// Indexes of the ConsumerEvent alternatives, for comparing with `next_kind`.
enum Kind : std::size_t { evaluated, alert, news, connected, disconnected, error, history };

// A feed's `run` task on an io_context run by two threads, on a strand of its own, as the program
// runs it; the test reads its events and raises or lowers its shutdown signal.
class FeedRun {
 public:
  template <class Consumer>
  explicit FeedRun(Consumer consumer) {
    namespace asio = boost::asio;
    for (int i = 0; i < WORKERS; ++i) workers_.emplace_back([this] { context_.run(); });
    done_ = asio::co_spawn(asio::make_strand(context_),
                           run(std::move(consumer), std::move(channel_.sender), signal_.receiver),
                           asio::use_future);
  }
  FeedRun(const FeedRun&) = delete;
  FeedRun& operator=(const FeedRun&) = delete;
  // Ends the feed, then the context: tasks the feed left running on it for good (a detached
  // maintenance task, say) are stopped rather than waited for.
  ~FeedRun() {
    signal_.sender.send(true);
    if (done_.valid()) done_.wait_for(std::chrono::seconds(30));
    context_.stop();
    for (std::thread& worker : workers_) worker.join();
  }

  // The next event, or nullopt when none came in time or the channel closed.
  // A receive that timed out stays pending and is the one the next call waits on: started anew,
  // the old one would still take the next event and it would be lost to the test.
  std::optional<ConsumerEvent> next_event(std::chrono::seconds timeout = std::chrono::seconds(10)) {
    if (!pending_.valid()) {
      pending_ = boost::asio::co_spawn(context_, next_event_of(channel_.receiver),
                                       boost::asio::use_future);
    }
    if (pending_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return pending_.get();
  }

  std::optional<std::size_t> next_kind(std::chrono::seconds timeout = std::chrono::seconds(10)) {
    auto event = next_event(timeout);
    if (!event) return std::nullopt;
    return event->index();
  }

  // Sends false: a change that is no shutdown.
  void lower() { signal_.sender.send(false); }

  bool finished_within(std::chrono::milliseconds timeout) {
    return done_.wait_for(timeout) == std::future_status::ready;
  }

  // Raises the signal; true when the feed task then finished with success in time.
  bool shut_down() {
    signal_.sender.send(true);
    if (done_.wait_for(std::chrono::seconds(15)) != std::future_status::ready) return false;
    return done_.get().has_value();
  }

 private:
  static constexpr int WORKERS = 2;
  boost::asio::io_context context_;
  // The workers wait for work until the end, like a pool's.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_ =
      boost::asio::make_work_guard(context_);
  std::vector<std::thread> workers_;
  AlertChannel channel_ = AlertChannel::create();
  ShutdownSignal signal_ = ShutdownSignal::create();
  std::future<Result<void>> done_;
  std::future<std::optional<ConsumerEvent>> pending_;
};

}  // namespace orvane::test
