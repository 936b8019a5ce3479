#include "replay/replay_consumer.hpp"

#include "feed/event_batch.hpp"
#include "feed/message_dispatch.hpp"
#include "feed/reconnect_loop.hpp"
#include "journal/journal_line.hpp"
#include "model/decode.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <fstream>

namespace orvane {
namespace {

namespace asio = boost::asio;

// What the replay logs about the recorded messages it hands on; `line` is the record's line.
struct ReplayMessageLog {
  std::size_t line;
  void parse_failed(std::string_view error, std::string_view text) const {
    spdlog::warn("Replay: line {} skipped: {} - {}", line, error, text);
  }
  static void news(std::string_view symbol) { spdlog::debug("Replay: NewsContext for {}", symbol); }
  static void status(bool connected) { spdlog::debug("Replay: status connected={}", connected); }
};

// The recorded gap before a record, as the replay waits it.
std::chrono::steady_clock::duration replay_gap(UtcTime previous, UtcTime next,
                                               const ReplaySpeed& speed) {
  // Equal or backward timestamps give no wait, as does a speed without a factor.
  if (!speed.factor || next <= previous) return {};
  // The cap applies to the recorded gap before the speed does: 60 s at factor 2 becomes 5 s, then
  // 2.5 s.
  const auto gap = std::min<Nanoseconds>(next - previous, MAX_REPLAY_GAP);
  const double scaled = static_cast<double>(gap.count()) / *speed.factor;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(scaled));
}

// Hands one record's message to `batch` as the feed that recorded it did; one that does not
// decode is logged and skipped.
void dispatch_record(const JournalRecord& record, MessageDecoder& decoder, EventBatch& batch,
                     std::size_t line) {
  if (record.holds_evaluated_alert()) {
    auto alert = decoder.decode_evaluated_alert(record.message, batch.alert_target());
    if (!alert) {
      spdlog::warn("Replay: line {} skipped: {}", line, error_text(alert.error()));
      return;
    }
    batch.add_target_alert();
    return;
  }
  dispatch_server_message(record.message, decoder, batch, ReplayMessageLog{line});
}

}  // namespace

Result<ReplayConsumer> ReplayConsumer::open(std::string path, ReplaySpeed speed, FeedNotes* notes) {
  // Opened only as a check, so a bad path fails before the feed starts; replay() opens the file
  // again and reads from the top.
  std::ifstream file(path);
  if (!file) {
    return Error::msg(fmt::format("Failed to open journal {}: {}", path, os_error_text(errno)));
  }
  return ReplayConsumer(std::move(path), speed, notes);
}

asio::awaitable<void> ReplayConsumer::replay(AlertSender& events,
                                             ShutdownReceiver& shutdown) const {
  const auto executor = co_await asio::this_coro::executor;
  std::ifstream file(path_);
  if (!file) spdlog::error("Replay: cannot read {}: {}", path_, os_error_text(errno));
  MessageDecoder decoder;
  EventBatch batch(events);
  std::optional<UtcTime> previous;
  std::string line;
  std::size_t number = 0;
  while (file && std::getline(file, line)) {
    ++number;
    if (shutdown.value()) break;
    auto record = parse_journal_line(line);
    if (!record) {
      spdlog::warn("Replay: line {} skipped: {}", number, error_text(record.error()));
      continue;
    }
    const auto gap = previous ? replay_gap(*previous, record->received, speed_)
                              : std::chrono::steady_clock::duration{};
    previous = record->received;
    if (gap > std::chrono::steady_clock::duration{}) {
      batch.flush();
      if (co_await wait_delay_or_signal_change(shutdown, gap) != Ended::done) break;
    }
    dispatch_record(*record, decoder, batch, number);
    if (!speed_.factor && number % EventBatch::MAX_HELD == 0) {
      // As fast as the table takes them: let the main loop draw what was handed over.
      batch.flush();
      co_await asio::post(executor, asio::use_awaitable);
    }
  }
  batch.flush();
  if (!shutdown.value()) {
    spdlog::info("Replay of {} finished: {} lines", path_, number);
    if (notes_ != nullptr) notes_->replay_finished.store(true);
  }
}

asio::awaitable<Result<void>> run(ReplayConsumer consumer, AlertSender events,
                                  ShutdownReceiver shutdown) {
  co_await consumer.replay(events, shutdown);
  // The table stays until a quit key: the feed's end would end the main loop.
  while (!shutdown.value()) co_await wait_delay_or_signal_change(shutdown, std::chrono::hours(24));
  co_return Result<void>{};
}

}  // namespace orvane
