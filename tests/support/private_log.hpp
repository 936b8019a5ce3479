#pragma once

#include "temp_dir.hpp"

#include <string>

namespace orvane::test {

// orvane always logs to /tmp/orvane.log, which every orvane on the machine shares: a run that
// outlives its test, or one running beside it, would mix its lines into the test's. This prepares
// `dir`/orvane.log (empty) and returns the words to put before the program and its arguments so
// that it runs in a mount namespace of its own, with that file mounted over the fixed path.
std::string with_private_log(const TempDir& dir);

// The file a run started through with_private_log(dir) logs to.
std::string private_log_path(const TempDir& dir);

}  // namespace orvane::test
