#include "private_log.hpp"

#include "process.hpp"

#include <stdexcept>

namespace orvane::test {
namespace {

// Mounts the log file beside it over the program's fixed log path, then becomes the program.
constexpr const char* MOUNT_OWN_LOG = R"(#!/bin/sh
[ -e /tmp/orvane.log ] || : >>/tmp/orvane.log
mount --bind "$(dirname "$0")/orvane.log" /tmp/orvane.log || { echo "no private log" >&2; exit 99; }
exec "$@"
)";

}  // namespace

std::string with_private_log(const TempDir& dir) {
  dir.write("orvane.log", "");
  const std::string wrapper = dir.write("with-own-log", MOUNT_OWN_LOG);
  if (run_process({"/bin/chmod", "+x", wrapper}).exit_status != 0) {
    throw std::runtime_error("chmod failed");
  }
  return "unshare --user --map-root-user --mount " + wrapper;
}

std::string private_log_path(const TempDir& dir) {
  return dir.path() + "/orvane.log";
}

}  // namespace orvane::test
