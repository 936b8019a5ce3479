#include "runtime.hpp"

#include <boost/asio/executor_work_guard.hpp>

namespace orvane {

Runtime::Runtime(unsigned workers) : context_(static_cast<int>(workers)) {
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
