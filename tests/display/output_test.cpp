// The real sink on a file descriptor and the system clock in the local zone.

#include "display/display_output.hpp"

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
