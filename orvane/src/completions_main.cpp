// Writes orvane's shell completions: `orvane-completions bash|zsh|fish` prints the script for that
// shell. The build runs it to make the files the package installs.
#include "cli.hpp"
#include "completion_scripts.hpp"

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  const std::string_view shell = argc == 2 ? argv[1] : "";
  const auto options = orvane::command_line_options();
  std::string script;
  if (shell == "bash") {
    script = orvane::bash_completion(options);
  } else if (shell == "zsh") {
    script = orvane::zsh_completion(options);
  } else if (shell == "fish") {
    script = orvane::fish_completion(options);
  } else {
    std::fputs("usage: orvane-completions bash|zsh|fish\n", stderr);
    return 2;
  }
  return std::fwrite(script.data(), 1, script.size(), stdout) == script.size() ? 0 : 1;
}
