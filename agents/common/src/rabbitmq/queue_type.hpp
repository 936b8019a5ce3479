#pragma once

#include <cstdint>

namespace tessaline_common {

// What kind of queue the work queue and its DLQ are. A classic queue lives on one node and, not
// durable, goes with it; a quorum queue is replicated over the cluster's nodes (durable, as the
// broker requires) and outlives any one of them and a restart of the broker. A header of its own,
// so that the configuration names it without the rest of the library.
enum class QueueType : std::uint8_t { classic, quorum };

}  // namespace tessaline_common
