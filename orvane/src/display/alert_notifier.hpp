#pragma once

// Where the display hands the alerts that deserve a desktop notification (tier A, or a symbol of
// the watchlist), and when what is due may go out: after a redraw's own write, so that a
// notification never lands inside a redraw. The display decides; what is written, and how often,
// is the notifier's.

#include "model/alert_row.hpp"

namespace orvane {

class AlertNotifier {
 public:
  virtual void hold(const AlertRow& row) = 0;
  // Writes what is due now, if anything.
  virtual void send_due() = 0;

 protected:
  AlertNotifier() = default;
  AlertNotifier(const AlertNotifier&) = default;
  AlertNotifier& operator=(const AlertNotifier&) = default;
  ~AlertNotifier() = default;
};

}  // namespace orvane
