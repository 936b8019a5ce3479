#pragma once

// Each write as one synchronized update of the terminal (mode 2026: the terminal holds the
// screen until the update ends), so that a busy table is never seen half drawn. The bytes of the
// write are unchanged; terminals without the mode ignore the bracket.

#include "display/display_output.hpp"

#include <string>
#include <string_view>

namespace orvane::display {

inline constexpr std::string_view BEGIN_SYNCHRONIZED_UPDATE = "\x1b[?2026h";
inline constexpr std::string_view END_SYNCHRONIZED_UPDATE = "\x1b[?2026l";

class SynchronizedSink final : public OutputSink {
 public:
  explicit SynchronizedSink(OutputSink& inner) : inner_(inner) {}
  // One write to the inner sink: the update's start, the bytes and its end.
  void write(std::string_view bytes) override;
  void flush() override { inner_.flush(); }

 private:
  OutputSink& inner_;
  std::string buffer_;  // reused for every write
};

}  // namespace orvane::display
