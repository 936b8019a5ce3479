#pragma once

namespace orvane {

// How a wait, a step or an attempt ended when it did not fail: the one word every feed, the
// reconnect loop and the main loop use for it (a failure is an Error beside it, in a Result).
enum class Ended {
  done,       // it did what it was for: the delay passed, the handshake completed, a value came
  shutdown,   // the shutdown signal was raised, or the quit key asked for it: the caller stops
  lost,       // what it waited on is gone for good: the connection or stream, the alert channel,
              // every sender of the signal
  cancelled,  // cut short with nothing to act on (it lost a race, the signal was lowered)
};

}  // namespace orvane
