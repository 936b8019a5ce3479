// The real sink on a file descriptor and the system clock in the local zone.

#include "display_output.hpp"

#include "scoped_time_zone.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace orvane {
namespace {

// More than a pipe holds at once, so the sink must keep writing as the reader drains it.
TEST(FdSink, WritesEveryByteThroughAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string payload;
  for (int i = 0; payload.size() < 300'000; ++i) payload += std::to_string(i) + "\u2502";
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, n);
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
