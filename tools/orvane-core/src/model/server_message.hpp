#pragma once

#include "model/alert_row.hpp"
#include "model/time.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane {

struct NewsContextArticle {
  std::string provider;
  std::string article_id;
  std::string headline;
  UtcTime article_time;
  std::vector<std::string> matched_keywords;
  friend bool operator==(const NewsContextArticle&, const NewsContextArticle&) = default;
};

// Breaking-news context for one symbol.
struct NewsContext {
  std::string symbol;
  UtcTime timestamp;
  bool has_breaking_news = false;
  std::vector<NewsContextArticle> articles;
  std::uint32_t lookback_minutes = 0;
  std::vector<std::string> keywords;
  std::optional<float> news_sentiment;
  friend bool operator==(const NewsContext&, const NewsContext&) = default;
};

struct StatusMessage {
  bool connected = false;
  friend bool operator==(const StatusMessage&, const StatusMessage&) = default;
};

struct PingMessage {
  friend bool operator==(const PingMessage&, const PingMessage&) = default;
};

// One message of the WebSocket and QUIC feeds, adjacently tagged by "type" and "data".
// Alternatives in order: Alert, NewsContext, Status, Ping.
using ServerMessage = std::variant<AlertRow, NewsContext, StatusMessage, PingMessage>;

// A ServerMessage as a feed decodes it, with the same alternatives: the alert row behind a handle,
// decoded in place and handed on as it is.
using FeedMessage = std::variant<RowHandle, NewsContext, StatusMessage, PingMessage>;

}  // namespace orvane
