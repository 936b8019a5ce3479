#pragma once

#include "model/alert_row.hpp"
#include "model/evaluated_alert.hpp"
#include "model/server_message.hpp"

#include <string>
#include <variant>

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

// One item on the alert channel, moved from the feed task to the main loop.
// Alternatives in order: EvaluatedAlert, Alert, NewsContext, Connected, Disconnected, Error.
using ConsumerEvent = std::variant<EvaluatedAlert, AlertRow, NewsContext, ConnectedEvent,
                                   DisconnectedEvent, ErrorEvent>;

}  // namespace orvane
