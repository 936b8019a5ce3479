/*
 * Turns TOML configuration text into a filled `Config`, or into one error that says what was
 * refused. `Config::load` reads the file, checks its encoding and passes the text to
 * `Config::parse`, which builds the TOML document and gives it to `from_document`. There a
 * `Config` starts with its default values, and one read function per table overwrites the fields
 * whose keys are present, through a `TableReader` on that table. Failures travel as `Result`
 * values and the first one ends the work, so a caller never receives a half-filled configuration.
 */
#include "config/config.hpp"

#include "util/outside_text.hpp"
#include "util/read_file.hpp"

#include <fmt/format.h>
#include <simdjson.h>
#include <toml++/toml.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>

namespace orvane {

// The names returned must stay the ones in `DISPLAY_MODES`, so that a mode written out by name can
// be read back. Any value other than `compact` gives "standard".
std::string_view display_mode_name(DisplayMode mode) {
  return mode == DisplayMode::compact ? "compact" : "standard";
}

namespace {

constexpr NamedValue<DisplayMode> DISPLAY_MODES[] = {{"compact", DisplayMode::compact},
                                                     {"standard", DisplayMode::standard}};

// Type, range and value errors found after parsing use this prefix too, so they read like syntax
// errors. Only the start of the region is printed.
std::string located(const toml::source_region& where, std::string_view problem) {
  return fmt::format("TOML parse error at line {}, column {}: {}", where.begin.line,
                     where.begin.column, problem);
}

// Each name carries its article because it ends a sentence such as "expected a boolean, found an
// integer".
std::string_view type_name(toml::node_type type) {
  switch (type) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a float";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

// Reads the keys of one table strictly: a present key must have exactly the expected type and
// range; an absent key leaves the destination untouched, so it keeps its default.
class TableReader {
 public:
  // `table` may be null, which stands for an absent optional table: every lookup then finds
  // nothing and all defaults stay. The reader owns neither the table nor the name, so both must
  // outlive it.
  TableReader(const toml::table* table, std::string_view name) : table_(table), name_(name) {}

  Result<void> text(std::string_view key, std::string& out) const {
    // The detour through an optional tells an absent key from one set to empty text: the first
    // leaves `out` alone, the second overwrites it.
    std::optional<std::string> value;
    if (auto status = optional_text(key, value); !status) return status;
    if (value) out = std::move(*value);
    return {};
  }

  Result<void> optional_text(std::string_view key, std::optional<std::string>& out) const {
    const toml::node* node = find(key);
    if (!node) return {};
    const auto* value = node->as_string();
    if (!value) return wrong_type(key, *node, "a string");
    out = value->get();
    return {};
  }

  Result<void> boolean(std::string_view key, bool& out) const {
    const toml::node* node = find(key);
    if (!node) return {};
    const auto* value = node->as_boolean();
    if (!value) return wrong_type(key, *node, "a boolean");
    out = value->get();
    return {};
  }

  template <class Unsigned>
  Result<void> unsigned_integer(std::string_view key, Unsigned& out) const {
    const toml::node* node = find(key);
    if (!node) return {};
    const auto* value = node->as_integer();
    if (!value) return wrong_type(key, *node, "an unsigned integer");
    const std::int64_t number = value->get();
    constexpr auto max = std::numeric_limits<Unsigned>::max();
    // The sign has to be tested before the cast: -1 would become 18446744073709551615, which is
    // not above the maximum of a 64-bit field and would pass. For a 16-bit field the maximum is
    // 65535, so 65535 is stored and 65536 refused.
    if (number < 0 || static_cast<std::uint64_t>(number) > max) {
      return Error::msg(located(
          node->source(), fmt::format("invalid value {} for `{}`, expected an integer from 0 to {}",
                                      number, path(key), max)));
    }
    out = static_cast<Unsigned>(number);
    return {};
  }

  // A text, or an array of texts joined with commas: a list of URIs, in order.
  Result<void> text_or_list(std::string_view key, std::string& out) const {
    const toml::node* node = find(key);
    // A plain string is taken as written, commas included, so a cluster can also be given as one
    // comma-separated text. An absent key takes this path too and changes nothing.
    if (!node || node->is_string()) return text(key, out);
    const auto* array = node->as_array();
    if (!array) return wrong_type(key, *node, "a string or an array of strings");
    if (array->empty()) {
      return Error::msg(
          located(node->source(), fmt::format("`{}` is an empty list of URIs", path(key))));
    }
    std::string joined;
    for (const toml::node& element : *array) {
      const auto* value = element.as_string();
      if (!value) return wrong_type(key, element, "a string in the list");
      // Joined, a comma would split the URI in two.
      if (value->get().find(',') != std::string::npos) {
        return Error::msg(located(
            element.source(), fmt::format("a URI in `{}` holds a comma: write it %2C", path(key))));
      }
      if (!joined.empty()) joined += ',';
      joined += value->get();
    }
    out = std::move(joined);
    return {};
  }

  // An array of texts; absent, `out` keeps what it held.
  Result<void> text_list(std::string_view key, std::vector<std::string>& out) const {
    const toml::node* node = find(key);
    if (!node) return {};
    const auto* array = node->as_array();
    if (!array) return wrong_type(key, *node, "an array of strings");
    // The finished list replaces what `out` held instead of adding to it. An empty array is
    // accepted here and gives an empty list; a caller that needs at least one entry must check for
    // that itself.
    std::vector<std::string> texts;
    for (const toml::node& element : *array) {
      const auto* value = element.as_string();
      if (!value) return wrong_type(key, element, "a string in the list");
      texts.push_back(value->get());
    }
    out = std::move(texts);
    return {};
  }

  // A text naming one of `choices`.
  template <class Value, std::size_t N>
  Result<void> choice(std::string_view key, const NamedValue<Value> (&choices)[N],
                      Value& out) const {
    std::optional<std::string> name;
    // An absent key leaves `status` a success, so this one return serves both a wrong type and a
    // key that is not there.
    if (auto status = optional_text(key, name); !status || !name) return status;
    // The match is exact, so case counts: "Classic" does not name `classic`.
    if (const auto value = named_value(choices, *name)) {
      out = *value;
      return {};
    }
    std::string expected;
    for (std::size_t i = 0; i < N; ++i) {
      // The last name is joined with "or" and the earlier ones with commas: three choices give
      // "`auto`, `always` or `never`", two give "`classic` or `quorum`".
      if (i > 0) expected += i + 1 == N ? " or " : ", ";
      fmt::format_to(std::back_inserter(expected), "`{}`", choices[i].name);
    }
    // `find` cannot return null here, because `name` was filled from that same node.
    return Error::msg(located(find(key)->source(),
                              fmt::format("unknown variant `{}`, expected {}", *name, expected)));
  }

  // Null means that either the table or the key is absent. The read functions also call this to
  // get the position of a value that has the right type but fails a check of their own.
  const toml::node* find(std::string_view key) const { return table_ ? table_->get(key) : nullptr; }
  std::string path(std::string_view key) const { return fmt::format("{}.{}", name_, key); }

 private:
  // `node` is the value at fault, which for a list is the element and not the array, so the
  // position points into the list while the message names the key.
  Error wrong_type(std::string_view key, const toml::node& node, std::string_view expected) const {
    return Error::msg(
        located(node.source(), fmt::format("invalid type for `{}`: expected {}, found {}",
                                           path(key), expected, type_name(node.type()))));
  }

  const toml::table* table_;
  std::string_view name_;
};

// Finds a top-level table. A missing required table is the reader's "missing field" error.
Result<const toml::table*> find_table(const toml::table& root, std::string_view name,
                                      bool required) {
  const toml::node* node = root.get(name);
  if (!node) {
    // There is no node to take a position from, so this message has no line or column.
    if (required) return Error::msg(fmt::format("missing field `{}`", name));
    // Absence of an optional table is a success holding null, which `TableReader` accepts as a
    // table without keys.
    return static_cast<const toml::table*>(nullptr);
  }
  // An array of tables is refused as well: `[[agent]]` is reported as "found an array".
  const toml::table* table = node->as_table();
  if (!table) {
    return Error::msg(
        located(node->source(), fmt::format("invalid type for `{}`: expected a table, found {}",
                                            name, type_name(node->type()))));
  }
  return table;
}

// As in the other read functions, keys are asked for by name, so a key that nobody asks for, such
// as a misspelt one, passes without an error.
Result<void> read_agent(const toml::table* table, AgentConfig& agent) {
  const TableReader keys(table, "agent");
  if (auto s = keys.text("id", agent.id); !s) return s;
  return keys.text("log_level", agent.log_level);
}

// Only the types are checked here; the texts are stored as written.
Result<void> read_connection(const toml::table* table, ConnectionConfig& connection) {
  const TableReader keys(table, "connection");
  if (auto s = keys.optional_text("websocket_url", connection.websocket_url); !s) return s;
  if (auto s = keys.optional_text("quic_url", connection.quic_url); !s) return s;
  if (auto s = keys.optional_text("protocol", connection.protocol); !s) return s;
  return keys.optional_text("api_key", connection.api_key);
}

Result<void> read_journal(const toml::table* table, JournalConfig& journal) {
  const TableReader keys(table, "journal");
  if (auto s = keys.optional_text("path", journal.path); !s) return s;
  return keys.boolean("restore", journal.restore);
}

// A stream's x-max-age as RabbitMQ reads it: digits, then one unit letter.
bool valid_max_age(std::string_view text) {
  // At least two characters leave room for a digit and a unit, and make `back()` valid below. At
  // most ten allow up to nine digits.
  if (text.size() < 2 || text.size() > 10) return false;
  // Case matters, since `M` and `m` are different units. "1D" passes, while "1d" fails here and
  // "1.5D" fails on the dot in the digit check.
  if (std::string_view("YMDhms").find(text.back()) == std::string_view::npos) return false;
  return std::all_of(text.begin(), text.end() - 1,
                     [](char c) { return c >= '0' && c <= '9'; });
}

Result<void> read_rabbitmq(const toml::table* table, RabbitMQConfig& rabbitmq) {
  const TableReader keys(table, "rabbitmq");
  if (auto s = keys.text_or_list("url", rabbitmq.url); !s) return s;
  if (auto s = keys.text("alerts_exchange", rabbitmq.alerts_exchange); !s) return s;
  if (auto s = keys.choice("queue_type", QUEUE_TYPES, rabbitmq.queue_type); !s) return s;
  if (auto s = keys.optional_text("history_stream", rabbitmq.history_stream); !s) return s;
  // The optional has no default value, so an empty text can only come from the file and `find` has
  // a node to point at.
  if (rabbitmq.history_stream && rabbitmq.history_stream->empty()) {
    return Error::msg(located(keys.find("history_stream")->source(),
                              "invalid value for `rabbitmq.history_stream`, expected a stream name"));
  }
  if (auto s = keys.text("history_max_age", rabbitmq.history_max_age); !s) return s;
  // This also runs on the default when the key is absent. The default in `RabbitMQConfig` must
  // therefore stay valid, or `find` below would return null and be dereferenced.
  if (!valid_max_age(rabbitmq.history_max_age)) {
    return Error::msg(located(keys.find("history_max_age")->source(),
                              fmt::format("invalid value `{}` for `rabbitmq.history_max_age`, "
                                          "expected a number and a unit of Y, M, D, h, m or s "
                                          "(for example 1D)",
                                          outside_text::printable(rabbitmq.history_max_age))));
  }
  return keys.unsigned_integer("prefetch_count", rabbitmq.prefetch_count);
}

// The column names of `display.columns`; a refusal points at the first name refused, or at the
// list when it is empty.
Result<void> read_columns(const TableReader& keys, DisplayConfig& display) {
  std::vector<std::string> names;
  if (auto s = keys.text_list("columns", names); !s) return s;
  const toml::node* node = keys.find("columns");
  // `names` is empty both for an absent key and for an empty list. Only the second is an error, so
  // the node decides; an absent key leaves `display.columns` as it was.
  if (node == nullptr) return {};
  auto columns = parse_table_columns(names);
  if (columns) {
    display.columns = std::move(*columns);
    return {};
  }
  // Starts at the whole array, which is what an empty list reports, since the loop then never
  // runs.
  const toml::source_region* where = &node->source();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Parses ever longer prefixes, because a duplicate is wrong only in view of the names before
    // it. With time, price, time, the prefixes of one and two names pass and the third fails, so
    // the error points at the second "time". `names` holds one entry per array element in order,
    // so the index fits both.
    if (!parse_table_columns({names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i) + 1})) {
      where = &(*node->as_array())[i].source();
      break;
    }
  }
  return Error::msg(located(
      *where, fmt::format("invalid value for `display.columns`: {}", columns.error().message())));
}

Result<void> read_display(const toml::table* table, DisplayConfig& display) {
  const TableReader keys(table, "display");
  if (auto s = keys.unsigned_integer("max_alerts", display.max_alerts); !s) return s;
  if (auto s = keys.text("min_tier", display.min_tier); !s) return s;
  if (auto s = keys.boolean("audio_alerts", display.audio_alerts); !s) return s;
  if (auto s = keys.unsigned_integer("update_interval_ms", display.update_interval_ms); !s)
    return s;
  // The redraw timer needs a period of at least one millisecond.
  if (display.update_interval_ms == 0) {
    return Error::msg(
        located(keys.find("update_interval_ms")->source(),
                "invalid value 0 for `display.update_interval_ms`, expected at least 1 "
                "millisecond"));
  }
  if (auto s = keys.unsigned_integer("display_lines", display.display_lines); !s) return s;
  if (auto s = keys.choice("display_mode", DISPLAY_MODES, display.display_mode); !s) return s;
  if (auto s = keys.text_list("watchlist", display.watchlist); !s) return s;
  if (auto s = keys.choice("notify", NOTIFY_MODES, display.notify); !s) return s;
  if (auto s = keys.choice("color", COLOR_WHENS, display.color); !s) return s;
  if (auto s = keys.choice("copy", COPY_MODES, display.copy); !s) return s;
  if (auto s = keys.text_list("copy_command", display.copy_command); !s) return s;
  if (auto s = keys.text("symbol_url", display.symbol_url); !s) return s;
  if (auto s = read_columns(keys, display); !s) return s;
  // The link goes to the terminal inside an escape sequence that a control character would end.
  if (outside_text::has_control(display.symbol_url)) {
    return Error::msg(located(keys.find("symbol_url")->source(),
                              "invalid value for `display.symbol_url`, expected a URL without "
                              "control characters"));
  }
  return keys.boolean("always_on_top", display.always_on_top);
}

// The order of steps decides which of several mistakes is reported. `agent`, `connection`,
// `rabbitmq` and `display` are all looked up before any key is read, so a missing `display` is
// reported ahead of a bad value in `agent`. Both required tables may be empty.
Result<Config> from_document(const toml::table& root) {
  Config config;
  auto agent = find_table(root, "agent", true);
  if (!agent) return agent.error();
  auto connection = find_table(root, "connection", false);
  if (!connection) return connection.error();
  auto rabbitmq = find_table(root, "rabbitmq", false);
  if (!rabbitmq) return rabbitmq.error();
  auto display = find_table(root, "display", true);
  if (!display) return display.error();

  if (auto s = read_agent(*agent, config.agent); !s) return s.error();
  if (auto s = read_connection(*connection, config.connection); !s) return s.error();
  if (auto s = read_rabbitmq(*rabbitmq, config.rabbitmq); !s) return s.error();
  if (auto s = read_display(*display, config.display); !s) return s.error();
  // Looked up only after the other tables are read, so their errors come before a `journal` of the
  // wrong type.
  auto journal = find_table(root, "journal", false);
  if (!journal) return journal.error();
  if (auto s = read_journal(*journal, config.journal); !s) return s.error();
  return config;
}

}  // namespace

