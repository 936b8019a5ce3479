#pragma once

#include "model/alert_row.hpp"
#include "model/evaluated_alert.hpp"
#include "model/server_message.hpp"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace orvane {

// The feed has a usable connection, or the server reported itself connected.
struct ConnectedEvent {
  friend bool operator==(const ConnectedEvent&, const ConnectedEvent&) = default;
};

// A connection attempt failed, or the server reported itself disconnected.
struct DisconnectedEvent {
  friend bool operator==(const DisconnectedEvent&, const DisconnectedEvent&) = default;
};

// The text of a feed failure that the main loop may want to know about.
struct ErrorEvent {
  std::string text;
  friend bool operator==(const ErrorEvent&, const ErrorEvent&) = default;
};

// An evaluated alert from before the start of the run (a stream's history): drawn like any other,
// with no bell and no notification.
struct HistoricalAlert {
  EvaluatedAlertHandle alert;
};

// One item on the alert channel, moved from the feed task to the main loop. Alternatives in
// order: EvaluatedAlertHandle (the RabbitMQ feed's record), RowHandle (the row of an "Alert"
// message), NewsContext, ConnectedEvent, DisconnectedEvent, ErrorEvent, HistoricalAlert. The
// records travel by handle, so an item is a few words, whatever it carries.
using ConsumerEvent = std::variant<EvaluatedAlertHandle, RowHandle, NewsContext, ConnectedEvent,
                                   DisconnectedEvent, ErrorEvent, HistoricalAlert>;

}  // namespace orvane
