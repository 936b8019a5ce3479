#pragma once

#include "rabbitmq/queue_type.hpp"
#include "util/error.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Lines per drawn alert is 1 << mode, so the values matter.
enum class DisplayMode : std::uint8_t { compact = 0, standard = 1 };

std::string_view display_mode_name(DisplayMode mode);

// Desktop notifications by terminal escape sequence: none, the kind the terminal is known to
// show, or one kind whatever the terminal.
enum class NotifyMode : std::uint8_t { off, automatic, osc9, osc777, osc99 };

// When the display writes colours; `automatic` leaves them out when NO_COLOR is set.
enum class ColorWhen : std::uint8_t { automatic, always, never };

// How the copy key hands a symbol to the clipboard: OSC 52 through the terminal, or not at all
// (a copy command, when one is set, takes the place of either).
enum class CopyMode : std::uint8_t { osc52, off };

// The kind of queue the RabbitMQ feed declares: classic (on one node) or quorum (replicated), the
// messaging library's own.
using tessaline_common::QueueType;

// The columns the table can draw: today's, in the order it draws them, then those of fields it
// showed nowhere (recommendation, confidence, win rate, short interest, market cap, move from
// close).
enum class TableColumn : std::uint8_t {
  time,
  type,
  symbol,
  price,
  move,
  volume,
  country,
  float_shares,
  reverse_split,
  tier,
  bar_time,
  news,
  recommendation,
  confidence,
  win_rate,
  short_interest,
  market_cap,
  move_from_close,
};

template <class Value>
struct NamedValue {
  std::string_view name;
  Value value;
};

// The value `name` stands for among `choices`; none when it names none of them.
template <class Value, std::size_t N>
constexpr std::optional<Value> named_value(const NamedValue<Value> (&choices)[N],
                                           std::string_view name) {
  for (const NamedValue<Value>& choice : choices) {
    if (choice.name == name) return choice.value;
  }
  return std::nullopt;
}

// The names the configuration file and the command line give these settings.
inline constexpr NamedValue<NotifyMode> NOTIFY_MODES[] = {{"off", NotifyMode::off},
                                                          {"auto", NotifyMode::automatic},
                                                          {"osc9", NotifyMode::osc9},
                                                          {"osc777", NotifyMode::osc777},
                                                          {"osc99", NotifyMode::osc99}};
inline constexpr NamedValue<QueueType> QUEUE_TYPES[] = {{"classic", QueueType::classic},
                                                        {"quorum", QueueType::quorum}};
inline constexpr NamedValue<CopyMode> COPY_MODES[] = {{"osc52", CopyMode::osc52},
                                                      {"off", CopyMode::off}};
inline constexpr NamedValue<ColorWhen> COLOR_WHENS[] = {
    {"auto", ColorWhen::automatic}, {"always", ColorWhen::always}, {"never", ColorWhen::never}};
inline constexpr NamedValue<TableColumn> TABLE_COLUMNS[] = {
    {"time", TableColumn::time},          {"type", TableColumn::type},
    {"symbol", TableColumn::symbol},      {"price", TableColumn::price},
    {"move", TableColumn::move},          {"volume", TableColumn::volume},
    {"country", TableColumn::country},    {"float", TableColumn::float_shares},
    {"rs", TableColumn::reverse_split},   {"tier", TableColumn::tier},
    {"bartime", TableColumn::bar_time},   {"news", TableColumn::news},
    {"rec", TableColumn::recommendation}, {"conf", TableColumn::confidence},
    {"win", TableColumn::win_rate},       {"short", TableColumn::short_interest},
    {"mcap", TableColumn::market_cap},    {"close", TableColumn::move_from_close},
};

// "time, type, symbol, ..." : every column's name, for the messages that refuse one.
std::string table_column_names();

// The columns of a list of names, in its order; an unknown name ("unknown column `x`, expected
// one of time, type, ...") or one named twice ("column `x` is listed twice") is refused, and so
// is an empty list.
Result<std::vector<TableColumn>> parse_table_columns(const std::vector<std::string>& names);

struct AgentConfig {
  std::string id = "orvane-1";
  std::string log_level = "info";

  bool operator==(const AgentConfig&) const = default;
};

// Every key is optional; a key present with empty text counts as set.
struct ConnectionConfig {
  std::optional<std::string> websocket_url;
  std::optional<std::string> quic_url;
  std::optional<std::string> protocol;
  std::optional<std::string> api_key;

  bool operator==(const ConnectionConfig&) const = default;
};

struct RabbitMQConfig {
  std::string url;  // one AMQP URI, or the nodes of a cluster separated by commas
  std::string alerts_exchange = "tessaline.alerts.evaluated";
  std::uint16_t prefetch_count = 10;
  QueueType queue_type = QueueType::classic;
  // A stream every terminal reads instead of a queue of its own: its history at start, then live.
  // None: a queue of the terminal's own, as always.
  std::optional<std::string> history_stream;
  std::string history_max_age = "1D";  // how long the stream keeps what it holds, when declared

  bool operator==(const RabbitMQConfig&) const = default;
};

struct DisplayConfig {
  std::uint64_t max_alerts = 1000;
  std::string min_tier = "C";
  bool audio_alerts = true;
  std::uint64_t update_interval_ms = 500;
  std::uint64_t display_lines = 3;
  DisplayMode display_mode = DisplayMode::standard;
  bool always_on_top = false;
  // Symbols the trader follows: their rows are marked, and the table can show only them.
  std::vector<std::string> watchlist;
  NotifyMode notify = NotifyMode::off;
  ColorWhen color = ColorWhen::automatic;
  CopyMode copy = CopyMode::osc52;
  // A program and its arguments (run without a shell) that takes a copied symbol on its standard
  // input instead of the terminal; empty: none.
  std::vector<std::string> copy_command;
  // The table's columns in the order drawn; empty: today's columns.
  std::vector<TableColumn> columns;
  // A link for the symbol on an alert's card, "{symbol}" standing for it; empty: no link.
  std::string symbol_url;

  bool operator==(const DisplayConfig&) const = default;
};

struct JournalConfig {
  std::optional<std::string> path;  // may hold %Y, %m and %d: a file per local day
  // At start, the table takes the alerts of today's file (or of --since on) before the feed.
  bool restore = true;

  bool operator==(const JournalConfig&) const = default;
};

struct Config {
  AgentConfig agent;
  ConnectionConfig connection;
  RabbitMQConfig rabbitmq;
  DisplayConfig display;
  JournalConfig journal;

  bool operator==(const Config&) const = default;

  // Reads and parses the file at `path`. Errors: "Failed to read config: {path}" over the
  // operating-system error, or "Failed to parse config: {path}" over the TOML problem.
  static Result<Config> load(const std::string& path);

  // Parses configuration text; the error is the TOML problem alone.
  static Result<Config> parse(std::string_view text, std::string_view source_path = {});
};

}  // namespace orvane
