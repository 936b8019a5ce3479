/*
 * Writes the display's bytes straight to a descriptor, bypassing stdio, and supplies the default
 * sinks and local clock.
 */
#include "display/display_output.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace orvane {

void FdSink::write(std::string_view bytes) {
  if (stream_ != nullptr) std::fflush(stream_);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Someone made the terminal non-blocking: wait until it takes more rather than cut the
        // frame short.
        pollfd out{fd_, POLLOUT, 0};
        // With no timeout this blocks for as long as the terminal takes nothing; a wait cut short
        // by a signal just leads to another write attempt.
        if (::poll(&out, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

OutputSink& standard_output_sink() {
  // Built on the first call, so the reference is valid even during another object's static
  // initialisation.
  static FdSink sink(STDOUT_FILENO, stdout);
  return sink;
}

OutputSink& standard_error_sink() {
  static FdSink sink(STDERR_FILENO, stderr);
  return sink;
}

LocalTime local_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_gmtoff counts seconds east of UTC, so a zone two hours ahead gives 7200.
  return LocalTime{std::chrono::time_point_cast<std::chrono::nanoseconds>(now),
                   std::chrono::seconds(local.tm_gmtoff)};
}

}  // namespace orvane
