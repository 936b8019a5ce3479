// AlertGenerator::next_evaluated_alert: the body of an evaluated-alerts message, built from the
// same symbol states as the alert rows.
#include "generator/alert_generator.hpp"
#include "generator/catalog.hpp"
#include "generator/price_rounding.hpp"
#include "generator/trading_session.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

namespace orvane::sim {
namespace {

using Json = nlohmann::ordered_json;
using std::chrono::seconds;

// The body's keys in the record's declaration order (alert, enrichment, evaluation group); bodies
// are written in this order to read well.
constexpr std::string_view BODY_FIELDS[] = {
    "symbol",
    "timestamp",
    "alert_type",
    "price",
    "volume",
    "volume_ratio",
    "session",
    "details",
    "data_source",
    "quality_tier",
    "company_name",
    "industry",
    "sector",
    "avg_volume",
    "gap_percent",
    "previous_close",
    "session_open",
    "short_percent",
    "market_cap",
    "country",
    "float_shares",
    "true_hod",
    "watchlist_source",
    "reverse_split_date",
    "is_etf",
    "shortable_indicator",
    "shortable_shares",
    "dollar_volume",
    "has_breaking_news",
    "breaking_news_keywords",
    "news_sentiment",
    "latest_news_ts",
    "news_headline",
    "is_contract_news",
    "subscription_type",
    "recommendation",
    "confidence_score",
    "total_points",
    "historical_win_rate",
    "sample_size",
    "reasoning",
    "evaluation_latency_us",
};

// Rebuilds the body by walking BODY_FIELDS and moving over each value that is present, since
// ordered_json keeps keys in the order they were inserted. Absent optional keys are skipped rather
// than written as null. A key that is not in BODY_FIELDS is silently dropped, so a new body field
// must be added to that list too. The values are moved out, which leaves the argument unfit for
// further reading.
Json in_body_order(Json&& body) {
  Json ordered;
  for (const std::string_view field : BODY_FIELDS) {
    if (const auto found = body.find(field); found != body.end()) {
      ordered[std::string(field)] = std::move(*found);
    }
  }
  return ordered;
}

// The score total leans on the tier as the verdict does.
constexpr std::int64_t POINTS_RANGE[][2] = {{72, 100}, {48, 80}, {12, 55}};
// Whole minutes only, because the volume total divides the window by 60 in integers: 180 seconds
// counts as three one-minute averages.
constexpr std::uint32_t WINDOW_SECONDS[] = {60, 120, 180, 300};
// Interactive-Brokers style: above 2.5 easy to borrow, 1.5 to 2.5 hard, below 1.5 none.
constexpr double SHORTABLE_INDICATORS[] = {1.0, 2.0, 3.0};

// Callers pass two to five signals, so two is "weak", three "moderate", and four or five "strong".
std::string reversal_strength(std::size_t signal_count) {
  return signal_count >= 4 ? "strong" : signal_count == 3 ? "moderate" : "weak";
}

}  // namespace

// Draws the symbol, kind and tier first, then fills the body from the symbol's running state, so
// successive alerts for one name continue the same day. The draws share one random stream: adding,
// removing or reordering any of them changes every later body for the same seed. Keys may be set
// in any order where no later step reads them, since in_body_order sorts them at the end.
Json AlertGenerator::next_evaluated_alert(Instant now) {
  const std::size_t symbol = pick_symbol();
  const auto kind = static_cast<AlertType>(pick_kind());
  const std::size_t tier = pick_tier();
  // A reference, not a copy: what the day check and the price walk change in this state must be
  // seen below, and the added volume must last until the next alert.
  SymbolState& state = states_[symbol];
  start_day_if_stretched(symbol);
  const PriceMove move = walk_price(kind, state);

  Json body;
  body["symbol"] = symbol_universe()[symbol].symbol;
  body["timestamp"] = rfc3339(now);
  body["alert_type"] = info(kind).json_name;
  body["price"] = move.price;
  // Added before it is written, so the reported volume is a running total that includes this
  // alert's own shares.
  state.day_volume += random_.uniform_int(5000, 1500000);
  body["volume"] = state.day_volume;
  body["volume_ratio"] = round_to(random_.uniform(1.5, 25.0), 1);
  body["session"] = json_name(trading_session_at(now));
  body["details"] = evaluated_details(kind, move, now);
  if (random_.chance(0.95))
    body["data_source"] = data_sources()[random_.index_below(data_sources().size())];

  body["quality_tier"] = QUALITY_TIERS[tier].letter;
  // Must follow price, volume and volume_ratio, which it reads back from the body.
  add_enrichment(body, symbol, now);

  Json evaluation;
  add_evaluation(evaluation, tier);
  for (auto& [key, value] : evaluation.items()) body[key] = std::move(value);
  // Neighbouring ranges overlap on purpose of variety only in the score: 75 can belong to tier 0
  // or 1, and 50 to tier 1 or 2, so the points alone do not tell the tier.
  if (random_.chance(0.7)) {
    body["total_points"] = static_cast<std::int32_t>(
        random_.uniform_int(POINTS_RANGE[tier][0], POINTS_RANGE[tier][1]));
  }
  // Mostly a millisecond or two; now and then the evaluator stalls on a slow lookup.
  body["evaluation_latency_us"] = static_cast<std::uint64_t>(
      random_.chance(0.03) ? random_.uniform_int(5000, 40000) : random_.uniform_int(80, 2500));

  remember(symbol);
  return in_body_order(std::move(body));
}

// Builds the object that goes under "details", with a key set that depends on the kind. Keys set
// without a chance are the ones required_details_fields lists for that kind in malformed_body.cpp,
// so the two must change together. The same key can differ in standing: acceleration_ratio is
// optional for a high-of-day break but required for a volume acceleration.
Json AlertGenerator::evaluated_details(AlertType kind, const PriceMove& move, Instant now) {
  // Cut down to the minute, so an alert at 14:32:47 refers to the bar of 14:32:00 and the bar is
  // never later than the alert.
  const std::string bar_time = rfc3339_seconds(std::chrono::floor<std::chrono::minutes>(now));
  const double price = move.price;
  Json details;
  details["type"] = info(kind).json_name;

  switch (kind) {
    case AlertType::hod_break:
    case AlertType::lod_break: {
      const bool high = kind == AlertType::hod_break;
      const double level = move.reference;
      const auto breaks = static_cast<std::uint32_t>(random_.uniform_int(1, 6));
      details[high ? "previous_hod" : "previous_lod"] = level;
      // The distance is written without a sign, as the key already says which side it is on. With
      // a level of 10.00, a price of 10.30 and a price of 9.70 both give 3.0. The level must not
      // be zero.
      details[high ? "percent_above_hod" : "percent_below_lod"] =
          round_to(std::abs(price / level - 1.0) * 100.0, 2);
      details["break_count"] = breaks;
      if (random_.chance(0.85)) details["bar_timestamp"] = bar_time;
      // The first break of the run, a few minutes per break before this one.
      if (breaks > 1 && random_.chance(0.8)) {
        // One drawn gap is multiplied by the break count: 4 breaks at 120 seconds each put the
        // first one 480 seconds back. A single break has no earlier one, so the key is left out
        // then.
        details["first_break_ts"] =
            rfc3339_seconds(now - seconds(random_.uniform_int(30, 300) * breaks));
      }
      if (high && random_.chance(0.7))
        details["acceleration_ratio"] = round_to(random_.uniform(1.2, 6.0), 1);
      break;
    }
    case AlertType::volume_acceleration: {
      const double acceleration = round_to(random_.uniform(2.0, 12.0), 1);
      const std::uint32_t window = WINDOW_SECONDS[random_.index_below(std::size(WINDOW_SECONDS))];
      const std::int64_t early = random_.uniform_int(2000, 40000);
      // Derived from the early average instead of drawn, so the three figures agree: 10,000 early
      // at a ratio of 3.5 gives 35,000 recent.
      const auto recent =
          static_cast<std::int64_t>(std::llround(static_cast<double>(early) * acceleration));
      details["acceleration_ratio"] = acceleration;
      details["early_volume_avg"] = early;
      details["recent_volume_avg"] = recent;
      // The recent average is taken per minute, so 35,000 over a 180-second window totals 105,000.
      // The lower bound of one keeps the total from falling to zero if a window under a minute is
      // ever added.
      details["recent_volume_total"] = recent * std::max<std::int64_t>(1, window / 60);
      details["window_seconds"] = window;
      if (random_.chance(0.8))
        details["price_change_pct"] = round_to(random_.uniform(-3.0, 6.0), 2);
      if (random_.chance(0.85)) details["bar_timestamp"] = bar_time;
      break;
    }
    case AlertType::top_reversal:
    case AlertType::bottom_reversal: {
      const bool top = kind == AlertType::top_reversal;
      // The picks are distinct, so the strength below counts different signals and not repeats of
      // one.
      const std::vector<std::string> signals = random_.distinct_picks(
          reversal_signal_names(), static_cast<std::size_t>(random_.uniform_int(2, 5)));
      details["tier"] = reversal_strength(signals.size());
      if (top) {
        details["gain_from_recent_low_pct"] = round_to(random_.uniform(8.0, 60.0), 2);
        details["hod"] = move.reference;
        details["hod_breaks"] = static_cast<std::uint64_t>(random_.uniform_int(1, 8));
      } else {
        details["decline_from_recent_high_pct"] = round_to(random_.uniform(8.0, 45.0), 2);
        details["lod"] = move.reference;
        details["lod_breaks"] = static_cast<std::uint64_t>(random_.uniform_int(1, 8));
      }
      details["signals"] = signals;
      if (random_.chance(0.75)) {
        // The two ranges mirror each other around 50: a top reads as overbought, from 68 to 92,
        // and a bottom as oversold, from 8 to 32.
        details["rsi"] =
            round_to(top ? random_.uniform(68.0, 92.0) : random_.uniform(8.0, 32.0), 1);
      }
      // Reuses the reference price and signals already written as fields, so text and data tell
      // the same story, for example "Top reversal off $12.30: hammer, macd_cross".
      details["message"] = fmt::format("{} reversal off ${:.2f}: {}", top ? "Top" : "Bottom",
                                       move.reference, fmt::join(signals, ", "));
      break;
    }
    case AlertType::squeeze:
    case AlertType::micro_squeeze: {
      const double apex = move.reference;
      // Rounded before it is used, so a reader can recompute apex_vs_vwap_pct from the written
      // values: an apex of 10.20 over a vwap of 10.00 gives 2.0.
      const double vwap = round_price(price * (1.0 + random_.uniform(-0.03, 0.02)));
      const auto bars = static_cast<std::uint32_t>(random_.uniform_int(3, 15));
      const std::string_view shape = squeeze_shapes()[random_.index_below(squeeze_shapes().size())];
      // The highs slope down and the lows up, in dollars per bar, meeting at the apex.
      details["apex_bars"] = bars;
      details["apex_price"] = apex;
      // Scaled by the price so that cheap and dear names slope alike in relative terms. At 10
      // dollars each line moves between 0.005 and 0.1 dollars per bar.
      details["high_slope"] = round_to(-random_.uniform(0.0005, 0.01) * price, 4);
      details["low_slope"] = round_to(random_.uniform(0.0005, 0.01) * price, 4);
      details["spread_pct"] = round_to(random_.uniform(0.3, 2.5), 2);
      details["vwap"] = vwap;
      details["apex_vs_vwap_pct"] = round_to((apex / vwap - 1.0) * 100.0, 2);
      // At least ten candles more than the bars to the apex. With 3 to 15 bars the lower end runs
      // from 13 to 25, well under the upper end of 120.
      details["candles_analyzed"] = static_cast<std::uint64_t>(random_.uniform_int(bars + 10, 120));
      details["shape"] = shape;
      details["message"] = fmt::format("{} coiling {} bars to ${:.2f}", shape, bars, apex);
      if (random_.chance(0.85)) details["bar_timestamp"] = bar_time;
      // The fit values and the average volume are extras of the micro squeeze and each may be
      // missing, so both squeeze kinds share one list of required keys.
      if (kind == AlertType::micro_squeeze) {
        if (random_.chance(0.8))
          details["high_r_squared"] = round_to(random_.uniform(0.6, 0.99), 3);
        if (random_.chance(0.8)) details["low_r_squared"] = round_to(random_.uniform(0.6, 0.99), 3);
        if (random_.chance(0.8))
          details["avg_volume"] = round_to(random_.uniform(5000.0, 80000.0), 0);
      }
      break;
    }
  }
  return details;
}

// Company and market facts as the enrichment service knows them: always the tier, the rest when
// its sources answered in time.
void AlertGenerator::add_enrichment(Json& body, std::size_t symbol, Instant now) {
  const SymbolProfile& profile = symbol_universe()[symbol];
  const SymbolState& state = states_[symbol];
  // These three are read back from the body so that the derived figures match what is published. A
  // missing one would read as null, and its conversion to a number throws.
  const double price = body["price"];
  const auto volume = body["volume"].get<std::int64_t>();
  const double volume_ratio = body["volume_ratio"];

  if (random_.chance(0.9)) {
    body["company_name"] = profile.company_name;
    if (random_.chance(0.95)) body["industry"] = profile.industry;
    body["sector"] = profile.sector;
  }
  if (random_.chance(0.8)) {
    // Worked back from the ratio: a volume of 1,200,000 at 8.0 times the average means an average
    // of 150,000. The ratio is drawn from 1.5 upwards, so the division is never by zero.
    body["avg_volume"] =
        static_cast<std::int64_t>(std::llround(static_cast<double>(volume) / volume_ratio));
  }
  if (random_.chance(0.85)) {
    // The day opened at the name's usual price, new_day's first price.
    const double open = round_price(profile.base_price);
    // Close, open and gap are written together or not at all, so the gap can be checked: an open
    // of 3.42 after a close of 3.00 is 14.0 percent.
    body["previous_close"] = state.previous_close;
    body["session_open"] = open;
    body["gap_percent"] = round_to((open / state.previous_close - 1.0) * 100.0, 2);
  }
  if (random_.chance(0.85)) {
    body["float_shares"] = profile.float_shares;
    if (state.short_percent) body["short_percent"] = *state.short_percent;
  }
  if (random_.chance(0.85)) {
    // Uses the alert's current price, not the base price. QRSN at 8.00 has 42,100,000 times 1.2,
    // or 50,520,000 shares, and so a cap of 404,160,000 dollars.
    body["market_cap"] = std::round(price * static_cast<double>(profile.float_shares) *
                                    profile.shares_outstanding_factor);
  }
  if (random_.chance(0.92)) body["country"] = profile.country;
  if (random_.chance(0.5)) body["true_hod"] = state.high;
  if (random_.chance(0.6)) {
    body["watchlist_source"] = watchlist_sources()[random_.index_below(watchlist_sources().size())];
  }
  if (random_.chance(0.07)) {
    // Floored to the day before the days are taken off, so the split carries a midnight time and
    // lies 5 to 180 days back.
    const auto day =
        std::chrono::floor<std::chrono::days>(now) - std::chrono::days(random_.uniform_int(5, 180));
    body["reverse_split_date"] = rfc3339_seconds(day);
  }
  if (random_.chance(0.5)) body["is_etf"] = false;  // the universe holds companies only
  if (random_.chance(0.5)) {
    body["shortable_indicator"] =
        SHORTABLE_INDICATORS[random_.index_below(std::size(SHORTABLE_INDICATORS))];
    const double lendable = random_.uniform(0.0, 0.08) * static_cast<double>(profile.float_shares);
    // Rounded to lots of a hundred: 123,456 shares become 123,500, and fewer than 50 become zero.
    body["shortable_shares"] = static_cast<std::int64_t>(std::llround(lendable / 100.0) * 100);
  }
  if (random_.chance(0.7)) body["dollar_volume"] = std::round(static_cast<double>(volume) * price);

  // Runs before the check below, which looks for the keywords to learn whether this alert carries
  // news. Only the first keyword decides is_contract_news, and the explicit "no news" is written
  // only when there are no keywords, so the two cannot contradict each other.
  carry_news(body, symbol, now);
  if (body.contains("breaking_news_keywords")) {
    body["is_contract_news"] = body["breaking_news_keywords"][0] == "contract";
  } else if (random_.chance(0.5)) {
    body["has_breaking_news"] = false;
  }
  if (random_.chance(0.6)) {
    body["subscription_type"] =
        subscription_types()[random_.index_below(subscription_types().size())];
  }
}

}  // namespace orvane::sim
