#pragma once

#include "config/config.hpp"
#include "feed/alert_channel.hpp"
#include "feed/shutdown_signal.hpp"
#include "model/time.hpp"
#include "util/error.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tessaline_common {
class RabbitMQPool;
}

namespace orvane {

class Journal;

// The fixed settings of the RabbitMQ feed.
inline constexpr std::uint64_t ALERT_MESSAGE_TTL_MS = 5000;
inline constexpr std::uint64_t ALERT_DLQ_TTL_MS = 60000;
inline constexpr std::uint32_t MAX_QUEUE_ATTEMPTS = 10;
inline constexpr std::chrono::seconds BINDING_CHECK_PERIOD{300};

// A stream every terminal reads in place of a queue of its own: its name, its x-max-age when this
// terminal declares it, how far back the history goes (none: from the stream's next message) and
// when the run started (alerts from before it are history: no bell, no notification).
struct HistoryStream {
  std::string name;
  std::string max_age = "1D";
  std::optional<UtcTime> since;
  UtcTime run_start{};
};

// The RabbitMQ feed: evaluated alerts from the alerts fanout exchange, through a queue of this
// terminal's own, each acknowledged once handed to the main loop and dead-lettered when it cannot
// be read; or, with a history stream, from that stream, at an offset kept across reconnections.
class AlertConsumer {
 public:
  // Connects the pool of one channel slot; fails with "Failed to create RabbitMQ pool". The
  // queue and its dead-letter queue are declared as `queue_type`.
  static boost::asio::awaitable<Result<AlertConsumer>> create(
      std::string url, std::string exchange, std::string consumer_name,
      std::uint16_t prefetch_count, QueueType queue_type = QueueType::classic);

  // The base queue name, "orvane-" and the consumer name; the queue consumed carries the
  // exchange's name before it and maybe a suffix.
  std::string queue_name() const;

  // Starts the detached task that checks the queue's binding now and then every period, until
  // the pool is closed.
  void start_binding_maintenance(const std::string& queue,
                                 const boost::asio::any_io_executor& executor) const;

  // How often the binding is checked; tests shorten it.
  void set_binding_check_period(std::chrono::steady_clock::duration period) {
    binding_check_period_ = period;
  }

  // Journals each alert handed over; none (the default): nothing. The journal must outlive the
  // feed task.
  void set_journal(Journal* journal) { journal_ = journal; }
  Journal* journal() const { return journal_; }

  // Reads `stream` instead of a queue of its own.
  void set_history_stream(HistoryStream stream) { history_stream_ = std::move(stream); }
  const std::optional<HistoryStream>& history_stream() const { return history_stream_; }

  const std::string& exchange() const { return exchange_; }
  std::uint16_t prefetch_count() const { return prefetch_count_; }
  QueueType queue_type() const { return queue_type_; }
  const std::shared_ptr<tessaline_common::RabbitMQPool>& pool() const { return pool_; }

 private:
  AlertConsumer(std::string exchange, std::string consumer_name,
                std::shared_ptr<tessaline_common::RabbitMQPool> pool, std::uint16_t prefetch_count,
                QueueType queue_type);

  std::string exchange_;
  std::string consumer_name_;
  std::shared_ptr<tessaline_common::RabbitMQPool> pool_;
  std::uint16_t prefetch_count_ = 0;
  QueueType queue_type_ = QueueType::classic;
  std::chrono::steady_clock::duration binding_check_period_ = BINDING_CHECK_PERIOD;
  Journal* journal_ = nullptr;
  std::optional<HistoryStream> history_stream_;
};

// The feed task: prepares the queue (its failure ends the feed with an error), then consumes and
// reconnects until the shutdown signal is raised. Either way it closes the consumer's pool before
// it ends, so nothing of the feed runs on after it.
boost::asio::awaitable<Result<void>> run(AlertConsumer consumer, AlertSender events,
                                         ShutdownReceiver shutdown);

}  // namespace orvane
