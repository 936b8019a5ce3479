/*
 * Keeps streams by id, with next_id_ as the dividing line: lower ids are finished and store
 * nothing more, while the others gain an entry at their first event, be it data, a reset or a
 * close.
 */
#include "quic/uni_stream_queue.hpp"

namespace orvane {

std::size_t UniStreamQueue::push(std::int64_t id, std::string_view bytes, bool fin) {
  if (id < next_id_) return bytes.size();
  Stream& stream = streams_[id];
  stream.data.append(bytes);
  stream.fin = stream.fin || fin;
  return 0;
}

void UniStreamQueue::reset(std::int64_t id) {
  if (id < next_id_) return;
  streams_[id].reset = true;
}

bool UniStreamQueue::close(std::int64_t id) {
  if (id < next_id_) return true;
  Stream& stream = streams_[id];
  stream.closed = true;
  // Closed without its end, the stream can never complete, so the reader must see a reset.
  if (!stream.fin) stream.reset = true;
  return false;
}

UniStreamQueue::Stream* UniStreamQueue::head() {
  const auto found = streams_.find(next_id_);
  return found == streams_.end() ? nullptr : &found->second;
}

UniStreamQueue::Taken UniStreamQueue::pop() {
  Taken taken;
  if (const auto found = streams_.find(next_id_); found != streams_.end()) {
    taken = {found->second.data.size(), found->second.closed};
    streams_.erase(found);
  }
  // Moves on even when the head never appeared; its late bytes are then refused by push().
  next_id_ += ID_STEP;
  return taken;
}

std::size_t UniStreamQueue::waiting() const {
  return streams_.size() - (streams_.contains(next_id_) ? 1 : 0);
}

}  // namespace orvane
