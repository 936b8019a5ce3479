/*
 * Turns a batch of broker deliveries into alerts and settlements, walking it in order so that
 * settlements follow delivery order. A body that cannot be decoded is logged and rejected without
 * stopping the batch.
 */
#include "rabbitmq/alert_deliveries.hpp"

#include <spdlog/spdlog.h>

namespace orvane {

using tessaline_common::amqp::AmqpError;
using tessaline_common::amqp::Delivery;
using tessaline_common::amqp::Settlement;

void AlertDeliveries::handle(std::span<const Delivery> batch,
                             std::vector<Settlement>& settlements) {
  for (const Delivery& delivery : batch) {
    // Leaves the loop, not the method: alerts already decoded have a positive settlement queued,
    // so they must still reach the flush below.
    if (shutdown_.value()) break;
    auto alert = decoder_.decode_evaluated_alert(delivery.body);
    if (alert) {
      alerts_.add(std::move(*alert));
      settlements.push_back({delivery.delivery_tag, true, false});
    } else {
      spdlog::error("Failed to parse evaluated alert: {}", error_text(alert.error()));
      settlements.push_back({delivery.delivery_tag, false, false});
    }
  }
  alerts_.flush();  // handed over before they are acknowledged
}

void AlertDeliveries::settle_failed(std::span<const Settlement> settlements,
                                    const AmqpError& error) {
  // A failed rejection is not worth a line; each failed acknowledgement is.
  for (const Settlement& settlement : settlements) {
    if (settlement.positive) spdlog::error("Failed to ack message: {}", error.text);
  }
}

}  // namespace orvane
