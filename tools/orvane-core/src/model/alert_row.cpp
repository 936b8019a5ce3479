/*
 * Turns an evaluated alert into the flat record the table draws. Both public forms go through one
 * filler, which copies the plain fields, writes the display texts and leaves the part that depends
 * on the alert's kind to a visit over the details variant. That visit reads the price already
 * placed in the row, so the copying has to come first. Whatever the row held before is overwritten
 * or cleared, so a used row carries no trace of its last alert.
 */
#include "model/alert_row.hpp"

#include "model/evaluated_alert.hpp"
#include "model/number_text.hpp"
#include "model/rfc3339.hpp"

#include <fmt/format.h>

#include <type_traits>

namespace orvane {
namespace {

std::optional<LocalTime> local(const std::optional<UtcTime>& time) {
  if (!time) return std::nullopt;
  return to_local_time(*time);
}

std::string signals_text(const std::vector<std::string>& signals) {
  return fmt::format("{} signals", signals.size());
}

// With 5 apex bars and a spread of 1.5 this gives "apex 5b, 1.5% spread".
std::string squeeze_text(const SqueezeDetails& d) {
  return fmt::format("apex {}b, {:.1f}% spread", d.apex_bars, d.spread_pct);
}

// Serves both squeeze kinds. The amount is apex minus price, so it is positive while the price is
// below the apex: apex 10.50 and price 10.00 give 0.50. row.price must be set before the call.
void apply_squeeze(AlertRow& row, const SqueezeDetails& d) {
  row.move_amount = d.apex_price - row.price;
  row.move_percent = d.apex_vs_vwap_pct;
  row.details = squeeze_text(d);
  row.bar_timestamp = local(d.bar_timestamp);
}

// Breaks per minute between the first break and the alert; none unless time has passed.
std::optional<double> break_velocity(const HodBreakDetails& d, UtcTime alert_time) {
  // A single break spans no time, so there is no rate to give.
  if (d.break_count <= 1 || !d.first_break_ts) return std::nullopt;
  // The cast drops fractions of a second, so a gap under one second counts as zero and yields no
  // velocity. Three breaks over 90 seconds are 1.5 minutes, hence 2.0 per minute.
  const auto whole_seconds =
      std::chrono::duration_cast<std::chrono::seconds>(alert_time - *d.first_break_ts);
  const double minutes = static_cast<double>(whole_seconds.count()) / 60.0;
  // Written as a negated test to stop zero and also negative spans, where the first break is later
  // than the alert.
  if (!(minutes > 0.0)) return std::nullopt;
  return static_cast<double>(d.break_count) / minutes;
}

// Percent change since the previous close: price 11 against a close of 10 gives 10.0. A close that
// is absent, zero, negative or NaN gives none, which keeps the division sound.
std::optional<double> move_from_close(double price, const std::optional<double>& previous_close) {
  if (!previous_close || !(*previous_close > 0.0)) return std::nullopt;
  return (price - *previous_close) / *previous_close * 100.0;
}

// Sets every field the kind decides; those another kind sets are cleared first (a recycled row
// may hold them), lists keeping their storage.
void apply_details(AlertRow& row, const EvaluatedAlert& e) {
  // The move amount, move percent and details text need no reset, because every branch below
  // assigns them.
  row.bar_timestamp.reset();
  row.break_count.reset();
  row.acceleration_ratio.reset();
  row.break_velocity.reset();
  row.move_from_close.reset();
  row.reversal_signals.clear();
  std::visit(
      [&](const auto& d) {
        using Kind = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<Kind, HodBreakDetails>) {
          row.move_amount = row.price - d.previous_hod;
          row.move_percent = d.percent_above_hod;
          row.details = fmt::format("Lvl: ${:.2f}", d.previous_hod);
          row.bar_timestamp = local(d.bar_timestamp);
          row.break_count = d.break_count;
          row.acceleration_ratio = d.acceleration_ratio;
          row.break_velocity = break_velocity(d, e.timestamp);
          row.move_from_close = move_from_close(row.price, e.previous_close);
        } else if constexpr (std::is_same_v<Kind, LodBreakDetails>) {
          row.move_amount = row.price - d.previous_lod;
          // The sign is flipped so that a fall shows as negative: 2.0 percent below the low
          // becomes -2.0.
          row.move_percent = -d.percent_below_lod;
          row.details = fmt::format("Lvl: ${:.2f}", d.previous_lod);
          row.bar_timestamp = local(d.bar_timestamp);
        } else if constexpr (std::is_same_v<Kind, VolumeAccelerationDetails>) {
          // This kind has no price level to measure from, so the amount is zero and only the
          // percent may carry a move.
          row.move_amount = 0.0;
          row.move_percent = d.price_change_pct.value_or(0.0);
          row.details = fmt::format("{:.1f}x accel", d.acceleration_ratio);
          row.bar_timestamp = local(d.bar_timestamp);
        } else if constexpr (std::is_same_v<Kind, TopReversalDetails>) {
          // Amount and percent have different bases here: the first is measured from the high of
          // day, the second from the recent low.
          row.move_amount = row.price - d.hod;
          row.move_percent = d.gain_from_recent_low_pct;
          row.details = signals_text(d.signals);
          row.reversal_signals = d.signals;
        } else if constexpr (std::is_same_v<Kind, BottomReversalDetails>) {
          // Low minus price, the reverse of the low break above: a price of 10.20 over a low of
          // 10.00 gives -0.20.
          row.move_amount = d.lod - row.price;
          row.move_percent = -d.decline_from_recent_high_pct;
          row.details = signals_text(d.signals);
          row.reversal_signals = d.signals;
        } else if constexpr (std::is_same_v<Kind, SqueezeDetails>) {
          apply_squeeze(row, d);
        } else {
          // A kind added to the variant without a branch of its own stops the build here instead
          // of being treated as a squeeze.
          static_assert(std::is_same_v<Kind, MicroSqueezeDetails>);
          apply_squeeze(row, d.squeeze);
        }
      },
      e.details);
}

// The short percent is only an addition to the share count: 12.3 adds "(12%)" after it, and
// without a share count there is no text at all, even when the short percent is known.
std::optional<std::string> float_text(const EvaluatedAlert& e) {
  if (!e.float_shares) return std::nullopt;
  std::string count = short_count(*e.float_shares);
  if (!e.short_percent) return count;
  return fmt::format("{}({:.0f}%)", count, *e.short_percent);
}

}  // namespace

