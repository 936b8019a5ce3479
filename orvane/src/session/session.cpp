#include "session/session.hpp"

#include "session/event_loop.hpp"
#include "session/key_input.hpp"
#include "session/terminal.hpp"
#include "session/terminal_fit.hpp"

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace orvane {

namespace asio = boost::asio;

asio::awaitable<Result<void>> run_session(SessionParts parts) {
  auto raw_mode = RawMode::enable(STDIN_FILENO, STDOUT_FILENO);
  if (!raw_mode) co_return std::move(raw_mode).error().context("Failed to enable raw mode");

  KeyInput keys(STDIN_FILENO);
  AlertDisplay& display = parts.display;
  // A named object: g++ 12 destroys a braced temporary inside a co_await twice.
  EventLoopParts loop{display,
                      parts.alerts,
                      parts.shutdown,
                      keys,
                      parts.redraw_period,
                      [&display] { fit_display_to_terminal(display, STDOUT_FILENO); },
                      parts.copier};
  co_await run_event_loop(std::move(loop));

  co_await parts.feed.join();
  raw_mode->restore();
  parts.display.clear();
  std::fputs("\nOrvane stopped\n", stderr);
  std::fflush(stderr);
  // The feed's own failure (for example a queue that cannot be prepared) is no success.
  co_return parts.feed.outcome();
}

}  // namespace orvane
