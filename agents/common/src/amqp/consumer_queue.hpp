#pragma once

#include "amqp/delivery.hpp"
#include "error.hpp"
#include "ready/ready_queue.hpp"
#include "ready/ready_wait.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessaline_common::amqp {

struct ConsumerFailed {
  // Why the stream broke: the broker's close (with its reply code), a lost connection.
  CommonError error;
};
struct ConsumerEnded {};
// One item of a consumer's stream. After a failure the stream ends; an ended stream stays ended.
using ConsumerItem = std::variant<Delivery, ConsumerFailed, ConsumerEnded>;

// The hand-over between the connection's owner, which fills it, and the consumer, which drains
// it. The owner adds deliveries a batch at a time, so a waiting consumer wakes once per batch.
class ConsumerQueue : public std::enable_shared_from_this<ConsumerQueue> {
 public:
  // Owner side. Moves the batch in (it is left empty); with `spares`, also hands the owner the
  // deliveries the consumer gave back, for it to fill again.
  void push(std::vector<Delivery>& batch, std::vector<Delivery>* spares = nullptr);
  void fail(CommonError error);
  void end();

  // Consumer side.
  std::optional<ConsumerItem> try_next();
  std::size_t take_deliveries(std::vector<Delivery>& out, std::size_t max);
  // Gives deliveries the consumer is done with back to the owner, whose next deliveries reuse
  // their strings' storage instead of allocating; `spent` is left empty. At most MAX_SPARES wait.
  void recycle(std::vector<Delivery>& spent);
  static constexpr std::size_t MAX_SPARES = 1024;
  // Completes `wait` as soon as an item is ready (at once when one is) or `interrupt` is called.
  void park(ReadyWaitPtr wait);
  // Wakes the parked wait without an item, or the next one at once when none is parked: for a
  // consumer that also watches something else (a shutdown signal) without racing every wait.
  void interrupt();

 private:
  using Queue = ReadyQueue<Delivery>;
  // Under the queue's mutex, like everything below.
  bool ready_locked() const { return queue_.queued() > 0 || failure_ || (ended_ && !end_taken_); }

  Queue queue_;
  bool interrupted_ = false;
  SparePool<Delivery, MAX_SPARES> spent_{{}, true};  // the owner fills them from the start
  std::optional<CommonError> failure_;
  bool ended_ = false;
  bool end_taken_ = false;
};

}  // namespace tessaline_common::amqp
