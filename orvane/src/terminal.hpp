#pragma once

#include "util/error.hpp"

#include <termios.h>

namespace orvane {

// The terminal in raw mode (as cfmakeraw sets it: no line buffering, no echo, control keys as
// bytes, no output processing) for as long as the object lives; the saved mode comes back when it
// goes, on every path out of the session.
class RawMode {
 public:
  static Result<RawMode> enable(int fd);

  RawMode(RawMode&& other) noexcept;
  RawMode& operator=(RawMode&&) = delete;
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode() { restore(); }

  // Puts the saved mode back; a failure is ignored. Later calls do nothing.
  void restore() noexcept;

 private:
  RawMode(int fd, const termios& saved) : fd_(fd), saved_(saved) {}

  int fd_ = -1;
  termios saved_{};
};

}  // namespace orvane
