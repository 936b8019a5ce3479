#pragma once

// A fourth feed that reads a journal instead of a network: each record's message goes through the
// decoding of the feed that recorded it and is handed to the main loop as that feed would have,
// with the recorded gaps kept (divided by the speed, and none longer than MAX_REPLAY_GAP). At the
// end of the file the feed marks the replay finished and waits for the shutdown signal: the table
// stays until a quit key.

#include "feed/alert_channel.hpp"
#include "feed/feed_notes.hpp"
#include "feed/shutdown_signal.hpp"
#include "replay/replay_speed.hpp"
#include "util/error.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>

namespace orvane {

// A night in a journal is not replayed as a night.
inline constexpr std::chrono::seconds MAX_REPLAY_GAP{5};

class ReplayConsumer {
 public:
  // Checks that the journal can be read; the error names the path and the reason.
  // `notes->replay_finished` is raised once the last record is handed over; the notes must
  // outlive the feed task.
  static Result<ReplayConsumer> open(std::string path, ReplaySpeed speed, FeedNotes* notes);

  const std::string& path() const { return path_; }

  // Reads the journal through to its end, then waits for the shutdown signal.
  boost::asio::awaitable<void> replay(AlertSender& events, ShutdownReceiver& shutdown) const;

 private:
  ReplayConsumer(std::string path, ReplaySpeed speed, FeedNotes* notes)
      : path_(std::move(path)), speed_(speed), notes_(notes) {}

  std::string path_;
  ReplaySpeed speed_;
  FeedNotes* notes_;
};

// The feed task. Always finishes with success.
boost::asio::awaitable<Result<void>> run(ReplayConsumer consumer, AlertSender events,
                                         ShutdownReceiver shutdown);

}  // namespace orvane
