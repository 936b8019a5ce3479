#pragma once

#include <memory>
#include <utility>

namespace orvane::feed_detail {

// Where `Ends::join(State&)` exists, an end is copyable: the state counts each copy.
template <class Ends, class State>
concept CountsCopies = requires(State& state) {
  Ends::join(state);
};

// One end of something shared between threads (the alert channel's two ends, the shutdown
// signal's two): the state it shares, and its leaving, which the state hears of exactly once,
// whether the end is destroyed or assigned over. A moved-from end holds nothing and leaves
// nothing. `Ends::leave` is given the state to let go of, so that it can drop its hold before it
// wakes anyone (a woken wait may destroy a coroutine frame that holds another end). The state
// may be an incomplete type wherever `Ends` is only declared.
template <class State, class Ends>
class SharedEnd {
 public:
  explicit SharedEnd(std::shared_ptr<State> state) : state_(std::move(state)) {}

  SharedEnd(const SharedEnd& other) requires CountsCopies<Ends, State> : state_(other.state_) {
    if (state_) Ends::join(*state_);
  }
  SharedEnd& operator=(const SharedEnd& other) requires CountsCopies<Ends, State> {
    if (this != &other) *this = SharedEnd(other);
    return *this;
  }

  SharedEnd(SharedEnd&& other) noexcept = default;
  SharedEnd& operator=(SharedEnd&& other) noexcept {
    if (this != &other) {
      leave();
      state_ = std::move(other.state_);
    }
    return *this;
  }

  ~SharedEnd() { leave(); }

  explicit operator bool() const { return state_ != nullptr; }
  State* operator->() const { return state_.get(); }
  const std::shared_ptr<State>& shared() const { return state_; }

 private:
  void leave() {
    if (state_) Ends::leave(std::move(state_));
  }

  std::shared_ptr<State> state_;
};

}  // namespace orvane::feed_detail
