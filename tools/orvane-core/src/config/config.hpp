#pragma once

#include "util/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Lines per drawn alert is 1 << mode, so the values matter.
enum class DisplayMode : std::uint8_t { compact = 0, standard = 1 };

std::string_view display_mode_name(DisplayMode mode);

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

  bool operator==(const DisplayConfig&) const = default;
};

struct JournalConfig {
  std::optional<std::string> path;  // may hold %Y, %m and %d: a file per local day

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
