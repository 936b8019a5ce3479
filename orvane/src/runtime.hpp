#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/prefer.hpp>

#include <thread>
#include <utility>
#include <vector>

namespace orvane {

// What the tasks' strand is made on: the runtime's executor, with the continuation relationship
// preferred. When a strand has run the handlers it had and more were queued meanwhile, it
// schedules itself again; as a continuation that stays on the worker that ran it. As new work it
// would wake the other worker instead, and a burst of messages then bounced between the workers
// with a wake-up every few alerts. Work handed in from elsewhere (reactor completions, the
// RabbitMQ connection's thread) still goes to whichever worker is idle.
//
// A strand on this executor is three words, small enough for `any_io_executor` to hold in place.
// A thread pool's strand is four, which it keeps on the heap: every executor derived from it (each
// asynchronous operation derives several, asking for work tracking and the like) was then an
// allocation of its own, about a tenth of a WebSocket burst's processor time.
using RuntimeExecutor =
    decltype(boost::asio::prefer(std::declval<boost::asio::io_context&>().get_executor(),
                                 boost::asio::execution::relationship.continuation));

// The multi-threaded runtime: one context run by `workers` threads. Work a handler posts stays on
// its worker; the others take what is ready from outside (runtime.cpp says why). It runs until
// `stop`, whether or not work is left.
class Runtime {
 public:
  explicit Runtime(unsigned workers);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Stops and joins the workers, if `stop` has not.
  ~Runtime();

  RuntimeExecutor executor();

  // Abandons what is still queued or waiting (tasks left running end with the process) and joins
  // the workers.
  void stop();

 private:
  boost::asio::io_context context_;
  std::vector<std::thread> workers_;
};

}  // namespace orvane
