#pragma once

#include "feed/event_batch.hpp"
#include "feed/shutdown_signal.hpp"
#include "quic/quic_link.hpp"
#include "util/error.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

// The steps of a QUIC session before its messages, shared by the feed and the benchmark's
// counting receiver.
namespace orvane {

// How a handshake that did not fail ended.
enum class HandshakeEnd {
  completed,
  shutdown_raised,  // the signal was raised first (it is looked at first): the attempt is over
};

// The handshake, until it completes, fails (an error with the connection's text) or the shutdown
// signal is raised.
boost::asio::awaitable<Result<HandshakeEnd>> quic_handshake(QuicLink& link, EventBatch& batch,
                                                            ShutdownReceiver& shutdown);

// The authentication request on a new bidirectional stream and the one-line answer.
boost::asio::awaitable<Result<void>> quic_authenticate(QuicLink& link, EventBatch& batch,
                                                       const std::optional<std::string>& api_key);

}  // namespace orvane
