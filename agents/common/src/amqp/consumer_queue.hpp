#pragma once

#include "amqp/delivery.hpp"
#include "error.hpp"
#include "ready/ready_queue.hpp"
#include "ready/ready_wait.hpp"
#include "ready/return_lane.hpp"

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
  static constexpr std::size_t MAX_SPARES = 1024;
  // The way back: deliveries the consumer gave back (recycle), which the owner takes back and
  // fills again, so that their strings keep their storage instead of being allocated anew. The
  // owner wants them from the start.
  using DeliveryLane = ReturnLane<Delivery, MAX_SPARES>;

  // Owner side. Moves the batch in (it is left empty).
  void push(std::vector<Delivery>& batch);
  void fail(CommonError error);
  void end();

  // Owner side: the return lane, from which it takes back what the consumer gave back.
  DeliveryLane& return_lane() { return returns_; }

  // Consumer side.
  std::optional<ConsumerItem> try_next();
  std::size_t take_deliveries(std::vector<Delivery>& out, std::size_t max);
  // Gives deliveries the consumer is done with back to the owner over the return lane; `spent`
  // is left empty.
  void recycle(std::vector<Delivery>& spent);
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
  std::optional<CommonError> failure_;
  bool ended_ = false;
  bool end_taken_ = false;
  DeliveryLane returns_{true};
};

}  // namespace tessaline_common::amqp