std::string table_column_names() {
  std::string names;
  for (const NamedValue<TableColumn>& column : TABLE_COLUMNS) {
    if (!names.empty()) names += ", ";
    names += column.name;
  }
  return names;
}

// The messages carry no position, because this function sees only names; `read_columns` adds the
// place in the file.
Result<std::vector<TableColumn>> parse_table_columns(const std::vector<std::string>& names) {
  if (names.empty()) {
    return Error::msg(fmt::format("expected at least one column of {}", table_column_names()));
  }
  std::vector<TableColumn> columns;
  for (const std::string& name : names) {
    const std::optional<TableColumn> column = named_value(TABLE_COLUMNS, name);
    if (!column) {
      return Error::msg(fmt::format("unknown column `{}`, expected one of {}",
                                    outside_text::printable(name), table_column_names()));
    }
    // Compares columns rather than texts. The name matched a known column by now, so the message
    // can quote it as it is.
    if (std::find(columns.begin(), columns.end(), *column) != columns.end()) {
      return Error::msg(fmt::format("column `{}` is listed twice", name));
    }
    columns.push_back(*column);
  }
  return columns;
}

Result<Config> Config::parse(std::string_view text, std::string_view source_path) {
  toml::table root;
  // The TOML library reports syntax errors by throwing; they are turned into a `Result` here, so
  // callers need not catch `toml::parse_error`.
  try {
    root = toml::parse(text, source_path);
  } catch (const toml::parse_error& error) {
    return Error::msg(located(error.source(), error.description()));
  }
  return from_document(root);
}

Result<Config> Config::load(const std::string& path) {
  auto text = read_file(path);
  if (!text) return std::move(text).error().context(fmt::format("Failed to read config: {}", path));
  // Checked before parsing, so that badly encoded bytes are reported as a failure to read and not
  // as a TOML problem at some line.
  if (!simdjson::validate_utf8(text->data(), text->size())) {
    return Error::msg("stream did not contain valid UTF-8")
        .context(fmt::format("Failed to read config: {}", path));
  }
  // `parse` names no file in its own errors, so the path is added below as context.
  auto config = parse(*text, path);
  if (!config) {
    return std::move(config).error().context(fmt::format("Failed to parse config: {}", path));
  }
  return config;
}

}  // namespace orvane
