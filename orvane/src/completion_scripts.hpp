#pragma once

// The shell completions of orvane's command line, written from its option definitions so that
// they cannot fall out of step with them: every option, the values of the enumerated ones and
// file names for the path options.

#include "cli.hpp"

#include <string>
#include <vector>

namespace orvane {

// For bash (`complete -F`), zsh (`#compdef`, _arguments) and fish (`complete -c`).
std::string bash_completion(const std::vector<CommandLineOption>& options);
std::string zsh_completion(const std::vector<CommandLineOption>& options);
std::string fish_completion(const std::vector<CommandLineOption>& options);

}  // namespace orvane
