/*
 * Turns the command line and the environment into an Args value, and lists the same options as
 * plain data for the shell completions. Both public paths construct a CLI::App and a Bound and
 * hand them to define_options; parse_args then runs the parser, while command_line_options only
 * reads the definitions back. CLI11 writes through references into the Bound, so it has to stay in
 * place while the parser runs. Values are checked by validators during the parse, and the
 * conversions after it depend on those checks having passed.
 */
#include "cli.hpp"

#include "display/symbol_list.hpp"

#include "version.hpp"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#ifndef ORVANE_ALERT_HOST
// Only a fallback: a build that defines the macro itself changes both the default QUIC URL and the
// example address in the --websocket-url help.
#define ORVANE_ALERT_HOST "alerts.tessaline.io"
#endif

namespace orvane {

std::string default_quic_url() {
  return fmt::format("quic://{}:4433", ORVANE_ALERT_HOST);
}

namespace {

constexpr const char* DESCRIPTION =
    "Orvane - Real-time terminal display of trading alerts\n"
    "\n"
    "Displays HOD breaks, LOD breaks, volume acceleration, and reversal alerts in a scrolling "
    "terminal view. Connects to RabbitMQ to consume enriched alerts.\n"
    "\n"
    "The table is 102 columns wide; in a narrower window the least important columns leave\n"
    "(RS, country, float, bar time, alert time, volume) and the frame closes at the window's\n"
    "edge. --columns chooses the columns.";

// Plain text printed below the options as the help footer. Nothing here binds a key, so a change
// to the key handling has to be repeated by hand.
constexpr const char* KEYS_HELP =
    "Keys:\n"
    "  p, Space           pause / resume the table\n"
    "  Up, k / Down, j    select the row above (newer) / below (older); the first\n"
    "                     press selects the newest row and pauses\n"
    "  PgUp / PgDn        the selection a page up / down\n"
    "  Home, g            the newest alerts, following again, nothing selected\n"
    "  End, G             select the oldest alert kept\n"
    "  /                  filter by symbols: comma-separated prefixes; Enter applies,\n"
    "                     an empty filter clears, Escape cancels\n"
    "  t                  lowest tier shown: C, B, A in turn\n"
    "  w                  watchlist only\n"
    "  c                  copy the selected (or newest) alert's symbol (OSC 52, or\n"
    "                     display.copy_command)\n"
    "  Enter, i           the selected (or newest) alert's card, every field of it;\n"
    "                     on it: arrows, PgUp/PgDn scroll, n/N (Right/Left) the next\n"
    "                     older/newer alert, c copy, Escape/Enter/Backspace back\n"
    "  ?                  this list of keys in the table\n"
    "  Ctrl+L             draw the table again\n"
    "  q, Escape, Ctrl+C  quit (in the filter prompt, Escape cancels and q is typed;\n"
    "                     on a card, Escape goes back)";

// CLI11 gives each kind of parse error an exit code of its own, a failed validator 105 for
// instance; parse_args folds all the nonzero ones into this one.
constexpr int USAGE_ERROR_STATUS = 2;

// Only plain decimal digits make a line count; CLI11 alone would also take "-3" or "0x10".
std::string check_unsigned_decimal(const std::string& text) {
  // The empty test is needed because all_of is true for an empty range. Taking each character as
  // unsigned char keeps isdigit defined for bytes above 127. Size is not judged here, only the
  // form of the text.
  if (text.empty() || !std::all_of(text.begin(), text.end(),
                                   [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return fmt::format("invalid value '{}': expected an unsigned integer", text);
  }
  // To CLI11 an empty string from a validator means the value is accepted; other text is the error
  // message.
  return {};
}

// "--name=" gives the option an empty value. CLI11 would instead take the next word as the value,
// so the empty value is split off as a word of its own. CLI11 wants the words in reverse order.
std::vector<std::string> words_for_parser(int argc, const char* const* argv) {
  std::vector<std::string> words;
  // The walk runs backwards and stops before argv[0], the program name. For "orvane --tier= -n 5"
  // it yields "5", "-n", "", "--tier", which CLI11 takes from the back as --tier, the empty value,
  // -n and 5.
  for (int i = argc - 1; i >= 1; --i) {
    const std::string_view word = argv[i];
    // The first '=' must also be the last character, so "--watch=" is split while "--watch=A" and
    // "--watch=a=" go through whole.
    if (word.starts_with("--") && word.find('=') == word.size() - 1) {
      words.emplace_back();
      words.emplace_back(word.substr(0, word.size() - 1));
    } else {
      words.emplace_back(word);
    }
  }
  return words;
}

// Lets through only the names of `choices`.
template <class Value, std::size_t N>
CLI::Validator one_of(const NamedValue<Value> (&choices)[N], const char* what) {
  // The lambda holds the array by reference, so the array must outlive the app that owns the
  // validator. The empty description matters too: CLI11 appends a validator's description to the
  // option's type name, which would show up in --help and in the completions' value names.
  return CLI::Validator(
      [&choices](const std::string& text) {
        if (named_value(choices, text)) return std::string();
        std::string names;
        for (const NamedValue<Value>& choice : choices) {
          if (!names.empty()) names += ", ";
          names += choice.name;
        }
        return fmt::format("invalid value '{}': expected one of {}", text, names);
      },
      "", what);
}

// The values the options write into while the command line is parsed, and the options whose
// presence matters.
struct Bound {
  // Options that carry a default, such as --config and --quic-url, and the flags write straight
  // into this. The others land in the strings below first, so that parse_args can leave their Args
  // fields alone when the option was not given.
  Args args;
  std::string rabbitmq_url, websocket_url, api_key, tier, watch;
  std::size_t lines = 0;
  // The speed starts as text that parses, because parse_args converts it whether or not --speed
  // was given.
  std::string journal, replay, speed = "1";
  std::string notify, color, columns, since;
  // The app owns the options these point to. define_options sets every one of them, and parse_args
  // dereferences them without a null test, so a new pointer here needs its assignment there.
  CLI::Option* rabbitmq_opt = nullptr;
  CLI::Option* websocket_opt = nullptr;
  CLI::Option* api_key_opt = nullptr;
  CLI::Option* tier_opt = nullptr;
  CLI::Option* lines_opt = nullptr;
  CLI::Option* watch_opt = nullptr;
  CLI::Option* journal_opt = nullptr;
  CLI::Option* replay_opt = nullptr;
  CLI::Option* notify_opt = nullptr;
  CLI::Option* color_opt = nullptr;
  CLI::Option* columns_opt = nullptr;
  CLI::Option* since_opt = nullptr;
};

// Every option of the command line, bound to `b`: the one definition that parsing, --help and
// the shell completions all read.
void define_options(CLI::App& app, Bound& b) {
  app.set_version_flag("-V,--version", fmt::format("orvane {}", VERSION_TEXT));
  app.failure_message(CLI::FailureMessage::help);
  Args& args = b.args;
  // Must come before --quic-url is added: capture_default_str copies the variable's value at that
  // moment into the help text.
  args.quic_url = default_quic_url();

  // CLI11 consults an envname only when the option is missing from the command line, and a value
  // found there counts as given. RABBITMQ_URL in the environment therefore makes
  // rabbitmq_opt->count() positive just as the option would.
  app.add_option("-c,--config", args.config, "Path to configuration file")
      ->envname("TESSALINE_CONFIG")
      ->type_name("CONFIG")
      ->capture_default_str();
  b.rabbitmq_opt =
      app.add_option("--rabbitmq-url", b.rabbitmq_url, "RabbitMQ URL (overrides config file)")
          ->envname("RABBITMQ_URL")
          ->type_name("RABBITMQ_URL");
  b.websocket_opt =
      app.add_option("--websocket-url", b.websocket_url,
                     fmt::format("WebSocket URL (overrides RabbitMQ connection) e.g., "
                                 "wss://{}/api/ws/alerts",
                                 ORVANE_ALERT_HOST))
          ->envname("WEBSOCKET_URL")
          ->type_name("WEBSOCKET_URL");
  b.api_key_opt = app.add_option("--api-key", b.api_key, "API key for authentication")
                      ->envname("API_KEY")
                      ->type_name("API_KEY");
  app.add_option("--protocol", args.protocol, "Transport protocol: ws (default) or quic")
      ->envname("PROTOCOL")
      ->type_name("PROTOCOL")
      ->capture_default_str();
  app.add_option("--quic-url", args.quic_url, "QUIC URL (used when --protocol quic)")
      ->envname("QUIC_URL")
      ->type_name("QUIC_URL")
      ->capture_default_str();
  b.tier_opt = app.add_option("-t,--tier", b.tier, "Minimum quality tier to display (A, B, or C)")
                   ->type_name("TIER");
  b.lines_opt = app.add_option("-n,--lines", b.lines, "Number of alert lines to display")
                    ->type_name("LINES")
                    ->check(CLI::Validator(check_unsigned_decimal, "", "unsigned"));
  // Without disable_flag_override CLI11 would also accept "--standard=false".
  app.add_flag("--standard", args.standard,
               "Use standard display mode (2 lines per alert with company info)")
      ->disable_flag_override();

  b.watch_opt =
      app.add_option("--watch", b.watch,
                     "Watchlist: comma-separated symbols to mark (replaces the config file's)")
          ->type_name("SYMBOLS");
  b.journal_opt =
      app.add_option("--journal", b.journal,
                     "Journal every alert and news update received to this file (%Y, %m and %d "
                     "make one file per day; replaces the config file's journal path)")
          ->type_name("PATH");
  b.replay_opt =
      app.add_option("--replay", b.replay, "Replay a journal through the table instead of any feed")
          ->type_name("PATH");
  app.add_option("--speed", b.speed, "Replay speed: a factor above 0, or max")
      ->type_name("FACTOR")
      ->capture_default_str()
      ->check(CLI::Validator(
          [](const std::string& text) {
            auto parsed = parse_replay_speed(text);
            return parsed ? std::string() : std::string(parsed.error().message());
          },
          "", "speed"));
  b.notify_opt =
      app.add_option("--notify", b.notify,
                     "Desktop notifications for tier A and watchlist alerts: off, auto (the kind "
                     "the terminal shows), osc9, osc777 or osc99 (replaces the config file's)")
          ->type_name("MODE")
          ->check(one_of(NOTIFY_MODES, "notify"));
  b.color_opt =
      app.add_option("--color", b.color,
                     "Colours in the table: auto (none when NO_COLOR is set), always or never "
                     "(replaces the config file's)")
          ->type_name("WHEN")
          ->check(one_of(COLOR_WHENS, "color"));
  b.columns_opt =
      app.add_option("--columns", b.columns,
                     fmt::format("The table's columns in order, comma-separated, from: {} "
                                 "(replaces the config file's)",
                                 table_column_names()))
          ->type_name("COLUMNS")
          ->check(CLI::Validator(
              [](const std::string& text) {
                auto parsed = parse_table_columns(display::split_symbols(text));
                return parsed
                           ? std::string()
                           : fmt::format("invalid value '{}': {}", text, parsed.error().message());
              },
              "", "columns"));
  b.since_opt =
      app.add_option("--since", b.since,
                     "Restore the journal's alerts received since WHEN: a local time of day "
                     "(09:30), a duration (45m, 2h) or today (the default)")
          ->type_name("WHEN")
          ->check(CLI::Validator(
              [](const std::string& text) {
                auto parsed = parse_since(text);
                return parsed ? std::string() : std::string(parsed.error().message());
              },
              "", "since"));
  app.add_flag("--no-restore", args.no_restore,
               "Start with an empty table instead of the journal's alerts (replaces the config "
               "file's journal.restore)")
      ->disable_flag_override();
  app.footer(KEYS_HELP);
}

template <class Value, std::size_t N>
std::vector<std::string> names_of(const NamedValue<Value> (&choices)[N]) {
  std::vector<std::string> names;
  for (const NamedValue<Value>& choice : choices) names.emplace_back(choice.name);
  return names;
}

// What the completions offer for an option's value, by its long name.
void describe_value(CommandLineOption& option, std::string_view name) {
  // The names carry their dashes, as command_line_options builds them. The lists below are
  // suggestions and restrict nothing: --speed also takes a factor such as 2, and --since other
  // times and durations. An option not named here, such as --api-key, gets no suggestions.
  if (name == "--config" || name == "--journal" || name == "--replay") {
    option.path = true;
  } else if (name == "--protocol") {
    option.values = {"ws", "quic"};
  } else if (name == "--tier") {
    option.values = {"A", "B", "C"};
  } else if (name == "--speed") {
    option.values = {"max"};
  } else if (name == "--since") {
    option.values = {"today", "30m", "1h", "2h", "09:30"};
  } else if (name == "--notify") {
    option.values = names_of(NOTIFY_MODES);
  } else if (name == "--color") {
    option.values = names_of(COLOR_WHENS);
  } else if (name == "--columns") {
    option.values = names_of(TABLE_COLUMNS);
    option.comma_separated = true;
  }
}

}  // namespace

std::vector<CommandLineOption> command_line_options() {
  CLI::App app(DESCRIPTION, "orvane");
  Bound b;
  define_options(app, b);
  std::vector<CommandLineOption> options;
  // No parse happens, so neither argv nor the environment plays a part. The list includes the help
  // flag that CLI::App adds by itself and the version flag.
  for (const CLI::Option* defined : app.get_options()) {
    CommandLineOption option;
    for (const std::string& name : defined->get_snames()) option.flags.push_back("-" + name);
    for (const std::string& name : defined->get_lnames()) option.flags.push_back("--" + name);
    // A type size of zero marks a plain flag, which takes no value and so gets no value name.
    if (defined->get_type_size() != 0) option.value_name = defined->get_type_name();
    option.description = defined->get_description();
    // Long names are pushed after short ones, so the last flag is a long one: -c,--config gives
    // "-c", "--config". The test keeps a short name, or back() on an empty list, from getting
    // through.
    if (!defined->get_lnames().empty()) describe_value(option, option.flags.back());
    options.push_back(std::move(option));
  }
  return options;
}

ParsedArgs parse_args(int argc, const char* const* argv) {
  CLI::App app(DESCRIPTION, "orvane");
  Bound b;
  define_options(app, b);
  Args& args = b.args;

  try {
    std::vector<std::string> words = words_for_parser(argc, argv);
    app.parse(words);
  } catch (const CLI::ParseError& error) {
    // exit() prints the help, the version or the error. --help and --version also arrive here as
    // exceptions, with status 0, so missing args mean there is nothing to run, not necessarily a
    // failure.
    const int status = app.exit(error);
    return ParsedArgs{std::nullopt, status == 0 ? 0 : USAGE_ERROR_STATUS};
  }

  // Presence is decided by count(), not by the text: "--watch=" stores an empty string, while
  // leaving the option out keeps the field as Args initialises it.
  if (b.rabbitmq_opt->count() > 0) args.rabbitmq_url = b.rabbitmq_url;
  if (b.websocket_opt->count() > 0) args.websocket_url = b.websocket_url;
  if (b.api_key_opt->count() > 0) args.api_key = b.api_key;
  if (b.tier_opt->count() > 0) args.tier = b.tier;
  if (b.lines_opt->count() > 0) args.lines = b.lines;
  if (b.watch_opt->count() > 0) args.watch = b.watch;
  if (b.journal_opt->count() > 0) args.journal = b.journal;
  if (b.replay_opt->count() > 0) args.replay = b.replay;
  // value() relies on the validator having run the same parser on the same text. Validators do not
  // see the default, so the "1" in Bound must itself be a valid speed.
  args.speed = parse_replay_speed(b.speed).value();
  // The validators let only known names through.
  if (b.notify_opt->count() > 0) args.notify = named_value(NOTIFY_MODES, b.notify);
  if (b.color_opt->count() > 0) args.color = named_value(COLOR_WHENS, b.color);
  if (b.since_opt->count() > 0) args.since = parse_since(b.since).value();
  // The text has to be split here exactly as in the --columns validator, or value() could meet a
  // list that was never checked.
  if (b.columns_opt->count() > 0)
    args.columns = parse_table_columns(display::split_symbols(b.columns)).value();
  return ParsedArgs{std::move(args), 0};
}

}  // namespace orvane
