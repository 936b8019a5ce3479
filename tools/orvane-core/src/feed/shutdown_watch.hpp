#pragma once

#include "feed/shutdown_signal.hpp"

namespace orvane {

// How a feed's read loop looks at the shutdown signal, the same in every feed: before each step
// (a raised signal wins over a message already buffered), and raced against each wait for more.
// A lowered signal is only marked seen. Once every sender is gone the value can never change, so
// it is no longer raced against the waits.
class ShutdownWatch {
 public:
  explicit ShutdownWatch(ShutdownReceiver& signal)
      : signal_(signal), watching_(signal.has_senders()) {}

  // Marks a value sent since the last look as seen; true when the signal is raised. Never waits.
  bool raised() {
    (void)signal_.mark_seen();
    return signal_.value();
  }

  // The signal to race the next wait against, or nullptr once it can no longer change.
  ShutdownReceiver* to_race() {
    watching_ = watching_ && signal_.has_senders();
    return watching_ ? &signal_ : nullptr;
  }

 private:
  ShutdownReceiver& signal_;
  bool watching_;
};

}  // namespace orvane
