#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "journal/since.hpp"
#include "replay/replay_speed.hpp"

namespace orvane {

// The command line, after environment-variable fallbacks and defaults.
struct Args {
  std::string config = "orvane.toml";
  std::optional<std::string> rabbitmq_url;
  std::optional<std::string> websocket_url;
  std::optional<std::string> api_key;
  std::string protocol = "ws";
  std::string quic_url;
  std::optional<std::string> tier;
  std::optional<std::size_t> lines;
  bool standard = false;
  std::optional<std::string> watch;    // comma-separated symbols, replacing the file's watchlist
  std::optional<std::string> journal;  // replaces the file's journal path
  std::optional<std::string> replay;   // a journal to replay instead of any feed
  ReplaySpeed speed;
  std::optional<NotifyMode> notify;                 // replaces the file's notify setting
  std::optional<ColorWhen> color;                   // replaces the file's color setting
  std::optional<std::vector<TableColumn>> columns;  // replaces the file's columns
  std::optional<Since> since;  // how far back the journal restore (and a history stream) go
  bool no_restore = false;     // the journal restore off, whatever the file says
};

// The built-in QUIC URL: the deployment's alert server on port 4433.
std::string default_quic_url();

// Either the parsed arguments, or the status to exit with after the parser printed help, the
// version (status 0) or a refusal of the command line (status 2).
struct ParsedArgs {
  std::optional<Args> args;
  int exit_status = 0;
};

ParsedArgs parse_args(int argc, const char* const* argv);

// One option of the command line, as the shell completions need it: its flags, the name of its
// value (empty for a flag), its help text, and what its value may be.
struct CommandLineOption {
  std::vector<std::string> flags;  // "-c", "--config"
  std::string value_name;          // "CONFIG"
  std::string description;
  std::vector<std::string> values;  // the names it takes; empty: any text
  bool comma_separated = false;     // several of `values`, joined with commas
  bool path = false;                // a file name
};

// Every option parse_args knows, -h and -V among them, in the order --help lists them.
std::vector<CommandLineOption> command_line_options();

}  // namespace orvane
