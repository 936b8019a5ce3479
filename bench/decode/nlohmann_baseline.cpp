/*
 * Parses JSON text into an nlohmann tree, then copies its fields one by one into the model's
 * records. Of the two entry points, one looks at a message's type and unwraps its data, while the
 * other reads an alert record straight from the top level. Both lean on small overloaded helpers,
 * where the type of the destination field decides whether a key is required or may be absent.
 * Errors leave as exceptions, so a caller gets a whole record or none.
 */
#include "nlohmann_baseline.hpp"

#include "model/rfc3339.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace orvane::bench {
namespace {

using nlohmann::json;

// get_ref borrows the string held in the tree instead of copying it, and throws when the value is
// not a string.
UtcTime utc_time(const json& j) {
  return parse_rfc3339(j.get_ref<const std::string&>()).value();
}

// For required fields: at throws when the key is missing, and get_to throws when the JSON type
// cannot be converted to T.
template <class T>
void get(const json& object, const char* key, T& out) {
  object.at(key).get_to(out);
}

// Overload resolution prefers this more specialized template for std::optional fields. A missing
// key and an explicit null both leave out untouched, so it ends up empty only if it was empty
// before.
template <class T>
void get(const json& object, const char* key, std::optional<T>& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return;
  out = it->get<T>();
}

void get_time(const json& object, const char* key, UtcTime& out) {
  out = utc_time(object.at(key));
}

void get_time(const json& object, const char* key, std::optional<UtcTime>& out) {
  const auto it = object.find(key);
  if (it != object.end() && !it->is_null()) out = utc_time(*it);
}

void get_local(const json& object, const char* key, LocalTime& out) {
  out = to_local_time(utc_time(object.at(key)));
}

void get_local(const json& object, const char* key, std::optional<LocalTime>& out) {
  const auto it = object.find(key);
  if (it != object.end() && !it->is_null()) out = to_local_time(utc_time(*it));
}

// Finds the name by a linear, case-sensitive scan and casts its index to Enum, so a table must
// list its names in the order of the enumerators, counted from 0. With ALERT_TYPES_NAMES,
// "lod_break" matches at i = 1 and yields static_cast<AlertType>(1). N is deduced from the array.
template <class Enum, std::size_t N>
Enum enum_of(const json& j, const std::string_view (&names)[N]) {
  const auto& name = j.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<Enum>(i);
  }
  throw std::runtime_error("unknown variant");
}

// Shared by the alert's own type and the type inside its details. Reordering it, or adding a name
// out of step with AlertType, would decode to the wrong enumerator without an error.
constexpr std::string_view ALERT_TYPES_NAMES[] = {
    "hod_break",       "lod_break", "volume_acceleration", "top_reversal",
    "bottom_reversal", "squeeze",   "micro_squeeze"};
constexpr std::string_view TIERS[] = {"A", "B", "C"};
constexpr std::string_view RECOMMENDATIONS[] = {"TAKE", "CAUTION", "PASS"};
// Position is the value here too: "afterhours" becomes the TradingSession with value 2.
constexpr std::string_view SESSIONS[] = {"premarket", "regular", "afterhours", "unknown"};

AlertRow alert_row(const json& d) {
  AlertRow r;
  get_local(d, "timestamp", r.timestamp);
  get_local(d, "bar_timestamp", r.bar_timestamp);
  get(d, "symbol", r.symbol);
  r.alert_type = enum_of<AlertType>(d.at("alert_type"), ALERT_TYPES_NAMES);
  get(d, "alert_type_code", r.alert_type_code);
  get(d, "alert_type_display", r.alert_type_display);
  get(d, "price", r.price);
  get(d, "move_amount", r.move_amount);
  get(d, "move_percent", r.move_percent);
  get(d, "volume", r.volume);
  get(d, "volume_display", r.volume_display);
  get(d, "volume_ratio", r.volume_ratio);
  r.tier = enum_of<QualityTier>(d.at("tier"), TIERS);
  get(d, "tier_display", r.tier_display);
  get(d, "details", r.details);
  get(d, "country", r.country);
  get(d, "float_display", r.float_display);
  get(d, "float_shares", r.float_shares);
  get(d, "short_percent", r.short_percent);
  get_time(d, "reverse_split_date", r.reverse_split_date);
  get(d, "market_cap_display", r.market_cap_display);
  get(d, "company_name", r.company_name);
  get(d, "sector", r.sector);
  get(d, "industry", r.industry);
  get(d, "data_source", r.data_source);
  r.recommendation = enum_of<TradeRecommendation>(d.at("recommendation"), RECOMMENDATIONS);
  get(d, "confidence_score", r.confidence_score);
  get(d, "historical_win_rate", r.historical_win_rate);
  get(d, "sample_size", r.sample_size);
  get(d, "reasoning", r.reasoning);
  // With contains checked first, a missing key leaves the field at its default whichever get
  // overload applies.
  if (d.contains("reversal_signals")) get(d, "reversal_signals", r.reversal_signals);
  if (d.contains("breaking_news_keywords")) {
    get(d, "breaking_news_keywords", r.breaking_news_keywords);
  }
  if (d.contains("has_breaking_news")) get(d, "has_breaking_news", r.has_breaking_news);
  get(d, "news_sentiment", r.news_sentiment);
  get(d, "latest_news_ts", r.latest_news_ts);
  get(d, "news_headline", r.news_headline);
  get(d, "subscription_type", r.subscription_type);
  get(d, "break_count", r.break_count);
  get(d, "acceleration_ratio", r.acceleration_ratio);
  get(d, "break_velocity", r.break_velocity);
  get(d, "move_from_close", r.move_from_close);
  return r;
}

