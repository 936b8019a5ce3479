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
#include <type_traits>
#include <utility>
#include <variant>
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
  const AlertRow* row = display.focused_row();
  if (copier == nullptr || row == nullptr) return false;
  const std::string copied = copier->copy(row->symbol);
  if (copied.empty()) return false;
  display.show_notice("copied " + copied, Clock::now() + COPIED_NOTICE);
  return true;
}

// Longest stretch of passes without giving the strand's other handlers (the fired waits) a turn.
constexpr std::chrono::milliseconds YIELD_EVERY{1};

enum class Source { redraw, alerts, keys };

}  // namespace

asio::awaitable<Ended> run_event_loop(EventLoopParts parts) {
  const auto executor = co_await asio::this_coro::executor;
  LoopWakeups waits(executor, parts.keys.fd());
  Clock::time_point next_redraw = Clock::now();  // the first tick is due at once
  Clock::time_point last_yield = next_redraw;
  std::array<Source, 3> order{Source::redraw, Source::alerts, Source::keys};
  std::array<std::uint64_t, 3> served_at{};  // the pass that last served each source, 0: never
  std::uint64_t pass = 0;
  std::minstd_rand random(std::random_device{}());
  std::vector<KeyEvent> pressed;
  AlertIntake intake;
  bool keys_waiting = true;  // unknown at the start: look
  std::optional<Source> served_last;
  std::optional<Ended> end;

  if (parts.fit_to_terminal) parts.fit_to_terminal();

  while (!end) {
    ++pass;
    if (waits.take_resized()) {
      parts.fit_to_terminal();
      parts.display.render();
    }
    // Kept armed through busy passes too, so a resize during a burst is drawn after one batch.
    if (parts.fit_to_terminal) waits.arm_resize();
    // A random order, then the sources served longest ago first: a ready source waits for one
    // turn of each other source at most.
    std::shuffle(order.begin(), order.end(), random);
    std::stable_sort(order.begin(), order.end(), [&](Source a, Source b) {
      return served_at[static_cast<std::size_t>(a)] < served_at[static_cast<std::size_t>(b)];
    });
    served_last.reset();
    for (const Source source : order) {
      if (source == Source::redraw && Clock::now() >= next_redraw) {
        parts.display.render();
        next_redraw += parts.redraw_period;  // missed ticks follow back to back
        served_last = source;
      } else if (source == Source::alerts) {
        const Served served = serve_alerts(parts.display, parts.alerts, intake);
        if (served == Served::channel_closed) end = Ended::lost;
        if (served != Served::nothing) served_last = source;
      } else if (source == Source::keys && (keys_waiting || waits.take_keys_ready())) {
        pressed.clear();
        bool more = false;
        if (parts.keys.read_ready(pressed, more)) served_last = source;
        keys_waiting = more;
        bool redraw = false;
        for (const KeyEvent& key : pressed) {
          const KeyAction action = apply_key(parts.display, key);
          if (action == KeyAction::quit) {
            parts.shutdown.send(true);
            end = Ended::shutdown;
            break;
          }
          if (action == KeyAction::copy && copy_symbol(parts.display, parts.copier)) redraw = true;
          redraw = redraw || action == KeyAction::redraw;
        }
        if (redraw && !end) parts.display.render();
      }
      if (served_last || end) break;
    }
    if (end) break;
    if (served_last) served_at[static_cast<std::size_t>(*served_last)] = pass;

    const Clock::time_point now = Clock::now();
    if (served_last) {
      // Busy passes still let fired waits (keys above all) reach the loop now and then.
      if (now - last_yield >= YIELD_EVERY) {
        co_await asio::post(executor, asio::use_awaitable);
        last_yield = Clock::now();
      }
      continue;
    }
    waits.arm_timer(next_redraw);
    waits.arm_alerts(parts.alerts);
    if (parts.keys.open()) waits.arm_keys();
    co_await waits.park();
    last_yield = Clock::now();
  }
  co_await waits.disarm();
  co_return *end;
}

}  // namespace orvane
