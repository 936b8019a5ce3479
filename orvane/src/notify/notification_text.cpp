/*
 * Builds the one-line body for an alert or a folded group, then frames it with a title in a
 * terminal escape sequence. Bodies are cut to length before framing, so the limit cannot remove a
 * terminator. wrap_for_tmux comes last, because it works on the finished sequence.
 */
#include "notify/notification_text.hpp"

#include "display/display_rows.hpp"
#include "display/text.hpp"
#include "model/alert_types.hpp"
#include "util/outside_text.hpp"

#include <fmt/format.h>

#include <iterator>

namespace orvane::notify {
namespace {

constexpr char ESC = '\x1b';
constexpr std::string_view BEL = "\x07";
constexpr std::string_view ST = "\x1b\\";

}  // namespace

void append_clean_symbol(std::string& out, std::string_view symbol) {
  outside_text::append_without_controls(out, symbol);
}

std::string alert_summary(const AlertRow& row) {
  std::string body;
  body += info(row.tier).letter;
  body += ' ';
  append_clean_symbol(body, row.symbol);
  body += ' ';
  body += info(row.alert_type).display_name;
  body += ' ';
  display::FixedDigits digits;
  body += display::fixed_text(digits, row.price, 2);
  text::cut_to_bytes(body, MAX_BODY_BYTES);
  return body;
}

// Does no cleaning of its own, so the caller passes a symbol that went through
// append_clean_symbol.
std::string folded_summary(std::string_view clean_symbol, std::size_t more) {
  std::string body = fmt::format("{} and {} more", clean_symbol, more);
  text::cut_to_bytes(body, MAX_BODY_BYTES);
  return body;
}

std::string notification_sequence(NotificationKind kind, std::string_view title,
                                  std::string_view body, std::size_t id) {
  switch (kind) {
    case NotificationKind::osc9:
      return fmt::format("\x1b]9;{}: {}{}", title, body, BEL);
    case NotificationKind::osc777:
      return fmt::format("\x1b]777;notify;{};{}{}", title, body, BEL);
    case NotificationKind::osc99:
      break;
  }
  return fmt::format("\x1b]99;i={0}:d=0;{1}{3}\x1b]99;i={0}:d=1:p=body;{2}{3}", id, title, body,
                     ST);
}

std::string wrap_for_tmux(std::string_view sequence) {
  std::string wrapped = "\x1bPtmux;";
  for (const char c : sequence) {
    // A lone ESC followed by a backslash would end the passthrough early. An osc99 sequence holds
    // four ESC bytes, two openers and two ST, so it grows by four here.
    if (c == ESC) wrapped += ESC;
    wrapped += c;
  }
  wrapped += ST;
  return wrapped;
}

}  // namespace orvane::notify
