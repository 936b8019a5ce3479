#include "quic/uni_stream_queue.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(QuicUniStreamQueue, HandsOutStreamsInTheOrderTheServerOpenedThem) {
  UniStreamQueue queue;
  EXPECT_EQ(queue.push(7, "second", true), 0U);
  EXPECT_EQ(queue.head(), nullptr) << "stream 3 has not arrived yet";
  EXPECT_EQ(queue.waiting(), 1U);

  EXPECT_EQ(queue.push(3, "fir", false), 0U);
  ASSERT_NE(queue.head(), nullptr);
  EXPECT_EQ(queue.head_id(), 3);
  EXPECT_EQ(queue.head()->data, "fir");
  EXPECT_FALSE(queue.head()->fin);
  queue.push(3, "st", true);
  EXPECT_EQ(queue.head()->data, "first");
  EXPECT_TRUE(queue.head()->fin);

  EXPECT_EQ(queue.pop().unread, 5U);
  ASSERT_NE(queue.head(), nullptr);
  EXPECT_EQ(queue.head_id(), 7);
  EXPECT_EQ(queue.head()->data, "second");
  EXPECT_EQ(queue.waiting(), 0U);
}

TEST(QuicUniStreamQueue, DataOfAFinishedStreamIsThrownAwayAndCounted) {
  UniStreamQueue queue;
  queue.push(3, "abc", false);
  queue.head()->data.clear();  // the read loop took it
  EXPECT_EQ(queue.pop().unread, 0U);
  EXPECT_EQ(queue.push(3, "late bytes", true), 10U);
  queue.reset(3);
  EXPECT_EQ(queue.head(), nullptr);
  EXPECT_EQ(queue.waiting(), 0U);
}

TEST(QuicUniStreamQueue, AResetReachesTheStreamAndAnEmptyStreamCanBePopped) {
  UniStreamQueue queue;
  queue.reset(3);
  ASSERT_NE(queue.head(), nullptr);
  EXPECT_TRUE(queue.head()->reset);
  EXPECT_EQ(queue.pop().unread, 0U);
  EXPECT_EQ(queue.head_id(), 7);
  // A stream with nothing but its end is there too.
  queue.push(7, "", true);
  ASSERT_NE(queue.head(), nullptr);
  EXPECT_TRUE(queue.head()->fin);
  EXPECT_TRUE(queue.head()->data.empty());
}

// The library closes a stream as soon as its end arrives, usually before the read loop takes it;
// the stream's credit goes back once both have happened, whichever is last.
TEST(QuicUniStreamQueue, AStreamClosedByTheLibraryIsReportedWhenTakenOrAtOnce) {
  UniStreamQueue queue;
  queue.push(3, "whole", true);
  EXPECT_FALSE(queue.close(3)) << "still waiting for the read loop";
  ASSERT_NE(queue.head(), nullptr);
  EXPECT_FALSE(queue.head()->reset) << "its end came, nothing was lost";
  const UniStreamQueue::Taken first = queue.pop();
  EXPECT_TRUE(first.closed);
  EXPECT_EQ(first.unread, 5U);

  queue.push(7, "part", false);
  const UniStreamQueue::Taken second = queue.pop();  // given up before its end
  EXPECT_FALSE(second.closed);
  EXPECT_TRUE(queue.close(7)) << "taken already: the credit is due now";

  // Closed without its end and before any data: the read loop sees it as reset.
  EXPECT_FALSE(queue.close(11));
  ASSERT_NE(queue.head(), nullptr);
  EXPECT_TRUE(queue.head()->reset);
  EXPECT_EQ(queue.waiting(), 0U);
}

}  // namespace
}  // namespace orvane
