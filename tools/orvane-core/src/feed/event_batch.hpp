#pragma once

#include "feed/alert_channel.hpp"
#include "feed/alert_return_lane.hpp"
#include "journal/journal.hpp"

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvane {

// Events a feed decoded from data that had already arrived, held back until the feed is about to
// wait for the network (or the batch is full), then queued on the alert channel in one go: the
// main loop then wakes once per batch and draws once, however many messages one read brought.
class EventBatch {
 public:
  static constexpr std::size_t MAX_HELD = 256;

  explicit EventBatch(AlertSender& sender) : sender_(sender), returned_(sender.return_lane()) {}
  EventBatch(const EventBatch&) = delete;
  EventBatch& operator=(const EventBatch&) = delete;
  ~EventBatch() { flush(); }

  // Journals the messages of the events added from now on; none: nothing is journalled.
  void set_journal(Journal* journal) { journal_ = journal; }

  // The message of the event added last (or about to be), as it came from the wire, for the
  // journal.
  void record(std::string_view message) {
    if (journal_ != nullptr) journal_->record(message);
  }

  // Events held and not queued yet.
  std::size_t held() const { return held_.size(); }

  void add(ConsumerEvent event) {
    held_.push_back(std::move(event));
    if (held_.size() >= MAX_HELD) flush();
  }

  // The message to decode the next server message into. Once rows have come back from the
  // display it holds one of them, so an alert decoded over it allocates nothing.
  FeedMessage& decode_target() {
    auto* row = std::get_if<RowHandle>(&target_);
    if (row == nullptr || !*row) {
      RowHandle returned = returned_.take_row();
      if (returned) target_.emplace<RowHandle>(std::move(returned));
    }
    return target_;
  }

  // Adds the alert row decode_target() holds, by its handle, and puts a row that came back in its
  // place (or none, so that the next decode makes one unless rows have come back by then).
  void add_target_row() {
    RowHandle& row = std::get<RowHandle>(target_);
    held_.emplace_back(std::in_place_type<RowHandle>, std::move(row));
    row = returned_.take_row();
    if (held_.size() >= MAX_HELD) flush();
  }

  // The record to decode the next evaluated alert over: one the main loop has converted and
  // handed back, once there are such (its strings keep their storage), else a new one.
  EvaluatedAlert& alert_target() {
    if (!alert_target_) alert_target_ = returned_.take_alert();
    return *alert_target_;
  }

  // Adds the evaluated alert alert_target() holds, by its handle; as history (HistoricalAlert)
  // when it is from before the run.
  void add_target_alert(bool history = false) {
    if (history) {
      held_.emplace_back(HistoricalAlert{std::move(alert_target_)});
    } else {
      held_.emplace_back(std::in_place_type<EvaluatedAlertHandle>, std::move(alert_target_));
    }
    if (held_.size() >= MAX_HELD) flush();
  }

  // Queues what is held, in order, first taking back what the main loop has given back since the
  // last batch. Nothing is held afterwards, whether or not the receiver still exists. The
  // journal's lines for the batch reach the file first.
  void flush() {
    if (journal_ != nullptr) journal_->flush();
    if (!held_.empty()) {
      returned_.top_up();
      sender_.send_many(held_);
    }
    held_.clear();
  }

 private:
  AlertSender& sender_;
  std::vector<ConsumerEvent> held_;
  FeedMessage target_{std::in_place_type<PingMessage>};
  EvaluatedAlertHandle alert_target_;
  ReturnedRecords returned_;  // the way back's end here: what the decode targets are taken from
  Journal* journal_ = nullptr;
};

}  // namespace orvane
