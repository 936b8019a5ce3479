#pragma once

#include "process.hpp"
#include "temp_dir.hpp"

#include <string>

namespace orvane::test {

// Runs orvane in `dir` under a shell that afterwards reports whether the terminal mode came back
// as it was (TERMINAL-RESTORED) and with which status orvane ended (EXIT=<n>), then keeps the
// pane open for reading.
inline std::string orvane_command(const TempDir& dir, const std::string& args) {
  return "cd " + dir.path() + " && before=$(stty -g) && " + binary_path("orvane") + " " + args +
         "; status=$?; [ \"$before\" = \"$(stty -g)\" ] && echo TERMINAL-RESTORED; " +
         "echo EXIT=$status; sleep 600";
}

}  // namespace orvane::test
