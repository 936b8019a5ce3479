#pragma once

// Desktop notifications written to the terminal: the pacer's bodies in the chosen sequence,
// wrapped for tmux when the program runs inside it. The display hands over the alerts that
// deserve one and calls send_due() after a redraw's write (see display/alert_notifier.hpp).

#include "display/alert_notifier.hpp"
#include "display/display_output.hpp"
#include "model/alert_row.hpp"
#include "notify/notification_kind.hpp"
#include "notify/notification_pacer.hpp"

#include <cstddef>
#include <functional>
#include <optional>

namespace orvane::notify {

class DesktopNotifier final : public AlertNotifier {
 public:
  using Clock = NotificationPacer::Clock;
  using Now = std::function<Clock::time_point()>;

  // `out` must outlive the notifier.
  DesktopNotifier(NotificationKind kind, bool through_tmux, OutputSink& out, Now now = Clock::now);

  void hold(const AlertRow& row) override { pacer_.hold(row); }

  // Writes the notification due now, if any.
  void send_due() override;

 private:
  NotificationKind kind_;
  bool through_tmux_;
  OutputSink& out_;
  Now now_;
  NotificationPacer pacer_;
  std::size_t sent_ = 0;
};

}  // namespace orvane::notify
