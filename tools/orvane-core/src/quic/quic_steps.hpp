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

// Whether the signal has news for a waiting loop: a value sent since it last looked, every sender
// gone (then it can never change again), or the raised value itself. The last is checked too
// because a change can be marked seen by a wait that lost its race to a datagram.
bool shutdown_pending(const ShutdownReceiver& shutdown);

// The handshake, or a change of the signal (success at once, checked first): nothing when the
// handshake completed, otherwise how the attempt ends.
boost::asio::awaitable<std::optional<Result<void>>> quic_handshake(QuicLink& link,
                                                                   EventBatch& batch,
                                                                   ShutdownReceiver& shutdown);

// The authentication request on a new bidirectional stream and the one-line answer.
boost::asio::awaitable<Result<void>> quic_authenticate(QuicLink& link, EventBatch& batch,
                                                       const std::optional<std::string>& api_key);

}  // namespace orvane
