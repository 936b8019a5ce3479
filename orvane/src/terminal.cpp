/*
 * Switches a terminal to raw mode and puts the saved settings back at most once, with fd_ at -1
 * meaning nothing is left to restore.
 */
#include "terminal.hpp"

#include <unistd.h>

#include <cerrno>

namespace orvane {

Result<RawMode> RawMode::enable(int fd) {
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) return Error::msg(os_error_text(errno));
  termios raw = saved;
  ::cfmakeraw(&raw);
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) return Error::msg(os_error_text(errno));
  return RawMode(fd, saved);
}

RawMode::RawMode(RawMode&& other) noexcept : fd_(other.fd_), saved_(other.saved_) {
  // Otherwise the moved-from object's destructor would end raw mode early.
  other.fd_ = -1;
}

void RawMode::restore() noexcept {
  if (fd_ < 0) return;
  ::tcsetattr(fd_, TCSANOW, &saved_);
  fd_ = -1;
}

}  // namespace orvane
