/*
 * Turns a list of command-line options into the text of a completion script for bash, zsh or fish.
 * The three public functions do not depend on each other: each walks the options in the order
 * given, builds one shell's syntax in a string and returns it, with no shared state. What is
 * written for an option depends on its kind: a flag without a value, a file name, free text, one
 * of a set of names, or a comma-separated list of them. The small helpers in front do the joining
 * and the quoting that each shell needs.
 */
#include "completion_scripts.hpp"

#include <fmt/format.h>

#include <iterator>
#include <string_view>

namespace orvane {
namespace {

constexpr std::string_view HEADER = "generated from orvane's option definitions";

// The separator goes in only once something has been written: "-c" and "--config" with "|" give
// "-c|--config", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& words, std::string_view separator) {
  std::string all;
  for (const std::string& word : words) {
    if (!all.empty()) all += separator;
    all += word;
  }
  return all;
}

// `text` inside single quotes for a POSIX shell or fish: each ' closes, escapes and reopens.
std::string single_quoted(std::string_view text, std::string_view escaped_quote) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += escaped_quote;
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

// POSIX single quotes know no escapes, so the quoting is left and reopened around an escaped
// quote: it's becomes 'it'\''s'.
std::string shell_quoted(std::string_view text) {
  return single_quoted(text, "'\\''");
}

// Unlike a POSIX shell, fish reads a backslash inside single quotes as an escape before a quote or
// another backslash, so both are escaped: it's becomes 'it\'s'.
std::string fish_quoted(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\' || c == '\'') escaped += '\\';
    escaped += c;
  }
  return "'" + escaped + "'";
}

