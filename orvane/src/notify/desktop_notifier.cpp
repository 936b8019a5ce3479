/*
 * Writes at most one paced notification per call, wrapped for tmux when asked.
 */
#include "notify/desktop_notifier.hpp"

#include "notify/notification_text.hpp"

#include <utility>

namespace orvane::notify {

DesktopNotifier::DesktopNotifier(NotificationKind kind, bool through_tmux, OutputSink& out, Now now)
    : kind_(kind), through_tmux_(through_tmux), out_(out), now_(std::move(now)) {}

void DesktopNotifier::send_due() {
  if (!pacer_.due()) return;  // the common case: no clock read
  const auto body = pacer_.take(now_());
  if (!body) return;
  // The count rises only when there is a body to send, so the sequences are numbered from 1
  // without gaps.
  std::string sequence = notification_sequence(kind_, NOTIFICATION_TITLE, *body, ++sent_);
  if (through_tmux_) sequence = wrap_for_tmux(sequence);
  out_.write(sequence);
  out_.flush();
}

}  // namespace orvane::notify
