#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::sim {

struct PublisherSettings {
  std::string url;
  std::string exchange;
  double rate = 2.0;                   // alerts per second
  std::optional<std::uint64_t> seed;   // the same bodies on every run when set
  std::optional<std::uint64_t> count;  // alerts before stopping; endless without
  double malformed = 0.0;              // share of spoiled bodies
};

// Publishes evaluated-alert bodies to the fanout exchange (declared first) until the count is
// reached, each confirmed by the broker before the next; a lost connection is retried every
// second, the body it did not confirm sent again and the ones meanwhile not made. Returns the
// process's exit status: 1 when the broker cannot be reached at the start.
boost::asio::awaitable<int> publish_alerts(PublisherSettings settings);

}  // namespace orvane::sim
