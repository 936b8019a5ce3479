// Desktop notifications: the sequence chosen for a terminal, the text it carries (hostile text
// cleaned, long text cut), the pace (one per 2 s, the rest folded) and where the display writes
// them (after a redraw, never inside one).

#include "display/text.hpp"
#include "display_fixture.hpp"
#include "notify/desktop_notifier.hpp"
#include "notify/notification_kind.hpp"
#include "notify/notification_pacer.hpp"
#include "notify/notification_text.hpp"
#include "util/outside_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;
using notify::NotificationKind;
using notify::TerminalEnvironment;
using Clock = notify::NotificationPacer::Clock;

struct KindCase {
  const char* name;
  NotifyMode mode;
  TerminalEnvironment env;
  std::optional<NotificationKind> expected;
};

TEST(Notification, TheKindFollowsTheModeAndForAutoTheTerminal) {
  const std::vector<KindCase> cases = {
      {"off in kitty", NotifyMode::off, {"xterm-kitty", "", "1", "", ""}, std::nullopt},
      {"kitty window",
       NotifyMode::automatic,
       {"xterm-256color", "", "3", "", ""},
       NotificationKind::osc99},
      {"kitty TERM",
       NotifyMode::automatic,
       {"xterm-kitty", "", "", "", ""},
       NotificationKind::osc99},
      {"iTerm2",
       NotifyMode::automatic,
       {"xterm-256color", "iTerm.app", "", "", ""},
       NotificationKind::osc9},
      {"WezTerm",
       NotifyMode::automatic,
       {"xterm-256color", "WezTerm", "", "", ""},
       NotificationKind::osc9},
      {"Ghostty",
       NotifyMode::automatic,
       {"xterm-ghostty", "ghostty", "", "", ""},
       NotificationKind::osc9},
      {"foot", NotifyMode::automatic, {"foot-extra", "", "", "", ""}, NotificationKind::osc9},
      {"Windows Terminal",
       NotifyMode::automatic,
       {"xterm-256color", "", "", "a1b2", ""},
       NotificationKind::osc777},
      {"urxvt",
       NotifyMode::automatic,
       {"rxvt-unicode-256color", "", "", "", ""},
       NotificationKind::osc777},
      {"kitty wins over Windows Terminal",
       NotifyMode::automatic,
       {"xterm-kitty", "", "", "x", ""},
       NotificationKind::osc99},
      {"an unknown terminal",
       NotifyMode::automatic,
       {"xterm-256color", "Apple_Terminal", "", "", ""},
       std::nullopt},
      {"tmux alone",
       NotifyMode::automatic,
       {"tmux-256color", "tmux", "", "", "/tmp/t,1,0"},
       std::nullopt},
      {"kitty under tmux",
       NotifyMode::automatic,
       {"tmux-256color", "tmux", "7", "", "/tmp/t,1,0"},
       NotificationKind::osc99},
      {"empty variables", NotifyMode::automatic, {}, std::nullopt},
      {"osc9 anywhere", NotifyMode::osc9, {}, NotificationKind::osc9},
      {"osc777 in kitty",
       NotifyMode::osc777,
       {"xterm-kitty", "", "1", "", ""},
       NotificationKind::osc777},
      {"osc99 anywhere", NotifyMode::osc99, {"dumb", "", "", "", ""}, NotificationKind::osc99},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(notify::choose_kind(c.mode, c.env), c.expected) << c.name;
  }
  EXPECT_TRUE(notify::inside_tmux({"screen", "tmux", "", "", "/tmp/tmux-0/default,9,0"}));
  EXPECT_FALSE(notify::inside_tmux({"screen", "tmux", "", "", ""}));
}

TEST(Notification, EachKindHasItsSequenceAndTmuxDoublesEveryEscape) {
  EXPECT_EQ(notify::notification_sequence(NotificationKind::osc9, "orvane", "A AAPL", 1),
            "\x1b]9;orvane: A AAPL\x07");
  EXPECT_EQ(notify::notification_sequence(NotificationKind::osc777, "orvane", "A AAPL", 1),
            "\x1b]777;notify;orvane;A AAPL\x07");
  EXPECT_EQ(notify::notification_sequence(NotificationKind::osc99, "orvane", "A AAPL", 7),
            "\x1b]99;i=7:d=0;orvane\x1b\\\x1b]99;i=7:d=1:p=body;A AAPL\x1b\\");
  EXPECT_EQ(notify::wrap_for_tmux("\x1b]9;orvane: A\x07"),
            "\x1bPtmux;\x1b\x1b]9;orvane: A\x07\x1b\\");
  EXPECT_EQ(notify::wrap_for_tmux("\x1b]99;i=1:d=0;t\x1b\\"),
            "\x1bPtmux;\x1b\x1b]99;i=1:d=0;t\x1b\x1b\\\x1b\\");
}

