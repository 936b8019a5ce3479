#include "session/event_loop.hpp"

#include "session/alert_intake.hpp"
#include "session/loop_wakeups.hpp"
#include "session/view_keys.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace orvane {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// How long the status line says what the copy key copied.
constexpr std::chrono::seconds COPIED_NOTICE{3};

// The copy key: the card's alert, the selected one, or the newest the view shows, handed to the
// copier; the status line (or the card's footer) says what went. False when nothing was copied.
bool copy_symbol(AlertDisplay& display, SymbolCopier* copier) {
  const AlertRow* row = display.table().focused_row();
  if (copier == nullptr || row == nullptr) return false;
  const std::string copied = copier->copy(row->symbol);
  if (copied.empty()) return false;
  display.table().show_notice("copied " + copied, Clock::now() + COPIED_NOTICE);
  return true;
}

// Longest stretch of passes without giving the strand's other handlers (the fired waits) a turn.
constexpr std::chrono::milliseconds YIELD_EVERY{1};

enum class Source { redraw, alerts, keys };

// The order the sources are tried in, pass by pass: a random order, then the sources served
// longest ago first, so that a ready source waits for one turn of each other source at most.
class SourceOrder {
 public:
  const std::array<Source, 3>& next_pass() {
    ++pass_;
    std::shuffle(order_.begin(), order_.end(), random_);
    std::stable_sort(order_.begin(), order_.end(), [this](Source a, Source b) {
      return served_at_[static_cast<std::size_t>(a)] < served_at_[static_cast<std::size_t>(b)];
    });
    return order_;
  }
  void served(Source source) { served_at_[static_cast<std::size_t>(source)] = pass_; }

 private:
  std::array<Source, 3> order_{Source::redraw, Source::alerts, Source::keys};
  std::array<std::uint64_t, 3> served_at_{};  // the pass that last served each source, 0: never
  std::uint64_t pass_ = 0;
  std::minstd_rand random_{std::random_device{}()};
};

// The loop's three sources, each served as a step of its own, and what serving them keeps from
// pass to pass.
class LoopSources {
 public:
  LoopSources(EventLoopParts& parts, LoopWakeups& waits) : parts_(parts), waits_(waits) {}

  // Serves `source` when it has something now; false when it had nothing.
  bool serve(Source source) {
    switch (source) {
      case Source::redraw:
        return redraw_when_due();
      case Source::alerts:
        return show_alerts();
      case Source::keys:
        return apply_keys();
    }
    return false;
  }

  // Set once the loop is to end.
  const std::optional<Ended>& end() const { return end_; }
  Clock::time_point next_redraw() const { return next_redraw_; }

 private:
  // The periodic redraw, once its tick is due.
  bool redraw_when_due() {
    if (Clock::now() < next_redraw_) return false;
    parts_.display.render();
    next_redraw_ += parts_.redraw_period;  // missed ticks follow back to back
    return true;
  }

  // What is waiting in the alert channel, up to the batch limits, with one redraw.
  bool show_alerts() {
    const Served served = serve_alerts(parts_.display, parts_.alerts, intake_);
    if (served == Served::channel_closed) end_ = Ended::lost;
    return served != Served::nothing;
  }

  // The keys waiting on the terminal, applied in order, then one redraw when any of them asked
  // for one. A quit key raises the shutdown signal and ends the loop there, drawing nothing more.
  bool apply_keys() {
    if (!keys_waiting_ && !waits_.take_keys_ready()) return false;
    pressed_.clear();
    bool more = false;
    const bool read = parts_.keys.read_ready(pressed_, more);
    keys_waiting_ = more;
    bool redraw = false;
    for (const KeyEvent& key : pressed_) {
      const KeyAction action = apply_key(parts_.display, key);
      if (action == KeyAction::quit) {
        parts_.shutdown.send(true);
        end_ = Ended::shutdown;
        return read;
      }
      if (action == KeyAction::copy && copy_symbol(parts_.display, parts_.copier)) redraw = true;
      redraw = redraw || action == KeyAction::redraw;
    }
    if (redraw) parts_.display.render();
    return read;
  }

  EventLoopParts& parts_;
  LoopWakeups& waits_;
  Clock::time_point next_redraw_ = Clock::now();  // the first tick is due at once
  AlertIntake intake_;
  std::vector<KeyEvent> pressed_;
  bool keys_waiting_ = true;  // unknown at the start: look
  std::optional<Ended> end_;
};

// One pass: the first source in the pass's order that has something is served. False when none
// had anything (or the loop is to end).
bool serve_one(SourceOrder& order, LoopSources& sources) {
  for (const Source source : order.next_pass()) {
    if (sources.serve(source)) {
      order.served(source);
      return true;
    }
    if (sources.end()) return false;
  }
  return false;
}

}  // namespace

asio::awaitable<Ended> run_event_loop(EventLoopParts parts) {
  const auto executor = co_await asio::this_coro::executor;
  LoopWakeups waits(executor, parts.keys.fd());
  SourceOrder order;
  LoopSources sources(parts, waits);
  Clock::time_point last_yield = Clock::now();

  if (parts.fit_to_terminal) parts.fit_to_terminal();

  while (true) {
    if (waits.take_resized()) {
      parts.fit_to_terminal();
      parts.display.render();
    }
    // Kept armed through busy passes too, so a resize during a burst is drawn after one batch.
    if (parts.fit_to_terminal) waits.arm_resize();
    const bool served = serve_one(order, sources);
    if (sources.end()) break;
    if (served) {
      // Busy passes still let fired waits (keys above all) reach the loop now and then.
      if (Clock::now() - last_yield >= YIELD_EVERY) {
        co_await asio::post(executor, asio::use_awaitable);
        last_yield = Clock::now();
      }
      continue;
    }
    waits.arm_timer(sources.next_redraw());
    waits.arm_alerts(parts.alerts);
    if (parts.keys.open()) waits.arm_keys();
    co_await waits.park();
    last_yield = Clock::now();
  }
  co_await waits.disarm();
  co_return *sources.end();
}

}  // namespace orvane
