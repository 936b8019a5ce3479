#pragma once

#include "feed/alert_channel.hpp"

#include <cstddef>
#include <vector>

namespace orvane {

// Events a feed decoded from data that had already arrived, held back until the feed is about to
// wait for the network (or the batch is full), then queued on the alert channel in one go: the
// main loop then wakes once per batch and draws once, however many messages one read brought.
class EventBatch {
 public:
  static constexpr std::size_t MAX_HELD = 256;

  explicit EventBatch(AlertSender& sender) : sender_(sender) {}
  EventBatch(const EventBatch&) = delete;
  EventBatch& operator=(const EventBatch&) = delete;
  ~EventBatch() { flush(); }

  void add(ConsumerEvent event) {
    held_.push_back(std::move(event));
    if (held_.size() >= MAX_HELD) flush();
  }

  // Queues what is held, in order. Nothing is held afterwards, whether or not the receiver
  // still exists.
  void flush() {
    if (!held_.empty()) sender_.send_many(held_);
    held_.clear();
  }

 private:
  AlertSender& sender_;
  std::vector<ConsumerEvent> held_;
};

}  // namespace orvane
