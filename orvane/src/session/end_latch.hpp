#pragma once

#include "feed/ended.hpp"
#include "feed/shutdown_signal.hpp"

#include <boost/asio/awaitable.hpp>

#include <utility>

namespace orvane {

// A latch that opens once the task holding its key has ended, however it ends: it returned,
// failed or threw, or its frame was destroyed with the executor that was to run it, since the key
// goes with the frame. It can be waited for from any thread and strand. Underneath it is a signal
// nothing is ever sent on, whose "every sender gone" is exactly the key gone.
class EndLatch {
 public:
  // What the task holds, in its frame; move-only, so that no copy outlives the task.
  class Key {
   public:
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    Key(Key&&) noexcept = default;
    Key& operator=(Key&&) noexcept = default;
    ~Key() = default;

   private:
    friend class EndLatch;
    explicit Key(ShutdownSender sender) : sender_(std::move(sender)) {}
    ShutdownSender sender_;
  };

  // A closed latch and its one key.
  static std::pair<EndLatch, Key> create() {
    auto signal = ShutdownSignal::create(false);
    return {EndLatch(std::move(signal.receiver)), Key(std::move(signal.sender))};
  }

  // Waits, without a time limit, until the key is gone; at once when it already is.
  boost::asio::awaitable<void> opened() {
    // Nothing is sent, so a wait ends with the key gone (lost), or cancelled. (g++ 12 miscompiles
    // a co_await written straight into a loop condition, hence the separate statement.)
    for (;;) {
      const Ended end = co_await key_gone_.changed();
      if (end != Ended::done) break;
    }
  }

 private:
  explicit EndLatch(ShutdownReceiver key_gone) : key_gone_(std::move(key_gone)) {}
  ShutdownReceiver key_gone_;
};

}  // namespace orvane
