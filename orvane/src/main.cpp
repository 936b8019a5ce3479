#include "cli.hpp"
#include "config/config.hpp"
#include "logging.hpp"
#include "startup.hpp"
#include "util/error.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace {

orvane::Result<void> run(const orvane::Args& args) {
  auto loaded = orvane::Config::load(args.config);
  if (!loaded) {
    return std::move(loaded).error().context(
        fmt::format("Failed to load config from {}", args.config));
  }
  orvane::Config config = std::move(*loaded);
  orvane::apply_overrides(config, args);
  orvane::setup_logging();

  const orvane::ConnectionSettings settings = orvane::resolve_connection(args, config);
  fmt::print(stderr, "{}", orvane::banner_text(args.config, settings, config.rabbitmq.url));
  std::fflush(stderr);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const orvane::ParsedArgs parsed = orvane::parse_args(argc, argv);
  if (!parsed.args) return parsed.exit_status;

  const orvane::Result<void> outcome = run(*parsed.args);
  if (!outcome) {
    fmt::print(stderr, "{}", outcome.error().report());
    return 1;
  }
  return 0;
}
