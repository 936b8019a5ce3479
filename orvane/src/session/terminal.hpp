#pragma once

#include "display/block_fit.hpp"
#include "util/error.hpp"

#include <termios.h>

#include <optional>

namespace orvane {

// The terminal in raw mode (as cfmakeraw sets it: no line buffering, no echo, control keys as
// bytes, no output processing) and, when the output is a terminal, without automatic wrapping
// and with the cursor hidden, for as long as the object lives. A line wider than the window is
// then cut at its right edge instead of pushing the rest of the block down. Every mode comes back
// when the object goes, on every path out of the session.
class RawMode {
 public:
  // Raw input on `input_fd`; automatic wrapping off and the cursor hidden on `output_fd`.
  static Result<RawMode> enable(int input_fd, int output_fd);

  RawMode(RawMode&& other) noexcept;
  RawMode& operator=(RawMode&&) = delete;
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode() { restore(); }

  // Puts the saved modes back; a failure is ignored. Later calls do nothing.
  void restore() noexcept;

 private:
  RawMode(int input_fd, const termios& saved, int wrap_fd)
      : input_fd_(input_fd), saved_(saved), wrap_fd_(wrap_fd) {}

  int input_fd_ = -1;
  termios saved_{};
  int wrap_fd_ = -1;  // the terminal whose wrapping was turned off, -1: none
};

// The window size of the terminal on `fd`; none when `fd` is no terminal or reports no size.
std::optional<TerminalSize> read_terminal_size(int fd);

}  // namespace orvane
