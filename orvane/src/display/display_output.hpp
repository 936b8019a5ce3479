#pragma once

// Where the display writes and which clock its status line reads. Both are parameters so that
// tests can capture every byte and fix the time.

#include "model/time.hpp"

#include <cstdio>
#include <functional>
#include <string_view>

namespace orvane {

// A byte stream the display writes to. Each redraw arrives as one write followed by one flush.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() = 0;
};

// Writes straight to a file descriptor. Partial writes and EINTR are retried, and a descriptor
// that is non-blocking is waited for when full; any other failure (a closed terminal, a full
// disk) drops the rest of that write, since a display has nobody to report to. `stream` is the
// stdio stream sharing the descriptor: it is flushed before each write so that text other code
// printed through stdio keeps its place.
class FdSink final : public OutputSink {
 public:
  FdSink(int fd, std::FILE* stream) : fd_(fd), stream_(stream) {}
  void write(std::string_view bytes) override;
  // Nothing is buffered in user space; the bytes are with the terminal once write returns.
  void flush() override {}

 private:
  int fd_;
  std::FILE* stream_;
};

// Process-wide sinks on descriptors 1 and 2.
OutputSink& standard_output_sink();
OutputSink& standard_error_sink();

// The current instant with the local zone's offset in force.
using LocalClock = std::function<LocalTime()>;
LocalTime local_now();

// Where a display writes and which clock its status line reads. The default writes to
// descriptors 1 and 2 and reads the system clock in the local zone. The sinks must outlive the
// display.
struct DisplayOutput {
  OutputSink* out = &standard_output_sink();
  OutputSink* err = &standard_error_sink();
  LocalClock clock = local_now;
};

}  // namespace orvane
