#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

struct ProcessResult {
  int exit_status = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string working_dir;  // empty: the test's own
  // Variables to set (a value) or to remove (nullopt); the rest of the environment is inherited.
  std::map<std::string, std::optional<std::string>> env;
  std::string stdin_text;
};

// Runs a program to its end and captures its standard output and standard error.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// The standard output of a run that must succeed; throws with `what`, the exit's standard error
// and output otherwise.
std::string output_of_success(const ProcessResult& result, const std::string& what);

// Path of a built executable in build/bin.
std::string binary_path(const std::string& name);

}  // namespace orvane::test
