#include "app.hpp"
#include "cli.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

namespace {

// What the program's strands run on. When a strand has finished the handlers it had and more were
// queued meanwhile, it schedules itself again on this executor; as a continuation that stays on
// the worker that ran it. As new work it would wake the other worker instead, and a burst of
// messages then bounced between the two workers, a wake-up for every few alerts. Work handed in
// from elsewhere (completions of the reactor, the RabbitMQ connection's thread) still goes to
// whichever worker is idle.
auto strand_base(boost::asio::thread_pool& runtime) {
  return boost::asio::prefer(runtime.get_executor(),
                             boost::asio::execution::relationship.continuation);
}

}  // namespace

int main(int argc, char** argv) {
  const orvane::ParsedArgs parsed = orvane::parse_args(argc, argv);
  if (!parsed.args) return parsed.exit_status;

  // One worker per logical processor; the main thread only waits for the program body.
  boost::asio::thread_pool runtime(std::max(1u, std::thread::hardware_concurrency()));
  orvane::Result<void> outcome;
  try {
    outcome = boost::asio::co_spawn(boost::asio::make_strand(strand_base(runtime)),
                                    orvane::run_program(*parsed.args), boost::asio::use_future)
                  .get();
  } catch (const std::exception& fault) {
    outcome = orvane::Error::msg(fault.what());
  }
  // Tasks still running (the Ctrl+C listener, a feed left behind on an error) end with the process.
  runtime.stop();
  runtime.join();
  spdlog::shutdown();

  if (!outcome) {
    fmt::print(stderr, "{}", outcome.error().report());
    return 1;
  }
  return 0;
}
