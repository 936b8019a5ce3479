// The real sink on a file descriptor and the system clock in the local zone.

#include "display/display_output.hpp"
#include "display/synchronized_sink.hpp"
#include "display_fixture.hpp"

#include "scoped_time_zone.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace orvane {
namespace {

// More than a pipe holds at once, so the sink must keep writing as the reader drains it; also when
// the descriptor is non-blocking (a terminal shares its mode with whoever set it on standard
// input) and the reader is slow, so that writes meet a full pipe.
class FdSinkThroughAPipe : public testing::TestWithParam<bool> {};

TEST_P(FdSinkThroughAPipe, WritesEveryByte) {
  const bool non_blocking = GetParam();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  if (non_blocking) {
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  }
  std::string payload;
  for (int i = 0; payload.size() < 300'000; ++i) payload += std::to_string(i) + "\u2502";
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
      received.append(buffer, n);
      if (non_blocking) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  {
    FdSink sink(fds[1], nullptr);
    sink.write(payload);
    sink.flush();
  }
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(received, payload);
}

INSTANTIATE_TEST_SUITE_P(Modes, FdSinkThroughAPipe, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& mode) {
                           return mode.param ? "NonBlocking" : "Blocking";
                         });

// Every redraw is one synchronized update in one write; its own bytes are unchanged, and the
// display's frames through it are those it draws without it.
TEST(SynchronizedSink, BracketsEachWriteAsOneUpdate) {
  test::CaptureSink inner;
  display::SynchronizedSink synchronized(inner);
  synchronized.write("\x1b[5A\r\x1b[Kframe");
  synchronized.flush();
  synchronized.write("");
  ASSERT_EQ(inner.events.size(), 3U);
  EXPECT_EQ(inner.events[0], "\x1b[?2026h\x1b[5A\r\x1b[Kframe\x1b[?2026l");
  EXPECT_EQ(inner.events[1], test::CaptureSink::FLUSH);
  EXPECT_EQ(inner.events[2], "\x1b[?2026h\x1b[?2026l");

  test::DisplayRig plain(test::display_config(DisplayMode::standard, 3));
  test::CaptureSink bracketed_out;
  test::CaptureSink err;
  display::SynchronizedSink bracketing(bracketed_out);
  AlertDisplay bracketed(
      test::display_config(DisplayMode::standard, 3),
      DisplayOutput{&bracketing, &err, [] { return test::local_time(8, 5, 3); }});
  for (AlertDisplay* display : {&plain.display, &bracketed}) {
    display->add_alert(test::full_row("ABCD"));
    display->add_alert(test::bare_row("WXYZ"));
  }
  ASSERT_EQ(bracketed_out.events.size(), plain.out.events.size());
  for (std::size_t i = 0; i < plain.out.events.size(); ++i) {
    if (plain.out.events[i] == test::CaptureSink::FLUSH) continue;
    EXPECT_EQ(bracketed_out.events[i], std::string(display::BEGIN_SYNCHRONIZED_UPDATE) +
                                           plain.out.events[i] +
                                           std::string(display::END_SYNCHRONIZED_UPDATE));
  }
}

TEST(LocalNow, CarriesTheZoneOffset) {
  const LocalTime now = [] {
    const test::ScopedTimeZone zone("XYZ-3");  // POSIX sign: three hours east of UTC
    return local_now();
  }();
  EXPECT_EQ(now.utc_offset, std::chrono::hours(3));
  // In whole milliseconds: a count GoogleTest can print (instants count nanoseconds in 128 bits).
  const auto drift = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now() - now.utc);
  EXPECT_LT(std::chrono::abs(drift), std::chrono::seconds(5));
}

}  // namespace
}  // namespace orvane
