#pragma once

#include "model/spare_records.hpp"
#include "ready/return_lane.hpp"

#include <memory>
#include <utility>

namespace orvane {

// The alert channel's way back, which the channel owns beside its queue: the rows the display let
// go and the evaluated alerts the main loop converted return to the feed, whose decoders write
// new alerts over them, so that an alert decoded over a record that came back allocates nothing.
// The main loop gives back once per batch it shows; the feed takes back once per batch it sends.
// Each kind is kept only once the feed has taken some back (a RabbitMQ feed decodes no rows, and
// the rows a WebSocket feed's main loop lets go would otherwise wait here for nothing); the rest
// are freed by the side that gives them.
class AlertReturnLane {
 public:
  // The main loop's side; `spares` is left empty.
  void give_back(SpareRows& spares) { rows_.give_back(spares.stock()); }
  void give_back(SpareAlerts& spares) { alerts_.give_back(spares.stock()); }

  // The feed's side: `spares` takes what room allows of those given back.
  void take_back(SpareRows& spares) { rows_.take_back(spares.stock()); }
  void take_back(SpareAlerts& spares) { alerts_.take_back(spares.stock()); }

 private:
  tessaline_common::ReturnLane<RowHandle, MAX_SPARE_ROWS> rows_;
  tessaline_common::ReturnLane<EvaluatedAlertHandle, MAX_SPARE_ROWS> alerts_;
};

// The feed's end of the lane: the records its decoders write over, topped up from the lane before
// each batch goes. A kind is asked for from the first record of it taken here on.
class ReturnedRecords {
 public:
  explicit ReturnedRecords(std::shared_ptr<AlertReturnLane> lane) : lane_(std::move(lane)) {}

  // A row that came back, or none: the decoder then makes one.
  RowHandle take_row() {
    rows_asked_ = true;
    return rows_.take();
  }

  // An evaluated alert that came back, or a new one.
  EvaluatedAlertHandle take_alert() {
    alerts_asked_ = true;
    return alerts_.take_or_make();
  }

  // Takes back what came back of the kinds asked for so far.
  void top_up() {
    if (!lane_) return;
    if (rows_asked_) lane_->take_back(rows_);
    if (alerts_asked_) lane_->take_back(alerts_);
  }

 private:
  std::shared_ptr<AlertReturnLane> lane_;
  SpareRows rows_;
  SpareAlerts alerts_;
  bool rows_asked_ = false;
  bool alerts_asked_ = false;
};

}  // namespace orvane
