#pragma once

// The display without colours, for a user who asks for none (NO_COLOR, --color never). The
// display draws as always and the bytes lose their colours on the way out: one rule in one place,
// so no colour of the title, the legend, the table or the status can slip past, and everything
// else (cursor movement, line clearing, bold, dim, reverse video) reaches the terminal as it was.

#include "config/config.hpp"
#include "display/display_output.hpp"

#include <string>
#include <string_view>

namespace orvane::display {

// Whether the display writes colours: `never` and `automatic` with NO_COLOR set to a non-empty
// value (`no_color`, null when unset) say no.
bool colours_wanted(ColorWhen when, const char* no_color);

// Appends `bytes` with every colour taken out of its SGR sequences (ESC [ ... m): foreground and
// background colours (30-39, 40-49, 90-97, 100-107, and the 38/48 forms with 5;n or 2;r;g;b) and
// underline colours (58, 59). A sequence left with nothing goes whole; one that also sets
// something else keeps that; a reset (ESC [ m, ESC [ 0 m) stays. Other bytes pass unchanged.
void append_without_colours(std::string& out, std::string_view bytes);

// Passes every write on to `inner` without its colours.
class ColourlessSink final : public OutputSink {
 public:
  explicit ColourlessSink(OutputSink& inner) : inner_(inner) {}
  void write(std::string_view bytes) override;
  void flush() override { inner_.flush(); }

 private:
  OutputSink& inner_;
  std::string buffer_;  // reused for every write
};

}  // namespace orvane::display