AlertRow alert(std::string symbol, QualityTier tier = QualityTier::A) {
  AlertRow row = full_row(std::move(symbol));
  row.tier = tier;
  row.tier_display = std::string(info(tier).letter);
  return row;
}

TEST(Notification, TheSummarySaysTierSymbolTypeAndPrice) {
  AlertRow row = alert("AAPL");
  row.price = 187.4199;
  EXPECT_EQ(notify::alert_summary(row), "A AAPL HOD Break 187.42");
  row.tier = QualityTier::B;
  row.alert_type = AlertType::volume_acceleration;
  row.price = 3.0;
  EXPECT_EQ(notify::alert_summary(row), "B AAPL Volume Accel 3.00");
}

// No control character of any kind survives, whatever sequence it was meant to open, and stray
// bytes that are not UTF-8 (a lone 0x9B is an 8-bit CSI) go too.
TEST(Notification, HostileSymbolsLoseEveryControlCharacter) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"EV\x1b]0;PWNED\x07", "EV]0;PWNED"},
      {"A\x1b[2JB", "A[2JB"},
      {"\xc2\x9b"
       "2J"
       "C1",
       "2JC1"},
      {"DEL\x7f", "DEL"},
      {std::string("NUL\0X", 5), "NULX"},
      {"raw\x9b"
       "1m",
       "raw1m"},
      {"\xce\xbc"
       "S\xe2\x80\xa6",
       "\xce\xbc"
       "S\xe2\x80\xa6"},  // plain UTF-8 stays
  };
  for (const auto& [sent, kept] : cases) {
    std::string clean;
    notify::append_clean_symbol(clean, sent);
    EXPECT_EQ(clean, kept) << outside_text::loggable(sent);
    const std::string summary = notify::alert_summary(alert(sent));
    EXPECT_FALSE(outside_text::has_control(summary)) << outside_text::loggable(summary);
    EXPECT_EQ(summary, "A " + kept + " HOD Break 12.50");
  }
}

TEST(Notification, ALongBodyIsCutTo160BytesOnACharacterBoundary) {
  // "A X" then 'μ' (2 bytes) repeated: byte 160 falls in the middle of a character.
  std::string symbol = "X";
  for (int i = 0; i < 100; ++i) symbol += "\xce\xbc";
  const std::string summary = notify::alert_summary(alert(symbol));
  EXPECT_EQ(summary.size(), 160U - 1);
  EXPECT_EQ(summary, "A " + symbol.substr(0, 157));  // 78 whole characters and no half one
  std::string text = "ab\xe2\x82\xac";               // "ab€"
  text::cut_to_bytes(text, 4);
  EXPECT_EQ(text, "ab");
  text::cut_to_bytes(text, 2);
  EXPECT_EQ(text, "ab");
  const std::string folded = notify::folded_summary(std::string(300, 'S'), 4);
  EXPECT_EQ(folded, std::string(160, 'S'));
}

TEST(Notification, OnePer2SecondsWithTheAlertsBetweenFolded) {
  notify::NotificationPacer pacer;
  const Clock::time_point t0{};
  EXPECT_EQ(pacer.due(), std::nullopt);
  EXPECT_EQ(pacer.take(t0), std::nullopt);

  pacer.hold(alert("AAPL"));
  EXPECT_EQ(pacer.take(t0), "A AAPL HOD Break 12.50");  // the first goes at once

  for (const char* symbol : {"MSFT", "NVDA", "TSLA", "AMZN", "META"}) pacer.hold(alert(symbol));
  EXPECT_EQ(pacer.due(), t0 + 2s);
  EXPECT_EQ(pacer.take(t0 + 1999ms), std::nullopt);
  EXPECT_EQ(pacer.take(t0 + 2s), "MSFT and 4 more");
  EXPECT_EQ(pacer.due(), std::nullopt);

  // A single alert held past the gap is told in full.
  pacer.hold(alert("ORCL"));
  EXPECT_EQ(pacer.take(t0 + 3s), std::nullopt);
  EXPECT_EQ(pacer.take(t0 + 4s), "A ORCL HOD Break 12.50");

  // After a long quiet, the next one goes at once again.
  pacer.hold(alert("IBM"));
  EXPECT_EQ(pacer.take(t0 + 60s), "A IBM HOD Break 12.50");
}

TEST(Notification, ABurstOf10000GivesAHandful) {
  notify::NotificationPacer pacer;
  Clock::time_point now{};
  std::vector<std::string> shown;
  // 10,000 alerts over 5 s, one every half millisecond, with a look after each.
  for (int i = 0; i < 10000; ++i) {
    pacer.hold(alert("S" + std::to_string(i)));
    if (auto body = pacer.take(now)) shown.push_back(*body);
    now += 500us;
  }
  if (auto body = pacer.take(now + 2s)) shown.push_back(*body);
  ASSERT_EQ(shown.size(), 4U);
  EXPECT_EQ(shown[0], "A S0 HOD Break 12.50");
  EXPECT_EQ(shown[1], "S1 and 3999 more");
  EXPECT_EQ(shown[2], "S4001 and 3999 more");
  EXPECT_EQ(shown[3], "S8001 and 1998 more");
}

