/*
 * Assembles the bracketed update in one reused buffer, then passes it on whole.
 */
#include "display/synchronized_sink.hpp"

namespace orvane::display {

void SynchronizedSink::write(std::string_view bytes) {
  buffer_.assign(BEGIN_SYNCHRONIZED_UPDATE);
  buffer_ += bytes;
  buffer_ += END_SYNCHRONIZED_UPDATE;
  inner_.write(buffer_);
}

}  // namespace orvane::display
