#pragma once

// The command line and output shared by the benchmark's counting receivers:
//   RECEIVER URL --expect N   counts messages; at the N-th, writes that message to standard output
//   RECEIVER URL --echo       writes every message to standard output as it arrives
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace bench {

struct ReceiverOptions {
  std::string url;
  std::uint64_t expect = 0;  // 0: no count to stop at
  bool echo = false;
};

// False for anything but one URL with the given scheme and --expect N or --echo.
inline bool parse_receiver_options(int argc, char** argv, std::string_view scheme,
                                   ReceiverOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--echo") {
      options.echo = true;
    } else if (arg == "--expect" && i + 1 < argc) {
      options.expect = std::strtoull(argv[++i], nullptr, 10);
    } else if (options.url.empty() && arg.starts_with(scheme)) {
      options.url = arg;
    } else {
      return false;
    }
  }
  return !options.url.empty() && (options.echo || options.expect > 0);
}

// The message and a line break in one write, so each message reaches the terminal whole.
inline void write_line(std::string_view message) {
  char newline = '\n';
  iovec parts[2] = {{const_cast<char*>(message.data()), message.size()}, {&newline, 1}};
  const ssize_t written = ::writev(STDOUT_FILENO, parts, 2);
  (void)written;  // a terminal that goes away ends the run anyway
}

}  // namespace bench
