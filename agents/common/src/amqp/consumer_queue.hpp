#pragma once

#include "amqp/delivery.hpp"
#include "ready_wait.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessaline_common::amqp {

struct ConsumerFailed {
  std::string text;  // why the stream broke: the broker's close, a lost connection
};
struct ConsumerEnded {};
// One item of a consumer's stream. After a failure the stream ends; an ended stream stays ended.
using ConsumerItem = std::variant<Delivery, ConsumerFailed, ConsumerEnded>;

// The hand-over between the connection's owner, which fills it, and the consumer, which drains
// it. The owner adds deliveries a batch at a time, so a waiting consumer wakes once per batch.
class ConsumerQueue : public std::enable_shared_from_this<ConsumerQueue> {
 public:
  // Owner side.
  void push(std::vector<Delivery>& batch);
  void fail(std::string text);
  void end();

  // Consumer side.
  std::optional<ConsumerItem> try_next();
  std::size_t take_deliveries(std::vector<Delivery>& out, std::size_t max);
  // Completes `wait` as soon as an item is ready (at once when one is).
  void park(ReadyWaitPtr wait);

 private:
  bool ready_locked() const { return !deliveries_.empty() || failure_ || (ended_ && !end_taken_); }
  void wake(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::deque<Delivery> deliveries_;
  std::optional<std::string> failure_;
  bool ended_ = false;
  bool end_taken_ = false;
  ReadyWaitPtr waiter_;
};

}  // namespace tessaline_common::amqp
