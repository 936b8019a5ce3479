#include "runtime.hpp"

#include <boost/asio/executor_work_guard.hpp>

namespace orvane {

namespace {

// Asio's hint for a context run by one thread, given to one run by every worker: a worker taking a
// handler while others wait wakes no other worker, and a handler posted from a handler waits on
// that worker's own queue and runs as soon as the handler returns. The other workers take what
// comes from outside: the reactor's completions when the worker in epoll_wait is busy, the
// RabbitMQ connection thread's answers. The context stays fully thread-safe. The program's tasks
// share one strand, so a hand-off to another worker only ever added a wake-up; with the default
// hint that was half of the QUIC feed's processor time in a burst, and 0.4 context switches per
// alert.
constexpr int KEEP_POSTED_WORK_ON_ITS_WORKER = 1;

}  // namespace

Runtime::Runtime(unsigned workers) : context_(KEEP_POSTED_WORK_ON_ITS_WORKER) {
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back([this] {
      // Idle workers keep waiting for work until `stop`, like the workers of a pool.
      auto keep_running = boost::asio::make_work_guard(context_);
      context_.run();
    });
  }
}

Runtime::~Runtime() {
  stop();
}

RuntimeExecutor Runtime::executor() {
  return boost::asio::prefer(context_.get_executor(),
                             boost::asio::execution::relationship.continuation);
}

void Runtime::stop() {
  context_.stop();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

}  // namespace orvane
