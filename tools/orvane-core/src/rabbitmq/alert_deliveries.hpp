#pragma once

#include "feed/alert_channel.hpp"
#include "feed/event_batch.hpp"
#include "feed/shutdown_signal.hpp"
#include "model/decode.hpp"

#include <amqp/delivery_handler.hpp>

#include <span>
#include <vector>

namespace orvane {

// The feed's deliveries, handled on the broker connection's own thread as they are read, so that
// no other thread has to wake before they are acknowledged: each body decoded as an evaluated
// alert, the batch's alerts handed to the main loop in one go, then each delivery acknowledged,
// or rejected without requeue (the broker dead-letters it) when its body is no evaluated alert.
// The shutdown signal is looked at before each delivery; once it is raised nothing more is handed
// over or settled, and the broker redelivers what is left.
class AlertDeliveries final : public tessaline_common::amqp::DeliveryHandler {
 public:
  // `events` must outlive every consumer this is given to.
  AlertDeliveries(AlertSender& events, ShutdownReceiver shutdown)
      : alerts_(events), shutdown_(std::move(shutdown)) {}

  void handle(std::span<const tessaline_common::amqp::Delivery> batch,
              std::vector<tessaline_common::amqp::Settlement>& settlements) override;
  void settle_failed(std::span<const tessaline_common::amqp::Settlement> settlements,
                     const tessaline_common::amqp::AmqpError& error) override;

 private:
  EventBatch alerts_;
  ShutdownReceiver shutdown_;  // only its value is read, which is safe from any thread
  MessageDecoder decoder_;
};

}  // namespace orvane
