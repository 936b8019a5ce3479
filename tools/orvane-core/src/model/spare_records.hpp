#pragma once

#include "model/alert_row.hpp"
#include "model/evaluated_alert.hpp"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace orvane {

// Records let go, kept with their strings' storage for new ones to be decoded or converted over:
// at most MAX_SPARE_ROWS. A record offered when the stack is full stays with its owner, which
// frees it. Each side of the alert channel holds its own (the display the rows it let go, the
// main loop the evaluated alerts it converted, a feed's batch the records its decoders write
// over); the channel's return lane carries them from the one side to the other
// (feed/alert_return_lane.hpp).
template <class Record>
class SpareRecords {
 public:
  using Handle = std::unique_ptr<Record>;

  // A kept record, or none (an empty handle) when none is kept.
  Handle take() {
    if (kept_.empty()) return nullptr;
    Handle record = std::move(kept_.back());
    kept_.pop_back();
    return record;
  }

  // A kept record, or a new one when none is kept.
  Handle take_or_make() {
    if (kept_.empty()) return std::make_unique<Record>();
    return take();
  }

  // Takes `record` over when there is room; otherwise leaves it to the caller.
  void keep(Handle&& record) {
    if (kept_.size() < MAX_SPARE_ROWS) kept_.push_back(std::move(record));
  }

  std::size_t size() const { return kept_.size(); }
  bool empty() const { return kept_.empty(); }
  auto begin() const { return kept_.begin(); }
  auto end() const { return kept_.end(); }

  // The records themselves, for the return lane, which moves them a vector at a time.
  std::vector<Handle>& stock() { return kept_; }

 private:
  std::vector<Handle> kept_;
};

using SpareRows = SpareRecords<AlertRow>;
using SpareAlerts = SpareRecords<EvaluatedAlert>;

}  // namespace orvane
