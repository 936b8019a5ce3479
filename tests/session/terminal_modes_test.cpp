// Raw mode, the wrapping mode and the window size on a real pseudo-terminal.

#include "session/terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace orvane {
namespace {

// A pseudo-terminal: the program's side (`terminal`) and the side a terminal emulator reads
// (`screen`).
struct Pty {
  Pty() {
    screen = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(screen, 0);
    EXPECT_EQ(::grantpt(screen), 0);
    EXPECT_EQ(::unlockpt(screen), 0);
    terminal = ::open(::ptsname(screen), O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
  }
  ~Pty() {
    ::close(terminal);
    ::close(screen);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // What the program wrote, as far as it arrived within a short wait.
  std::string written() const {
    std::string bytes;
    pollfd ready{screen, POLLIN, 0};
    while (::poll(&ready, 1, 200) > 0) {
      std::array<char, 256> chunk{};
      const ssize_t got = ::read(screen, chunk.data(), chunk.size());
      if (got <= 0) break;
      bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return bytes;
  }

  termios mode() const {
    termios now{};
    EXPECT_EQ(::tcgetattr(terminal, &now), 0);
    return now;
  }

  int screen = -1;
  int terminal = -1;
};

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

TEST(RawMode, TurnsWrappingOffAndHidesTheCursorWithRawInputAndAllComeBack) {
  const Pty pty;
  const termios before = pty.mode();
  {
    auto raw = RawMode::enable(pty.terminal, pty.terminal);
    ASSERT_TRUE(raw);
    EXPECT_EQ(pty.written(), "\x1b[?7l\x1b[?25l");
    EXPECT_EQ(pty.mode().c_lflag & (ICANON | ECHO), 0U);
    RawMode moved = std::move(*raw);  // the moved-from object restores nothing
  }
  EXPECT_EQ(pty.written(), "\x1b[?7h\x1b[?25h");
  EXPECT_TRUE(same_mode(pty.mode(), before));
}

// An exception or error leaving the session's scope takes the same road as a normal end.
TEST(RawMode, ComesBackWhenAnExceptionUnwindsThroughItsScope) {
  const Pty pty;
  const termios before = pty.mode();
  try {
    auto raw = RawMode::enable(pty.terminal, pty.terminal);
    ASSERT_TRUE(raw);
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(pty.written(), "\x1b[?7l\x1b[?25l\x1b[?7h\x1b[?25h");
  EXPECT_TRUE(same_mode(pty.mode(), before));
}

// Standard output redirected to a file or pipe keeps the table's own bytes only.
TEST(RawMode, OutputThatIsNoTerminalGetsNoEscape) {
  const Pty pty;
  std::array<int, 2> pipe_fds{};
  ASSERT_EQ(::pipe(pipe_fds.data()), 0);
  {
    auto raw = RawMode::enable(pty.terminal, pipe_fds[1]);
    ASSERT_TRUE(raw);
  }
  ::close(pipe_fds[1]);
  char byte = 0;
  EXPECT_EQ(::read(pipe_fds[0], &byte, 1), 0) << "nothing was written to the pipe";
  ::close(pipe_fds[0]);
  EXPECT_EQ(pty.written(), "");
}

TEST(RawMode, InputThatIsNoTerminalIsAnError) {
  std::array<int, 2> pipe_fds{};
  ASSERT_EQ(::pipe(pipe_fds.data()), 0);
  const auto raw = RawMode::enable(pipe_fds[0], pipe_fds[1]);
  EXPECT_FALSE(raw);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(TerminalSize, ReadsTheWindowSizeOfATerminalOnly) {
  const Pty pty;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 24;
  ASSERT_EQ(::ioctl(pty.screen, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(read_terminal_size(pty.terminal), (TerminalSize{80, 24}));

  size.ws_col = 0;  // a terminal that reports no size
  size.ws_row = 0;
  ASSERT_EQ(::ioctl(pty.screen, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(read_terminal_size(pty.terminal), std::nullopt);

  std::array<int, 2> pipe_fds{};
  ASSERT_EQ(::pipe(pipe_fds.data()), 0);
  EXPECT_EQ(read_terminal_size(pipe_fds[1]), std::nullopt);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

}  // namespace
}  // namespace orvane