// An _arguments description: brackets and colons end fields, so they are escaped.
std::string zsh_description(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    // The backslash is escaped too, or one in the text would act on the character after it. This
    // is only the _arguments layer; the caller still quotes the result for the shell.
    if (c == '[' || c == ']' || c == ':' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::string bash_completion(const std::vector<CommandLineOption>& options) {
  std::vector<std::string> all_flags, path_flags, free_flags;
  std::string cases;
  for (const CommandLineOption& option : options) {
    all_flags.insert(all_flags.end(), option.flags.begin(), option.flags.end());
    if (option.value_name.empty()) continue;
    const std::string pattern = joined(option.flags, "|");
    // The order of these tests matters: a path option completes files even if it lists values, and
    // a comma-separated one without values counts as free text. Path and free-text flags are
    // gathered to share one case branch each.
    if (option.path) {
      path_flags.insert(path_flags.end(), option.flags.begin(), option.flags.end());
    } else if (option.values.empty()) {
      free_flags.insert(free_flags.end(), option.flags.begin(), option.flags.end());
    } else if (option.comma_separated) {
      // With "a,b,pr" typed, ${cur##*,} is "pr" and done is "a,b,"; compgen matches the names
      // against "pr" and puts "a,b," back in front of each. nospace lets another comma follow
      // directly. The doubled braces are fmt's spelling of single ones.
      fmt::format_to(
          std::back_inserter(cases),
          "    {})\n"
          "      # A list: the names after the last comma, the list so far kept.\n"
          "      local done=${{cur%\"${{cur##*,}}\"}}\n"
          "      compopt -o nospace 2>/dev/null\n"
          "      mapfile -t COMPREPLY < <(compgen -P \"$done\" -W {} -- \"${{cur##*,}}\")\n"
          "      return ;;\n",
          pattern, shell_quoted(joined(option.values, " ")));
    } else {
      fmt::format_to(std::back_inserter(cases),
                     "    {})\n"
                     "      mapfile -t COMPREPLY < <(compgen -W {} -- \"$cur\")\n"
                     "      return ;;\n",
                     pattern, shell_quoted(joined(option.values, " ")));
    }
  }
  std::string script = fmt::format("# bash completion for orvane, {}\n", HEADER);
  // Appended as plain text, not as an fmt format, so these braces stand single. The -ge 2 test
  // keeps the index two words back from going below zero.
  script +=
      "_orvane() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
      "  # \"--color=al\" arrives as the words --color, = and al; \"--color=\" as --color and =.\n"
      "  if [[ $cur == = ]]; then\n"
      "    cur=\n"
      "  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then\n"
      "    prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
      "  fi\n"
      "  case $prev in\n";
  script += cases;
  // With no flags the pattern would be a bare ")", a syntax error in bash, so the branch is
  // written only when an option needs it.
  if (!path_flags.empty()) {
    fmt::format_to(std::back_inserter(script),
                   "    {})\n"
                   "      compopt -o filenames 2>/dev/null\n"
                   "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
                   "      return ;;\n",
                   joined(path_flags, "|"));
  }
  // This branch returns without candidates; falling through to the end would offer flag names as
  // the option's value.
  if (!free_flags.empty()) {
    fmt::format_to(std::back_inserter(script),
                   "    {})\n"
                   "      return ;;\n",
                   joined(free_flags, "|"));
  }
  fmt::format_to(std::back_inserter(script),
                 "  esac\n"
                 "  mapfile -t COMPREPLY < <(compgen -W {} -- \"$cur\")\n"
                 "}}\n"
                 "complete -F _orvane orvane\n",
                 shell_quoted(joined(all_flags, " ")));
  return script;
}

std::string zsh_completion(const std::vector<CommandLineOption>& options) {
  // compinit looks at the first line of the file for the command name, so #compdef has to stay
  // ahead of the comment.
  std::string script = fmt::format("#compdef orvane\n# zsh completion for orvane, {}\n", HEADER);
  script += "_arguments -s -S \\\n";
  for (const CommandLineOption& option : options) {
    const std::string description = zsh_description(option.description);
    std::string names;
    if (option.flags.size() == 1) {
      names = option.flags.front();
    } else {
      // Either spelling once: each excludes the others.
      names = fmt::format("({}){{{}}}", joined(option.flags, " "), joined(option.flags, ","));
    }
    // "(- *)" excludes all other options and arguments once help or the version is asked for. Only
    // the first flag is tested, so the short spelling has to come first, and an option must have
    // at least one flag.
    if (option.flags.front() == "-h" || option.flags.front() == "-V") {
      names = fmt::format("(- *){{{}}}", joined(option.flags, ","));
    }
    std::string action;
    if (!option.value_name.empty()) {
      if (option.path) {
        action = fmt::format(":{}:_files", option.value_name);
      } else if (option.values.empty()) {
        action = fmt::format(":{}: ", option.value_name);
      } else if (option.comma_separated) {
        action = fmt::format(":{}:_sequence compadd - {}", option.value_name,
                             joined(option.values, " "));
      } else {
        action = fmt::format(":{}:({})", option.value_name, joined(option.values, " "));
      }
    }
    // The names stay outside the quotes so that zsh expands their braces.
    const bool braced = names.find('{') != std::string::npos;
    // For "(-c --config){-c,--config}" the part in parentheses is quoted, the braces are left bare
    // and the description is quoted again, so zsh expands it into one specification per spelling.
    if (braced) {
      const std::size_t brace = names.find('{');
      fmt::format_to(std::back_inserter(script), "  {}{}{} \\\n",
                     shell_quoted(names.substr(0, brace)), names.substr(brace),
                     shell_quoted(fmt::format("[{}]{}", description, action)));
    } else {
      fmt::format_to(std::back_inserter(script), "  {} \\\n",
                     shell_quoted(fmt::format("{}[{}]{}", names, description, action)));
    }
  }
  // Each entry ends in a space, a backslash and a newline, three bytes. The _arguments line ends
  // the same way, so the cut also holds for an empty list.
  script.resize(script.size() - 3);  // the last line's continuation
  script += '\n';
  return script;
}

std::string fish_completion(const std::vector<CommandLineOption>& options) {
  std::string script = fmt::format("# fish completion for orvane, {}\n", HEADER);
  // -f turns file names off for the whole command; path options turn them back on with -F.
  script += "complete -c orvane -f\n";
  for (const CommandLineOption& option : options) {
    std::string line = "complete -c orvane";
    for (const std::string& flag : option.flags) {
      if (flag.starts_with("--")) {
        line += " -l " + flag.substr(2);
      } else {
        line += " -s " + flag.substr(1);
      }
    }
    // For a list, fish joins the two command substitutions into every combination: with "a,pr"
    // typed the first yields "a," and the second each name, giving "a,price" for a name "price".
    // Quoting keeps them unevaluated until completion time.
    if (!option.value_name.empty()) {
      if (option.path) {
        line += " -r -F";
      } else if (option.comma_separated) {
        // The names after the last comma, the list so far kept.
        line += " -x -a " + fish_quoted(fmt::format(
                                "(string replace -r -- '[^,]*$' '' (commandline -ct))({})",
                                fmt::format("string split ' ' -- {}", joined(option.values, " "))));
      } else if (!option.values.empty()) {
        line += " -x -a " + fish_quoted(joined(option.values, " "));
      } else {
        line += " -x";
      }
    }
    line += " -d " + fish_quoted(option.description);
    script += line + '\n';
  }
  return script;
}

}  // namespace orvane
