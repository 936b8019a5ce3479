#pragma once

#include "feed/ended.hpp"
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

// The handshake, until it completes (done), fails (an error with the connection's text) or the
// shutdown signal is raised (shutdown: it is looked at first, and the attempt is over).
boost::asio::awaitable<Result<Ended>> quic_handshake(QuicLink& link, EventBatch& batch,
                                                     ShutdownReceiver& shutdown);

// The authentication request on a new bidirectional stream and the one-line answer.
boost::asio::awaitable<Result<void>> quic_authenticate(QuicLink& link, EventBatch& batch,
                                                       const std::optional<std::string>& api_key);

}  // namespace orvane
