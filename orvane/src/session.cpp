#include "session.hpp"

#include "keys.hpp"
#include "model/rfc3339.hpp"
#include "terminal.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <random>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace orvane {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

void show_event(AlertDisplay& display, ConsumerEvent event) {
  std::visit(
      [&display](auto&& item) {
        using Item = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<Item, EvaluatedAlert>) {
          display.add_alert(AlertRow::from_evaluated(item));
        } else if constexpr (std::is_same_v<Item, AlertRow>) {
          display.add_alert(std::forward<decltype(item)>(item));
        } else if constexpr (std::is_same_v<Item, NewsContext>) {
          if (!item.has_breaking_news) return;
          if (item.articles.empty()) {
            display.apply_news(item.symbol, "Breaking news available", std::nullopt, item.keywords,
                               item.news_sentiment);
          } else {
            const NewsContextArticle& first = item.articles.front();
            const std::string time_text = format_rfc3339(first.article_time);
            display.apply_news(item.symbol, first.headline, time_text, item.keywords,
                               item.news_sentiment);
          }
        }
        // Connected, Disconnected and Error are not shown.
      },
      std::move(event));
}

// Key input from the terminal. Reads only what is already there, so it never blocks the loop.
class KeyInput {
 public:
  explicit KeyInput(const asio::any_io_executor& executor)
      : readiness_(executor, ::dup(STDIN_FILENO)) {}

  bool open() const { return open_; }

  // Reads what is waiting, if anything, and decodes it. False when nothing was waiting.
  bool read_ready(std::vector<KeyEvent>& keys) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (!open_ || ::poll(&input, 1, 0) <= 0) return false;
    char bytes[256];
    const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got <= 0) {
      // End of input or a read error: keys are ignored from now on, the loop goes on.
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) open_ = false;
      return true;
    }
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(got)), keys);
    return true;
  }

  auto wait_readable() {
    return readiness_.async_wait(asio::posix::descriptor_base::wait_read,
                                 asio::as_tuple(asio::use_awaitable));
  }

 private:
  asio::posix::stream_descriptor readiness_;  // a duplicate of standard input, for waiting only
  KeyDecoder decoder_;
  bool open_ = true;
};

enum class Source { redraw, alerts, keys };
enum class LoopEnd { quit_key, channel_closed };

// The loop proper: one ready event per pass, the sources tried in a fresh random order each pass
// so that none can starve the others; waits on all three when none is ready.
asio::awaitable<LoopEnd> event_loop(SessionParts& parts, KeyInput& keys) {
  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor);
  Clock::time_point next_redraw = Clock::now();  // the first tick is due at once
  std::array<Source, 3> order{Source::redraw, Source::alerts, Source::keys};
  std::minstd_rand random(std::random_device{}());
  std::vector<KeyEvent> pressed;

  for (;;) {
    std::shuffle(order.begin(), order.end(), random);
    bool handled = false;
    for (const Source source : order) {
      if (source == Source::redraw && Clock::now() >= next_redraw) {
        parts.display.render();
        next_redraw += parts.redraw_period;  // missed ticks follow back to back
        handled = true;
      } else if (source == Source::alerts) {
        TryReceiveResult next = parts.alerts.try_receive();
        if (std::holds_alternative<ChannelClosed>(next)) co_return LoopEnd::channel_closed;
        if (auto* event = std::get_if<ConsumerEvent>(&next)) {
          show_event(parts.display, std::move(*event));
          handled = true;
        }
      } else if (source == Source::keys) {
        pressed.clear();
        handled = keys.read_ready(pressed);
        for (const KeyEvent& key : pressed) {
          if (is_quit_key(key)) {
            parts.shutdown.send(true);
            co_return LoopEnd::quit_key;
          }
        }
      }
      if (handled) break;
    }
    if (handled) continue;

    timer.expires_at(next_redraw);
    if (keys.open()) {
      co_await (timer.async_wait(asio::as_tuple(asio::use_awaitable)) ||
                parts.alerts.wait_ready() || keys.wait_readable());
    } else {
      co_await (timer.async_wait(asio::as_tuple(asio::use_awaitable)) || parts.alerts.wait_ready());
    }
  }
}

}  // namespace

asio::awaitable<Result<void>> run_session(SessionParts parts) {
  auto raw_mode = RawMode::enable(STDIN_FILENO);
  if (!raw_mode) co_return std::move(raw_mode).error().context("Failed to enable raw mode");

  KeyInput keys(co_await asio::this_coro::executor);
  co_await event_loop(parts, keys);

  co_await parts.feed.join();
  raw_mode->restore();
  parts.display.clear();
  std::fputs("\nOrvane stopped\n", stderr);
  std::fflush(stderr);
  // The feed's own failure (for example a queue that cannot be prepared) is no success.
  if (parts.feed.error()) co_return *parts.feed.error();
  co_return Result<void>{};
}

}  // namespace orvane