namespace {

// Sets every field of `row` from an evaluated alert, its strings copied into the row's own
// storage.
void fill_row(const EvaluatedAlert& e, AlertRow& row) {
  row.timestamp = to_local_time(e.timestamp);
  row.symbol = e.symbol;
  row.alert_type = e.alert_type;
  row.alert_type_code.assign(info(e.alert_type).code);
  row.alert_type_display.assign(info(e.alert_type).display_name);
  row.price = e.price;
  row.volume = e.volume;
  row.volume_display = volume_text(e.volume);
  row.volume_ratio = e.volume_ratio;
  row.tier = e.quality_tier;
  row.tier_display.assign(info(e.quality_tier).letter);
  row.country = e.country;
  row.float_display = float_text(e);
  row.float_shares = e.float_shares;
  row.short_percent = e.short_percent;
  row.reverse_split_date = e.reverse_split_date;
  if (e.market_cap) {
    row.market_cap_display = money_text(*e.market_cap);
  } else {
    row.market_cap_display.reset();
  }
  row.company_name = e.company_name;
  row.sector = e.sector;
  row.industry = e.industry;
  row.data_source = e.data_source;
  row.recommendation = e.recommendation;
  row.confidence_score = e.confidence_score;
  row.historical_win_rate = e.historical_win_rate;
  row.sample_size = e.sample_size;
  row.reasoning = e.reasoning;
  // The row's list is not optional, so an absent list and an empty one look the same afterwards.
  if (e.breaking_news_keywords) {
    row.breaking_news_keywords = *e.breaking_news_keywords;
  } else {
    row.breaking_news_keywords.clear();
  }
  row.has_breaking_news = e.has_breaking_news.value_or(false);
  row.news_sentiment = e.news_sentiment;
  if (e.latest_news_ts) {
    row.latest_news_ts = format_rfc3339(*e.latest_news_ts);
  } else {
    row.latest_news_ts.reset();
  }
  row.news_headline = e.news_headline;
  row.subscription_type = e.subscription_type;
  // Has to follow the assignment of row.price, from which the moves are computed.
  apply_details(row, e);
}

}  // namespace

AlertRow AlertRow::from_evaluated(const EvaluatedAlert& e) {
  AlertRow row;
  fill_row(e, row);
  return row;
}

void AlertRow::from_evaluated(const EvaluatedAlert& e, AlertRow& row) {
  fill_row(e, row);
}

}  // namespace orvane
