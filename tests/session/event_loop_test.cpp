// The main loop against a real channel, a pipe for the keys and a display writing into memory:
// bursts drawn in order with few redraws, a lone alert drawn at once, a quit key served after one
// batch at most.

#include "session/event_loop.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

class MemorySink final : public OutputSink {
 public:
  void write(std::string_view bytes) override {
    text.append(bytes);
    ++writes;
  }
  void flush() override {}
  std::string text;
  int writes = 0;
};

// A pipe standing in for the terminal: the loop reads keys from its read end.
struct KeyPipe {
  KeyPipe() { EXPECT_EQ(::pipe(fds.data()), 0); }
  ~KeyPipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void type(std::string_view keys) const {
    EXPECT_EQ(::write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  std::array<int, 2> fds{};
};

RowHandle row(const std::string& symbol) {
  auto alert = std::make_unique<AlertRow>();
  alert->symbol = symbol;
  alert->tier = QualityTier::B;
  return alert;
}

struct LoopRig {
  LoopRig(std::uint64_t max_alerts = 10'000) : display(config(max_alerts), {&out, &err}) {}

  static DisplayConfig config(std::uint64_t max_alerts) {
    DisplayConfig settings;
    settings.display_mode = DisplayMode::compact;
    settings.display_lines = 3;
    settings.max_alerts = max_alerts;
    settings.audio_alerts = false;
    return settings;
  }

  void queue(int count) {
    for (int i = 0; i < count; ++i) channel.sender.send(row("S" + std::to_string(i)));
  }

  // Runs the loop on `io` until it ends; at most `limit`.
  Ended run(asio::io_context& io, std::chrono::milliseconds limit = 10s,
            std::function<void()> fit_to_terminal = {}) {
    EventLoopParts parts{display, channel.receiver,          shutdown.sender, keys,
                         500ms,   std::move(fit_to_terminal)};
    auto ended = asio::co_spawn(io, run_event_loop(std::move(parts)), asio::use_future);
    io.run_for(limit);
    EXPECT_EQ(ended.wait_for(0s), std::future_status::ready) << "the loop did not end";
    return ended.get();
  }

  MemorySink out;
  MemorySink err;
  AlertDisplay display;
  AlertChannel channel = AlertChannel::create();
  ShutdownSignal shutdown = ShutdownSignal::create(false);
  KeyPipe pipe;
  KeyInput keys{pipe.fds[0]};
};

TEST(EventLoop, ABurstIsDrawnCompleteInOrderWithAFewRedraws) {
  asio::io_context io;
  LoopRig rig;
  rig.queue(3000);
  { AlertSender last = std::move(rig.channel.sender); }
  EXPECT_EQ(rig.run(io), Ended::lost);
  const auto& shown = rig.display.alerts();
  ASSERT_EQ(shown.size(), 3000U);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    ASSERT_EQ(shown[i].symbol, "S" + std::to_string(2999 - i)) << "newest first, none lost";
  }
  // A handful of batches (three by the item limit, more where a slow build meets the time limit)
  // and the first tick; one redraw per alert would be 3000.
  EXPECT_LE(rig.out.writes, 60);
  EXPECT_NE(rig.out.text.find(" 3000 alerts (compact) "), std::string::npos);
  EXPECT_FALSE(rig.shutdown.receiver.value()) << "the channel's end raises nothing";
}

TEST(EventLoop, AQuitKeyWaitsForOneBatchAtMost) {
  asio::io_context io;
  LoopRig rig;
  rig.queue(5000);
  rig.pipe.type("q");
  EXPECT_EQ(rig.run(io), Ended::shutdown);
  EXPECT_LE(rig.display.alerts().size(), ALERT_BATCH_LIMIT);
  EXPECT_TRUE(rig.shutdown.receiver.value());
}

TEST(EventLoop, ALoneAlertIsDrawnAtOnceAndKeysStillWorkAfterwards) {
  asio::io_context io;
  LoopRig rig;
  std::string seen_after_send;
  int input_flags = -1;
  asio::steady_timer later(io);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        later.expires_after(50ms);  // the first tick has been drawn by then
        co_await later.async_wait(asio::use_awaitable);
        rig.channel.sender.send(row("LONE"));
        later.expires_after(50ms);  // long before the next tick, 500 ms after the first
        co_await later.async_wait(asio::use_awaitable);
        seen_after_send = rig.out.text;
        // Waiting for keys left the input's own mode alone: a terminal shares it with standard
        // output, which must stay blocking.
        input_flags = ::fcntl(rig.pipe.fds[0], F_GETFL);
        rig.pipe.type("x\x1b");  // a plain key, then Escape
      },
      asio::detached);
  EXPECT_EQ(rig.run(io), Ended::shutdown);
  EXPECT_NE(seen_after_send.find("LONE"), std::string::npos);
  EXPECT_NE(seen_after_send.find(" 1 alerts (compact) "), std::string::npos);
  ASSERT_NE(input_flags, -1);
  EXPECT_EQ(input_flags & O_NONBLOCK, 0);
}

// A resize (SIGWINCH) has the display fitted to the terminal again and redrawn at once, not at
// the next tick; the loop also fits it once as it starts.
TEST(EventLoop, AResizeIsFittedAndDrawnAtOnce) {
  asio::io_context io;
  LoopRig rig;
  int fits = 0;
  TerminalSize size{120, 40};
  const auto fit = [&] {
    ++fits;
    rig.display.resize(size);
  };
  int fits_at_start = -1;
  int writes_before = 0;
  std::string drawn_after_resize;
  asio::steady_timer later(io);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        later.expires_after(50ms);  // the first tick has been drawn by then
        co_await later.async_wait(asio::use_awaitable);
        fits_at_start = fits;
        writes_before = rig.out.writes;
        size = TerminalSize{80, 6};  // room for the frame and one compact line
        ::kill(::getpid(), SIGWINCH);
        later.expires_after(100ms);  // long before the next tick
        co_await later.async_wait(asio::use_awaitable);
        const std::size_t home = rig.out.text.rfind("\x1b[H");
        if (home != std::string::npos) drawn_after_resize = rig.out.text.substr(home);
        rig.pipe.type("q");
      },
      asio::detached);
  EXPECT_EQ(rig.run(io, 10s, fit), Ended::shutdown);
  EXPECT_EQ(fits_at_start, 1);
  EXPECT_EQ(fits, 2);
  EXPECT_EQ(rig.display.shown_lines(), 1U);
  EXPECT_GT(rig.out.writes, writes_before);
  EXPECT_EQ(drawn_after_resize.find("\x1b[H\r\x1b[K\n"), 0U) << "from the window's top";
  EXPECT_TRUE(drawn_after_resize.ends_with("\r\x1b[J")) << "the rest of the window blanked";
}

}  // namespace
}  // namespace orvane