// A display with a notifier on its own capture sink and a clock the test moves.
struct NotifyRig {
  explicit NotifyRig(DisplayConfig config, bool through_tmux = false)
      : rig(std::move(config)),
        notifier(NotificationKind::osc9, through_tmux, rig.out, [this] { return now; }) {
    rig.display.notify_with(&notifier);
  }
  Clock::time_point now{};
  DisplayRig rig;
  notify::DesktopNotifier notifier;
};

bool is_notification(const std::string& event) {
  return event.starts_with("\x1b]9;") || event.starts_with("\x1bPtmux;");
}

std::vector<std::string> notifications(const CaptureSink& sink) {
  std::vector<std::string> found;
  for (const std::string& event : sink.events) {
    if (is_notification(event)) found.push_back(event);
  }
  return found;
}

TEST(Notification, TheDisplayWritesOneAfterTheRedrawThatShowsTheAlert) {
  NotifyRig n(display_config(DisplayMode::compact, 3));
  n.rig.display.print_header();
  n.rig.out.reset();
  n.rig.display.add_alert(alert("AAPL"));
  // The redraw, then the notification in a write of its own: never inside a frame.
  ASSERT_EQ(n.rig.out.events.size(), 4U);
  EXPECT_NE(n.rig.out.events[0].find("AAPL"), std::string::npos);
  EXPECT_EQ(n.rig.out.events[0].find("\x1b]"), std::string::npos);
  EXPECT_EQ(n.rig.out.events[2], "\x1b]9;orvane: A AAPL HOD Break 12.50\x07");

  // Within 2 s: drawn, held; a later redraw past the gap carries the fold.
  n.rig.display.add_alert(alert("MSFT"));
  n.rig.display.add_alert(alert("NVDA"));
  EXPECT_EQ(notifications(n.rig.out).size(), 1U);
  n.now += 2s;
  n.rig.display.render();
  EXPECT_EQ(notifications(n.rig.out),
            (std::vector<std::string>{"\x1b]9;orvane: A AAPL HOD Break 12.50\x07",
                                      "\x1b]9;orvane: MSFT and 1 more\x07"}));
}

TEST(Notification, TierAAndWatchlistAlertsFireAndOthersDoNot) {
  DisplayConfig config = display_config(DisplayMode::compact, 3, 100, "C", false);
  config.watchlist = {"WTCH"};
  NotifyRig n(config, true);
  n.rig.display.print_header();
  for (const auto& [symbol, tier] : std::vector<std::pair<std::string, QualityTier>>{
           {"PLNB", QualityTier::B}, {"PLNC", QualityTier::C}}) {
    n.rig.display.add_alert(alert(symbol, tier));
  }
  EXPECT_TRUE(notifications(n.rig.out).empty());
  n.rig.display.add_alert(alert("WTCH", QualityTier::C));
  n.now += 10s;
  n.rig.display.add_alert(alert("BIGA", QualityTier::A));
  EXPECT_EQ(
      notifications(n.rig.out),
      (std::vector<std::string>{"\x1bPtmux;\x1b\x1b]9;orvane: C WTCH HOD Break 12.50\x07\x1b\\",
                                "\x1bPtmux;\x1b\x1b]9;orvane: A BIGA HOD Break 12.50\x07\x1b\\"}));
}

// Below the minimum tier nothing is added, so nothing is told; the bell's own setting does not
// matter, and a batch tells its alerts once, after its one redraw.
TEST(Notification, OnlyAddedAlertsFireAndABatchTellsThemAfterItsRedraw) {
  NotifyRig n(display_config(DisplayMode::compact, 3, 100, "A", true));
  n.rig.display.print_header();
  n.rig.display.add_alert(alert("LOWB", QualityTier::B));
  EXPECT_TRUE(notifications(n.rig.out).empty());
  n.rig.out.reset();
  {
    BatchedRedraw batch(n.rig.display);
    for (const char* symbol : {"ONE", "TWO", "THREE"}) n.rig.display.add_alert(alert(symbol));
    EXPECT_EQ(n.rig.out.writes, 0);
  }
  ASSERT_EQ(n.rig.out.writes, 2);
  EXPECT_EQ(n.rig.out.events[0].find_first_not_of('\x07'), 3U);  // the bells, still rung
  EXPECT_EQ(n.rig.out.events[2], "\x1b]9;orvane: ONE and 2 more\x07");
}

}  // namespace
}  // namespace orvane::test
