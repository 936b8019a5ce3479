#include "session/terminal.hpp"

#include "display/display_output.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace orvane {
namespace {

// DECAWM, the terminal's automatic wrapping at the right margin, off, and DECTCEM, the cursor,
// hidden: a live table has no place for the cursor to blink. Both come back together.
constexpr std::string_view LIVE_MODES = "\x1b[?7l\x1b[?25l";
constexpr std::string_view RESTORED_MODES = "\x1b[?7h\x1b[?25h";

// Best effort, as the display writes: a terminal that is gone (a closed window) takes nothing,
// and nobody is told. Text printed through stdio keeps its place before the mode change.
void write_all(int fd, std::string_view bytes) {
  FdSink(fd, stdout).write(bytes);
}

}  // namespace

Result<RawMode> RawMode::enable(int input_fd, int output_fd) {
  termios saved{};
  if (::tcgetattr(input_fd, &saved) != 0) return Error::msg(os_error_text(errno));
  termios raw = saved;
  ::cfmakeraw(&raw);
  if (::tcsetattr(input_fd, TCSANOW, &raw) != 0) return Error::msg(os_error_text(errno));
  // Only a terminal gets the escape: output redirected to a file keeps the table's own bytes.
  const int wrap_fd = ::isatty(output_fd) == 1 ? output_fd : -1;
  if (wrap_fd >= 0) write_all(wrap_fd, LIVE_MODES);
  return RawMode(input_fd, saved, wrap_fd);
}

RawMode::RawMode(RawMode&& other) noexcept
    : input_fd_(other.input_fd_), saved_(other.saved_), wrap_fd_(other.wrap_fd_) {
  other.input_fd_ = -1;
  other.wrap_fd_ = -1;
}

void RawMode::restore() noexcept {
  if (wrap_fd_ >= 0) write_all(wrap_fd_, RESTORED_MODES);
  wrap_fd_ = -1;
  if (input_fd_ < 0) return;
  ::tcsetattr(input_fd_, TCSANOW, &saved_);
  input_fd_ = -1;
}

std::optional<TerminalSize> read_terminal_size(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_col, size.ws_row};
}

}  // namespace orvane
