#include "ready/ready_queue.hpp"
#include "ready/return_lane.hpp"

#include <gtest/gtest.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tessaline_common {
namespace {

namespace asio = boost::asio;

// Whatever the mix of batches and partial takes (the front compacted on the way, the storage
// swapped when drained), every item comes out once, in order, and `queued` counts what is left.
// A run is written "+N" (append a batch of N new items) and "-N" (take at most N).
TEST(ReadyQueue, ItemsComeOutOnceAndInOrderWhateverTheMixOfBatchesAndTakes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"whole batches into a drained queue", "+3 -3 +2 -5"},
      {"partial takes then a batch: the front is compacted", "+6 -4 +3 -1 -9"},
      {"a batch while less than half is taken", "+6 -1 +2 -2 +1 -9"},
      {"single takes down to empty, then more", "+2 -1 -1 -1 +4 -4"},
  };
  for (const auto& [name, run] : cases) {
    SCOPED_TRACE(name);
    ReadyQueue<int> queue;
    int next = 0;
    std::size_t sent = 0;
    std::vector<int> out;
    std::istringstream steps(run);
    for (std::string step; steps >> step;) {
      const auto count = static_cast<std::size_t>(std::stoul(step.substr(1)));
      std::lock_guard lock(queue.mutex);
      if (step[0] == '+') {
        std::vector<int> batch(count);
        std::iota(batch.begin(), batch.end(), next);
        next += static_cast<int>(count);
        sent += count;
        queue.append(batch);
        EXPECT_TRUE(batch.empty());
      } else {
        const std::size_t before = queue.queued();
        EXPECT_EQ(queue.take(out, count), std::min(before, count));
      }
      EXPECT_EQ(queue.queued(), sent - out.size());
    }
    std::vector<int> expected(sent);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(out, expected);
  }
}

struct Holder {
  ReadyQueue<int> queue;
};

// Parks a wait on the holder's queue until an item is queued, as the channels do.
template <class Token>
auto async_park(const std::shared_ptr<Holder>& holder, Token&& token) {
  return asio::async_initiate<Token, void(boost::system::error_code)>(
      [holder](auto handler) {
        ReadyQueue<int>::park(holder, &Holder::queue, make_ready_wait(std::move(handler)),
                              [&holder] { return holder->queue.queued() > 0; });
      },
      token);
}

// One wait at a time: a second wait aborts the first, and only the second hears of the item.
TEST(ReadyQueue, ASecondWaitAbortsTheFirstAndTakesTheWakeUp) {
  asio::io_context io;
  auto holder = std::make_shared<Holder>();
  std::vector<std::string> ends;
  const auto wait = [&](std::string name) -> asio::awaitable<void> {
    auto [ec] = co_await async_park(holder, asio::as_tuple(asio::use_awaitable));
    ends.push_back(name + (ec ? ": aborted" : ": ready"));
  };
  asio::co_spawn(io, wait("first"), asio::detached);
  io.poll();
  asio::co_spawn(io, wait("second"), asio::detached);
  io.poll();
  ReadyWaitPtr woken;
  {
    std::lock_guard lock(holder->queue.mutex);
    holder->queue.push(1);
    woken = holder->queue.take_waiter();
  }
  ReadyQueue<int>::complete(std::move(woken));
  io.run();
  EXPECT_EQ(ends, (std::vector<std::string>{"first: aborted", "second: ready"}));
}

// Records given back are kept only once the producing side has taken some back (or from the
// start, for a lane made wanted), and never more than the bound; what is not kept is freed.
TEST(ReturnLane, KeepsNothingUntilAskedAndNoMoreThanItsBound) {
  ReturnLane<int, 3> lane;
  std::vector<int> given{1, 2};
  lane.give_back(given);
  EXPECT_TRUE(given.empty());
  std::vector<int> producer;
  lane.take_back(producer);
  EXPECT_TRUE(producer.empty()) << "given back before anyone asked: not kept";

  given = {1, 2, 3, 4, 5};
  lane.give_back(given);
  EXPECT_TRUE(given.empty());
  given = {6};
  lane.give_back(given);  // no room left
  producer = {9};
  lane.take_back(producer);
  EXPECT_EQ(producer, (std::vector<int>{9, 2, 3})) << "topped up to the bound";
  producer.clear();
  lane.take_back(producer);
  EXPECT_EQ(producer, (std::vector<int>{1})) << "what did not fit waited";

  ReturnLane<int, 3> wanted(true);
  given = {7};
  wanted.give_back(given);
  producer.clear();
  wanted.take_back(producer);
  EXPECT_EQ(producer, (std::vector<int>{7}));
}

}  // namespace
}  // namespace tessaline_common
