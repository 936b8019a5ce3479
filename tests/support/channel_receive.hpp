#pragma once

#include "feed/alert_channel.hpp"
#include "feed/consumer_event.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace orvane::test {

// The next event on the channel, waiting for one as the main loop does (a ready wait, then a take
// without waiting); none once the channel is closed. A cancelled wait ends as a closed one.
inline boost::asio::awaitable<std::optional<ConsumerEvent>> next_event_of(AlertReceiver& receiver) {
  std::vector<ConsumerEvent> one;
  for (;;) {
    if (!receiver.try_receive_many(one, 1)) co_return std::nullopt;
    if (!one.empty()) co_return std::move(one.front());
    auto [ec] =
        co_await receiver.async_wait_ready(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec) co_return std::nullopt;
  }
}

}  // namespace orvane::test
