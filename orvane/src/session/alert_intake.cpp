#include "session/alert_intake.hpp"

#include "model/rfc3339.hpp"

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

// An evaluated alert as a row, written over a row the display let go when it has one.
RowHandle converted(const EvaluatedAlert& alert, SpareRows& spare_rows) {
  RowHandle row = spare_rows.take_or_make();
  AlertRow::from_evaluated(alert, *row);
  return row;
}

void show_event(AlertDisplay& display, ConsumerEvent&& event, AlertIntake& intake) {
  std::visit(
      [&display, &intake](auto&& item) {
        using Item = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<Item, EvaluatedAlertHandle>) {
          display.add_alert(converted(*item, display.spare_rows()));
          // The record goes back to the feed, which decodes the next one over it.
          intake.spare_alerts.keep(std::forward<decltype(item)>(item));
        } else if constexpr (std::is_same_v<Item, HistoricalAlert>) {
          display.restore_alert(converted(*item.alert, display.spare_rows()));
          intake.spare_alerts.keep(std::move(item.alert));
        } else if constexpr (std::is_same_v<Item, RowHandle>) {
          display.add_alert(std::forward<decltype(item)>(item));
        } else if constexpr (std::is_same_v<Item, NewsContext>) {
          apply_news_context(display, item);
        }
        // Connected, Disconnected and Error are not shown.
      },
      std::move(event));
}

}  // namespace

void apply_news_context(AlertDisplay& display, const NewsContext& news) {
  if (!news.has_breaking_news) return;
  if (news.articles.empty()) {
    display.apply_news(news.symbol, "Breaking news available", std::nullopt, news.keywords,
                       news.news_sentiment);
  } else {
    const NewsContextArticle& first = news.articles.front();
    const std::string time_text = format_rfc3339(first.article_time);
    display.apply_news(news.symbol, first.headline, time_text, news.keywords, news.news_sentiment);
  }
}

Served serve_alerts(AlertDisplay& display, AlertReceiver& alerts, AlertIntake& intake) {
  constexpr std::size_t TIME_CHECK_EVERY = 64;
  const Clock::time_point deadline = Clock::now() + ALERT_BATCH_TIME;
  BatchedRedraw redraw(display);
  std::size_t shown = 0;
  while (shown < ALERT_BATCH_LIMIT) {
    if (intake.next == intake.items.size()) {
      intake.items.clear();
      intake.next = 0;
      if (!alerts.try_receive_many(intake.items, ALERT_BATCH_LIMIT - shown)) {
        return shown == 0 ? Served::channel_closed : Served::something;
      }
      if (intake.items.empty()) break;
    }
    show_event(display, std::move(intake.items[intake.next++]), intake);
    if (++shown % TIME_CHECK_EVERY == 0 && Clock::now() >= deadline) break;
  }
  // What the batch let go goes back to the feed, to decode new alerts over.
  if (const std::shared_ptr<AlertReturnLane> lane = alerts.return_lane()) {
    lane->give_back(display.spare_rows());
    lane->give_back(intake.spare_alerts);
  }
  return shown == 0 ? Served::nothing : Served::something;
}

}  // namespace orvane
