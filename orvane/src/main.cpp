#include "app.hpp"
#include "cli.hpp"
#include "error_report.hpp"
#include "runtime.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

int main(int argc, char** argv) {
  const orvane::ParsedArgs parsed = orvane::parse_args(argc, argv);
  if (!parsed.args) return parsed.exit_status;

  // One worker per logical processor; the main thread only waits for the program body.
  orvane::Runtime runtime(std::max(1u, std::thread::hardware_concurrency()));
  orvane::Result<void> outcome;
  try {
    outcome = boost::asio::co_spawn(boost::asio::make_strand(runtime.executor()),
                                    orvane::run_program(*parsed.args), boost::asio::use_future)
                  .get();
  } catch (const std::exception& fault) {
    outcome = orvane::Error::msg(fault.what());
  }
  // Tasks still running (the Ctrl+C listener, a feed left behind on an error) end with the process.
  runtime.stop();
  spdlog::shutdown();

  if (!outcome) {
    fmt::print(stderr, "{}", orvane::terminal_report(outcome.error()));
    return 1;
  }
  return 0;
}
