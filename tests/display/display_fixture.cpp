/*
 * Gives the display tests fixed input and readable output. A rig wires a display to in-memory
 * sinks and a clock that stands still, and the row and config builders supply the same data on
 * each run. What the display wrote goes through visible(), which turns control sequences into
 * names in angle brackets; expect_same_text() then compares that form line by line, often against
 * a fixture file. screen_columns() relies on the same bracket form to tell names from printed
 * text.
 */
#include "display_fixture.hpp"

#include "display/text.hpp"

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <utility>

namespace orvane::test {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// visible() takes the first entry that matches, so the two sequences that begin with a carriage
// return must stay ahead of the lone "\r"; otherwise "\r\x1b[K" would show as <cr><erase>.
constexpr std::pair<std::string_view, std::string_view> NAMES[] = {
    {"\r\x1b[K", "<line>"},
    {"\x1b[36m", "<cyan>"},
    {"\x1b[2m", "<dim>"},
    {"\x1b[0m", "<reset>"},
    {"\x1b[1m", "<bold>"},
    {"\x1b[92m", "<green>"},
    {"\x1b[91m", "<red>"},
    {"\x1b[93m", "<yellow>"},
    {"\x1b[94m", "<blue>"},
    {"\x1b[95m", "<magenta>"},
    {"\x1b[K", "<erase>"},
    {"\x07", "<bell>"},
    {"\r\x1b[J", "<erase below>"},
    {"\x1b[H", "<home>"},
    {"\r", "<cr>"},
    {"\x1b[7m", "<reverse>"},
    {"\x1b[27m", "<no reverse>"},
    {"\x1b[?1049h", "<alternate screen>"},
    {"\x1b[?1049l", "<main screen>"},
};

// The views point into the caller's text, which must outlive them. A final newline adds no empty
// line: "a\nb" and "a\nb\n" both give two lines, and empty text gives none.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// Flush markers sit among the events to record order; they are not output, so they are left out of
// the joined bytes.
std::string CaptureSink::text() const {
  std::string all;
  for (const std::string& event : events) {
    if (event != FLUSH) all += event;
  }
  return all;
}

// The date is fixed at 27 February 2026, so frames with times in them repeat exactly.
LocalTime local_time(int hour, int minute, int second) {
  const UtcTime day{std::chrono::sys_days{std::chrono::year{2026} / 2 / 27}};
  return LocalTime{day + hours(hour) + minutes(minute) + seconds(second), hours(1)};
}

DisplayRig::DisplayRig(DisplayConfig config)
    : display(config, DisplayOutput{&out, &err, [] { return local_time(8, 5, 3); }}) {}

DisplayConfig display_config(DisplayMode mode, std::uint64_t lines, std::uint64_t max_alerts,
                             std::string min_tier, bool audio) {
  DisplayConfig config;
  config.display_mode = mode;
  config.display_lines = lines;
  config.max_alerts = max_alerts;
  config.min_tier = std::move(min_tier);
  config.audio_alerts = audio;
  return config;
}

// The display strings are set by hand next to their numbers (1'234'567 and "1.2M"), so a change to
// one needs the other changed too.
AlertRow full_row(std::string symbol) {
  AlertRow row;
  row.timestamp = local_time(14, 22, 44);
  row.bar_timestamp = local_time(14, 22, 0);
  row.symbol = std::move(symbol);
  row.alert_type = AlertType::hod_break;
  row.alert_type_code = "H";
  row.alert_type_display = "HOD Break";
  row.price = 12.5;
  row.move_percent = 3.456;
  row.volume = 1'234'567;
  row.volume_display = "1.2M";
  row.volume_ratio = 4.25;
  row.tier = QualityTier::A;
  row.tier_display = "A";
  row.country = "US";
  row.float_display = "12.3M(15%)";
  row.company_name = "Acme Corp";
  row.sector = "Technology";
  row.industry = "Software";
  row.data_source = "polygon";
  return row;
}

// Fields not set here, such as country, company name and bar time, keep the defaults of AlertRow.
AlertRow bare_row(std::string symbol) {
  AlertRow row;
  row.timestamp = local_time(13, 0, 5);
  row.symbol = std::move(symbol);
  row.alert_type = AlertType::lod_break;
  row.alert_type_code = "L";
  row.alert_type_display = "LOD Break";
  row.price = 0.5;
  row.move_percent = -12.0;
  row.volume = 950;
  row.volume_display = "950";
  row.volume_ratio = 0.04;
  row.tier = QualityTier::B;
  row.tier_display = "B";
  return row;
}

std::string visible(std::string_view bytes) {
  std::string shown;
  while (!bytes.empty()) {
    bool named = false;
    for (const auto& [sequence, name] : NAMES) {
      if (bytes.starts_with(sequence)) {
        shown += name;
        bytes.remove_prefix(sequence.size());
        named = true;
        break;
      }
    }
    if (named) continue;
    if (bytes.starts_with("\x1b[")) {
      // Cursor up, "\e[{n}A", and to the start of a row, "\e[{row};1H".
      const std::size_t end = bytes.find_first_not_of("0123456789;", 2);
      if (end != std::string_view::npos && bytes[end] == 'A') {
        shown += fmt::format("<up {}>", bytes.substr(2, end - 2));
        bytes.remove_prefix(end + 1);
        continue;
      }
      // For "\x1b[12;1H" end is 6: the parameters are "12;1", and end - 4 drops the ";1" to leave
      // "12". A move to another column, such as "5;11", fails the test and stays spelled out.
      if (end != std::string_view::npos && bytes[end] == 'H' &&
          bytes.substr(2, end - 2).ends_with(";1")) {
        shown += fmt::format("<row {}>", bytes.substr(2, end - 4));
        bytes.remove_prefix(end + 1);
        continue;
      }
    }
    // An unnamed sequence loses only its escape byte to <esc>; the rest follows as plain text.
    // Newlines pass unchanged, so the result can still be split into lines.
    if (bytes.front() == '\x1b') {
      shown += "<esc>";
    } else {
      shown += bytes.front();
    }
    bytes.remove_prefix(1);
  }
  return shown;
}

// Reports just the first difference, as a non-fatal failure, so the calling test runs on.
void expect_same_text(std::string_view expected, std::string_view actual) {
  if (expected == actual) return;
  const std::vector<std::string_view> want = split_lines(expected);
  const std::vector<std::string_view> got = split_lines(actual);
  const std::size_t common = std::min(want.size(), got.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (want[i] != got[i]) {
      ADD_FAILURE() << "first difference in line " << i + 1 << "\n  expected: [" << want[i]
                    << "]\n  actual:   [" << got[i] << "]";
      return;
    }
  }
  if (want.size() != got.size()) {
    ADD_FAILURE() << "expected " << want.size() << " lines, got " << got.size()
                  << "; first extra line " << common + 1 << ": ["
                  << (want.size() > got.size() ? want[common] : got[common]) << "]";
    return;
  }
  // Equal line lists from unequal texts leave one cause, since split_lines() drops the final
  // newline.
  ADD_FAILURE() << "texts differ only in a final newline";
}

// Read as binary so the bytes arrive untranslated. An unreadable file fails the test and yields
// empty text.
std::string fixture(std::string_view name) {
  const std::string path = fmt::format("{}/tests/fixtures/display/{}", ORVANE_SOURCE_DIR, name);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "cannot read fixture " << path;
    return {};
  }
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// The index counts from zero; one past the end gives an empty string, just as an empty line does.
std::string line_of(std::string_view text, std::size_t index) {
  const std::vector<std::string_view> lines = split_lines(text);
  return index < lines.size() ? std::string(lines[index]) : std::string();
}

// Expects text already passed through visible(): "<bold>AB<reset>" counts 2. A "<" with no ">"
// after it counts as printed text.
std::size_t screen_columns(std::string_view visible_line) {
  std::string plain;
  while (!visible_line.empty()) {
    if (visible_line.front() == '<') {
      const std::size_t end = visible_line.find('>');
      if (end != std::string_view::npos) {
        visible_line.remove_prefix(end + 1);
        continue;
      }
    }
    plain += visible_line.front();
    visible_line.remove_prefix(1);
  }
  return text::code_points(plain);
}

}  // namespace orvane::test