// The kind comes from the type key inside the details object and is not compared with the alert's
// alert_type. A name outside the table throws in enum_of, a listed one other than hod_break at the
// default case.
AlertDetails details(const json& d) {
  const auto kind = enum_of<AlertType>(d.at("type"), ALERT_TYPES_NAMES);
  switch (kind) {
    case AlertType::hod_break: {
      HodBreakDetails h;
      get(d, "previous_hod", h.previous_hod);
      get(d, "percent_above_hod", h.percent_above_hod);
      get(d, "break_count", h.break_count);
      get_time(d, "bar_timestamp", h.bar_timestamp);
      get_time(d, "first_break_ts", h.first_break_ts);
      get(d, "acceleration_ratio", h.acceleration_ratio);
      return h;
    }
    default:
      // The benchmark's records are high-of-day breaks; the other kinds read alike.
      throw std::runtime_error("kind not covered by the baseline");
  }
}

}  // namespace

ServerMessage nlohmann_server_message(std::string_view text) {
  const json j = json::parse(text);
  // A reference into j, valid only while the tree lives unchanged.
  const auto& type = j.at("type").get_ref<const std::string&>();
  if (type == "Alert") return alert_row(j.at("data"));
  if (type == "Status") return StatusMessage{j.at("data").at("connected").get<bool>()};
  // Ping needs no data key, whereas Alert and Status throw without one.
  if (type == "Ping") return PingMessage{};
  throw std::runtime_error("message kind not covered by the baseline");
}

EvaluatedAlert nlohmann_evaluated_alert(std::string_view text) {
  const json d = json::parse(text);
  EvaluatedAlert e;
  get(d, "symbol", e.symbol);
  // Kept in UTC, while alert_row turns its timestamp into local time.
  get_time(d, "timestamp", e.timestamp);
  e.alert_type = enum_of<AlertType>(d.at("alert_type"), ALERT_TYPES_NAMES);
  get(d, "price", e.price);
  get(d, "volume", e.volume);
  get(d, "volume_ratio", e.volume_ratio);
  e.session = enum_of<TradingSession>(d.at("session"), SESSIONS);
  e.details = details(d.at("details"));
  get(d, "data_source", e.data_source);
  e.quality_tier = enum_of<QualityTier>(d.at("quality_tier"), TIERS);
  get(d, "company_name", e.company_name);
  get(d, "industry", e.industry);
  get(d, "sector", e.sector);
  get(d, "avg_volume", e.avg_volume);
  get(d, "gap_percent", e.gap_percent);
  get(d, "previous_close", e.previous_close);
  get(d, "session_open", e.session_open);
  get(d, "short_percent", e.short_percent);
  get(d, "market_cap", e.market_cap);
  get(d, "country", e.country);
  get(d, "float_shares", e.float_shares);
  get(d, "true_hod", e.true_hod);
  get(d, "watchlist_source", e.watchlist_source);
  get_time(d, "reverse_split_date", e.reverse_split_date);
  get(d, "is_etf", e.is_etf);
  get(d, "shortable_indicator", e.shortable_indicator);
  get(d, "shortable_shares", e.shortable_shares);
  get(d, "dollar_volume", e.dollar_volume);
  get(d, "has_breaking_news", e.has_breaking_news);
  get(d, "breaking_news_keywords", e.breaking_news_keywords);
  get(d, "news_sentiment", e.news_sentiment);
  get_time(d, "latest_news_ts", e.latest_news_ts);
  get(d, "news_headline", e.news_headline);
  get(d, "is_contract_news", e.is_contract_news);
  get(d, "subscription_type", e.subscription_type);
  e.recommendation = enum_of<TradeRecommendation>(d.at("recommendation"), RECOMMENDATIONS);
  get(d, "confidence_score", e.confidence_score);
  // An absent total_points leaves the record's default in place.
  if (d.contains("total_points")) get(d, "total_points", e.total_points);
  get(d, "historical_win_rate", e.historical_win_rate);
  get(d, "sample_size", e.sample_size);
  get(d, "reasoning", e.reasoning);
  get(d, "evaluation_latency_us", e.evaluation_latency_us);
  return e;
}

}  // namespace orvane::bench
