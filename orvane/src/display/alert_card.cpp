/*
 * Lays out one alert row as the lines of a card. build_card makes a CardWriter over the caller's
 * vector and passes it through one function per section, whose order is the order on screen. Those
 * functions turn values into text and hand it to the writer's flow, heading or field, which wrap
 * it and send each finished line through one place that cuts it to the width. The writer also owns
 * the printable copies of outside text, so views of them hold only while it lives. symbol_link
 * stands apart and builds the address behind the headline's symbol.
 */
#include "display/alert_card.hpp"

#include "display/display_rows.hpp"
#include "display/text.hpp"
#include "util/outside_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>

namespace orvane::display {
namespace {

constexpr std::string_view ABSENT = "--";

constexpr std::size_t INDENT = 2;
constexpr std::size_t LABEL_WIDTH = 19;  // the longest label and two spaces
// 2 + 19 = 21, so with NARROWEST_VALUE a window needs 37 columns before values stand beside their
// labels.
constexpr std::size_t VALUE_COLUMN = INDENT + LABEL_WIDTH;
// Narrower than this beside its label, a value goes on lines of its own below the label.
constexpr std::size_t NARROWEST_VALUE = 16;
constexpr std::size_t VALUE_ALONE_INDENT = 4;
constexpr std::string_view HEADLINE_GAP = "  ";

// The digits are copied into a string of its own, so the result does not refer to the local
// buffer.
std::string fixed(double value, int precision, std::string_view suffix = {}, bool plus = false) {
  FixedDigits digits;
  std::string text(fixed_text(digits, value, precision, plus));
  text += suffix;
  return text;
}

// 1250000 as "1,250,000".
std::string grouped(std::int64_t value) {
  std::string digits = fmt::format("{}", value);
  const std::size_t first = digits.front() == '-' ? 1 : 0;
  // Commas go in from the right, so the positions still to come stay valid. "-1234567" gets one at
  // 5 and one at 2, giving "-1,234,567"; skipping the sign keeps "-123" from becoming "-,123".
  for (std::size_t at = digits.size(); at > first + 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

// "{full} ({text})" of a count and its short text, either of which may be absent.
std::string count_and_text(std::optional<std::int64_t> count,
                           std::optional<std::string_view> text) {
  // Without a count the short text stands alone, and without either the result is "--".
  if (!count) return std::string(text.value_or(ABSENT));
  std::string value = grouped(*count);
  if (text) fmt::format_to(std::back_inserter(value), " ({})", *text);
  return value;
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string all;
  for (const std::string& piece : texts) {
    if (!all.empty()) all += separator;
    all += piece;
  }
  return all;
}

std::string calendar_date(UtcTime time) {
  // floor picks the day the time falls in, in UTC, also before 1970, where a truncating cast would
  // land a day late.
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(time)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::string clock_time(const LocalTime& time) {
  std::string text;
  append_clock_time(text, time);
  return text;
}

// A piece of a line: its bytes (colours and all) and the code points it prints.
struct Piece {
  std::string bytes;
  // Escape sequences add to the bytes but not to this width; code that adds visible text to a
  // piece must raise it as well, or flow breaks lines in the wrong place.
  std::size_t width;
};

Piece plain_piece(std::string_view text) {
  return {std::string(text), text::code_points(text)};
}

Piece coloured_piece(std::string_view colour, std::string_view text) {
  std::string bytes(colour);
  bytes += text;
  bytes += RESET;
  return {std::move(bytes), text::code_points(text)};
}

class CardWriter {
 public:
  // Keeps a reference to `lines`, which must outlive the writer. A width of 0 is raised to 1.
  CardWriter(std::vector<std::string>& lines, std::size_t columns)
      : lines_(lines), columns_(std::max<std::size_t>(columns, 1)) {
    lines_.clear();
  }

  // Pieces side by side with a gap between, starting a new line where the next does not fit.
  void flow(const std::vector<Piece>& pieces) {
    std::string line;
    std::size_t width = 0;
    for (const Piece& piece : pieces) {
      // With 20 columns and widths 8, 8 and 5, the first two take 8 + 2 + 8 = 18; the third would
      // need 25 and starts a new line. Testing width > 0 keeps a first piece that is too wide from
      // leaving an empty line before it.
      if (width > 0 && width + HEADLINE_GAP.size() + piece.width > columns_) {
        finish(line);
        width = 0;
      }
      if (width > 0) {
        line += HEADLINE_GAP;
        width += HEADLINE_GAP.size();
      }
      line += piece.bytes;
      width += piece.width;
    }
    finish(line);
  }

  void heading(std::string_view name) {
    // The blank line that sets a section off from the one above.
    lines_.emplace_back();
    std::string line(BOLD);
    line += name;
    line += RESET;
    finish(line);
  }

  // `value` (printable already) wrapped beside its label, each line in `colour`; an empty value
  // is "--".
  void field(std::string_view label, std::string_view value, std::string_view colour = {}) {
    const bool beside = columns_ >= VALUE_COLUMN + NARROWEST_VALUE;
    const std::size_t indent = beside ? VALUE_COLUMN : VALUE_ALONE_INDENT;
    // At 40 columns the value has 19 beside its label; at 30 it goes below with 26. The floor of 1
    // keeps the unsigned subtraction from wrapping round in a window of 4 columns or fewer.
    const std::size_t room = columns_ > indent ? columns_ - indent : 1;
    text::wrap_words(value, room, wrapped_);
    if (wrapped_.empty()) wrapped_.push_back(ABSENT);
    std::string line(INDENT, ' ');
    if (!label.empty()) {
      line += DIM;
      line += label;
      line += RESET;
    }
    // Without a label nothing is finished here, so the later texts of a list add no empty label
    // line.
    if (!beside && !label.empty()) finish(line);
    for (std::size_t i = 0; i < wrapped_.size(); ++i) {
      if (beside && i == 0) {
        // "Price" is padded with 14 spaces, so its value starts at column 21. The min keeps a
        // label longer than 19 from making the subtraction wrap round.
        line.append(LABEL_WIDTH - std::min(LABEL_WIDTH, text::code_points(label)), ' ');
      } else {
        line.assign(indent, ' ');
      }
      // Colour is opened and reset on every line, so each line can be drawn by itself and the
      // indent stays uncoloured.
      if (!colour.empty()) line += colour;
      line += wrapped_[i];
      if (!colour.empty()) line += RESET;
      finish(line);
    }
  }

  // Each text a field of its own, only the first labelled; none is one "--".
  void list_field(std::string_view label, const std::vector<std::string>& texts) {
    if (texts.empty()) {
      field(label, ABSENT);
      return;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
      field(i == 0 ? label : std::string_view(), printable(texts[i]));
    }
  }

  // Outside text made printable, kept until the writer goes (the fields view it while wrapping).
  std::string_view printable(std::string_view text) {
    return kept_.emplace_back(outside_text::printable(text));
  }
  // Without this overload a std::string would convert equally well to a string_view and to an
  // optional, and the call would be ambiguous.
  std::string_view printable(const std::string& text) { return printable(std::string_view(text)); }
  std::string_view printable(const std::optional<std::string>& text) {
    return text ? printable(*text) : ABSENT;
  }

 private:
  // The line is moved into the card and then cleared, since a moved-from string has unspecified
  // contents and callers go on appending to it.
  void finish(std::string& line) {
    text::cut_lines(line, 0, columns_);
    lines_.push_back(std::move(line));
    line.clear();
  }

  std::vector<std::string>& lines_;
  std::size_t columns_;
  std::vector<std::string_view> wrapped_;
  std::deque<std::string> kept_;  // a deque: growing never moves what the views point into
};

Piece symbol_piece(CardWriter& card, const AlertRow& row, const CardOptions& options) {
  const std::string_view symbol = card.printable(row.symbol);
  Piece piece = coloured_piece(info(row.tier).colour, symbol);
  // Bold goes in front of the colour, and the reset at the end of the piece ends both.
  piece.bytes.insert(0, BOLD);
  if (options.symbol_url.empty()) return piece;
  const std::string url = symbol_link(options.symbol_url, row.symbol);
  // The link is built from the raw symbol, whose control bytes symbol_link encodes, so a control
  // character here comes from the template. It could end the escape sequence early, so the symbol
  // is then shown without a link.
  if (outside_text::has_control(url)) return piece;
  // OSC 8 opens the link with the address and closes it with an empty one. None of this is
  // printed, so the width stays as it was.
  piece.bytes = fmt::format("\x1b]8;;{}\x1b\\{}\x1b]8;;\x1b\\", url, piece.bytes);
  return piece;
}

void headline(CardWriter& card, const AlertRow& row, const CardOptions& options) {
  std::vector<Piece> pieces;
  pieces.push_back(symbol_piece(card, row, options));
  Piece type = coloured_piece(info(row.alert_type).colour, card.printable(row.alert_type_code));
  const std::string_view long_name = card.printable(row.alert_type_display);
  // Added after the colour's reset, so only the code is coloured; the width grows by the space and
  // the name.
  type.bytes += ' ';
  type.bytes += long_name;
  type.width += 1 + text::code_points(long_name);
  pieces.push_back(std::move(type));
  Piece tier = coloured_piece(info(row.tier).colour, card.printable(row.tier_display));
  tier.bytes.insert(0, "tier ");
  tier.width += 5;
  pieces.push_back(std::move(tier));
  pieces.push_back(plain_piece(clock_time(row.timestamp)));
  pieces.push_back(
      plain_piece("bar " + (row.bar_timestamp ? clock_time(*row.bar_timestamp) : "--")));
  card.flow(pieces);
  card.field("Details", card.printable(row.details));
}

void evaluation(CardWriter& card, const AlertRow& row) {
  card.heading("Evaluation");
  card.field("Recommendation", recommendation_name(row.recommendation),
             recommendation_colour(row.recommendation));
  card.field("Confidence", fixed(row.confidence_score * 100.0, 1, "%"));
  // The score and this rate are fractions, so 0.625 is shown as 62.5%. The two branches meet as a
  // string_view of a temporary string, which is why the result is copied into a std::string in the
  // same statement.
  std::string win_rate(row.historical_win_rate ? fixed(*row.historical_win_rate * 100.0, 1, "%")
                                               : ABSENT);
  if (row.sample_size)
    fmt::format_to(std::back_inserter(win_rate), " of {} past alerts", *row.sample_size);
  card.field("Win rate", win_rate);
  card.list_field("Reasoning", row.reasoning);
  card.list_field("Reversal signals", row.reversal_signals);
}

void price_and_move(CardWriter& card, const AlertRow& row) {
  card.heading("Price and move");
  card.field("Price", "$" + fixed(row.price, 2));
  card.field("Move amount", fixed(row.move_amount, 2, {}, true));
  // Already in percent, unlike the fractions under Evaluation, so it is not multiplied by 100.
  card.field("Move", fixed(row.move_percent, 2, "%", true));
  // The view of the temporary string lasts until field returns, and by then the text has been
  // copied into the card's lines.
  card.field("Move from close",
             row.move_from_close ? fixed(*row.move_from_close, 2, "%", true) : ABSENT);
}

void volume(CardWriter& card, const AlertRow& row) {
  card.heading("Volume");
  card.field("Volume", count_and_text(row.volume, card.printable(row.volume_display)));
  card.field("Ratio", row.volume_ratio >= RATIO_CAP ? ">999x" : fixed(row.volume_ratio, 1, "x"));
  card.field("Acceleration",
             row.acceleration_ratio ? fixed(*row.acceleration_ratio, 2, "x") : ABSENT);
  card.field("Break count", row.break_count ? fmt::format("{}", *row.break_count) : ABSENT);
  card.field("Break velocity",
             row.break_velocity ? fixed(*row.break_velocity, 2, " per minute") : ABSENT);
}

void company(CardWriter& card, const AlertRow& row) {
  card.heading("Company");
  card.field("Name", card.printable(row.company_name));
  std::string classification;
  // With neither known the text stays empty and field prints a single "--"; with only the sector
  // known it reads like "Energy / --".
  if (row.sector || row.industry) {
    classification =
        fmt::format("{} / {}", card.printable(row.sector), card.printable(row.industry));
  }
  card.field("Sector / industry", classification);
  card.field("Country", card.printable(row.country));
  // An absent text is kept absent here, because printable would turn it into "--" and a count of
  // 5000000 would read "5,000,000 (--)".
  const std::optional<std::string_view> float_text =
      row.float_display ? std::optional(card.printable(*row.float_display)) : std::nullopt;
  card.field("Float", count_and_text(row.float_shares, float_text));
  card.field("Short interest", row.short_percent ? fixed(*row.short_percent, 2, "%") : ABSENT);
  card.field("Market cap", card.printable(row.market_cap_display));
  card.field("Reverse split",
             row.reverse_split_date ? calendar_date(*row.reverse_split_date) : ABSENT);
  card.field("Data source", card.printable(row.data_source));
  card.field("Subscription", card.printable(row.subscription_type));
}

void news(CardWriter& card, const AlertRow& row) {
  card.heading("News");
  card.field("Headline", card.printable(row.news_headline));
  card.field("Latest news", card.printable(row.latest_news_ts));
  card.field("Keywords", card.printable(joined(row.breaking_news_keywords, ", ")));
  // Returning early keeps the placeholder uncoloured and the dereference below to a value that is
  // present.
  if (!row.news_sentiment) {
    card.field("Sentiment", ABSENT);
    return;
  }
  card.field("Sentiment", fixed(*row.news_sentiment, 2, {}, true),
             sentiment_colour(row.news_sentiment));
}

}  // namespace

void build_card(std::vector<std::string>& lines, const AlertRow& row, std::size_t columns,
                const CardOptions& options) {
  CardWriter card(lines, columns);
  headline(card, row, options);
  evaluation(card, row);
  price_and_move(card, row);
  volume(card, row);
  company(card, row);
  news(card, row);
}

std::string symbol_link(std::string_view url_template, std::string_view symbol) {
  static constexpr std::string_view PLACEHOLDER = "{symbol}";
  std::string encoded;
  for (const char c : symbol) {
    // char may be signed, and a byte above 0x7F would then be negative; as unsigned, the UTF-8
    // bytes of "é" become %C3%A9. "BRK/B" becomes "BRK%2FB".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      encoded += c;
    } else {
      fmt::format_to(std::back_inserter(encoded), "%{:02X}", byte);
    }
  }
  std::string url;
  std::size_t at = 0;
  // The search goes on in the template behind each placeholder, so inserted text is not scanned
  // again. A template without one is copied unchanged by the append after the loop.
  for (std::size_t found; (found = url_template.find(PLACEHOLDER, at)) != std::string_view::npos;
       at = found + PLACEHOLDER.size()) {
    url.append(url_template, at, found - at);
    url += encoded;
  }
  url.append(url_template, at);
  return url;
}

}  // namespace orvane::display
