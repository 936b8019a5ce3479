// The alert generator of orvane-sim, without sockets: every alert it makes must be a complete,
// well-typed alert row whose display texts agree with its numbers, and its news must refer to
// symbols it has just alerted.
#include "generator/alert_generator.hpp"
#include "generator/catalog.hpp"
#include "generator/messages.hpp"
#include "model/decode.hpp"
#include "generator/short_numbers.hpp"
#include "generator/time_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace orvane::sim {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// 2026-03-02T14:30:05.250000Z
const Instant NOW =
    std::chrono::sys_days{std::chrono::year{2026} / 3 / 2} + 14h + 30min + 5s + 250ms;

// The JSON shapes a field can have. Some are narrower than JSON's own types: one_char limits the
// length, int32 and uint32 limit the range, and date_time fixes the form of the text.
enum class Kind { text, one_char, number, int64, int32, uint32, boolean, texts, date_time };

// A field that is not required may be left out, but when its key is there the value must still
// have the kind. JSON null fits no kind, so an absent value has to be an absent key.
struct Field {
  const char* name;
  Kind kind;
  bool required;
};

// The alert row's fields as the client reads them.
const Field ROW_FIELDS[] = {
    {"timestamp", Kind::date_time, true},
    {"bar_timestamp", Kind::date_time, false},
    {"symbol", Kind::text, true},
    {"alert_type", Kind::text, true},
    {"alert_type_code", Kind::one_char, true},
    {"alert_type_display", Kind::text, true},
    {"price", Kind::number, true},
    {"move_amount", Kind::number, true},
    {"move_percent", Kind::number, true},
    {"volume", Kind::int64, true},
    {"volume_display", Kind::text, true},
    {"volume_ratio", Kind::number, true},
    {"tier", Kind::text, true},
    {"tier_display", Kind::text, true},
    {"details", Kind::text, true},
    {"country", Kind::text, false},
    {"float_display", Kind::text, false},
    {"float_shares", Kind::int64, false},
    {"short_percent", Kind::number, false},
    {"reverse_split_date", Kind::date_time, false},
    {"market_cap_display", Kind::text, false},
    {"company_name", Kind::text, false},
    {"sector", Kind::text, false},
    {"industry", Kind::text, false},
    {"data_source", Kind::text, false},
    {"recommendation", Kind::text, true},
    {"confidence_score", Kind::number, true},
    {"historical_win_rate", Kind::number, false},
    {"sample_size", Kind::int32, false},
    {"reasoning", Kind::texts, true},
    {"reversal_signals", Kind::texts, false},
    {"breaking_news_keywords", Kind::texts, false},
    {"has_breaking_news", Kind::boolean, false},
    {"news_sentiment", Kind::number, false},
    {"latest_news_ts", Kind::text, false},
    {"news_headline", Kind::text, false},
    {"subscription_type", Kind::text, false},
    {"break_count", Kind::uint32, false},
    {"acceleration_ratio", Kind::number, false},
    {"break_velocity", Kind::number, false},
    {"move_from_close", Kind::number, false},
};

struct TypeName {
  const char* code;
  const char* display;
};
// The expected texts are written out here instead of being read from the program, so that a
// changed code or name fails a test. A new alert type needs an entry here and a higher count in
// the test of names below.
const std::map<std::string, TypeName> TYPE_NAMES = {
    {"hod_break", {"H", "HOD Break"}},
    {"lod_break", {"L", "LOD Break"}},
    {"volume_acceleration", {"V", "Volume Accel"}},
    {"top_reversal", {"T", "Top Reversal"}},
    {"bottom_reversal", {"B", "Bottom Reversal"}},
    {"squeeze", {"S", "Squeeze"}},
    {"micro_squeeze", {"M", "Micro Squeeze"}},
};

// Checks the form, not the calendar: a month 13 would pass. The time must end in Z, so an offset
// such as +00:00 is refused, and a fraction may have one to nine digits. The pattern is static
// because building a regex is slow and this runs for many values.
bool is_rfc3339(const Json& value) {
  static const std::regex pattern(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?Z)");
  return value.is_string() && std::regex_match(value.get<std::string>(), pattern);
}

// A number written with a fraction part, even 3.0, is no integer here. Doubles hold the 32-bit
// limits exactly, so the comparison loses nothing at the edges.
bool is_integer_in(const Json& value, double low, double high) {
  if (!value.is_number_integer()) return false;
  const double number = value.get<double>();
  return number >= low && number <= high;
}

bool has_kind(const Json& value, Kind kind) {
  switch (kind) {
    case Kind::text:
      return value.is_string();
    case Kind::one_char:
      return value.is_string() && value.get<std::string>().size() == 1;
    // Whole numbers count too, so a price that happens to be written as an integer is accepted.
    case Kind::number:
      return value.is_number();
    case Kind::int64:
      return value.is_number_integer();
    case Kind::int32:
      return is_integer_in(value, -2147483648.0, 2147483647.0);
    case Kind::uint32:
      return is_integer_in(value, 0.0, 4294967295.0);
    case Kind::boolean:
      return value.is_boolean();
    case Kind::texts:
      // An empty list passes. Where a list must have entries, the test has to ask for that itself.
      if (!value.is_array()) return false;
      for (const Json& item : value) {
        if (!item.is_string()) return false;
      }
      return true;
    case Kind::date_time:
      return is_rfc3339(value);
  }
  return false;
}

struct Stream {
  std::vector<Json> alerts;
  // Each news context with the number of alerts made before it.
  std::vector<std::pair<Json, std::size_t>> news;
};

// Alerts come 500 ms apart on a made-up clock, so the result depends on the arguments alone. After
// each alert the generator is asked once for news at the same instant.
Stream generate(std::uint64_t seed, std::size_t alerts) {
  AlertGenerator generator(seed);
  Stream stream;
  for (std::size_t i = 0; i < alerts; ++i) {
    const Instant now = NOW + std::chrono::milliseconds(500 * i);
    stream.alerts.push_back(generator.next_alert(now));
    // The alert must be stored first: the count then includes it, and alerts[count] is the first
    // alert made after the news. The news test relies on both.
    if (auto news = generator.next_news(now)) stream.news.emplace_back(*news, stream.alerts.size());
  }
  return stream;
}

// Holds one stream of 600 alerts for the whole suite, about five minutes on the made-up clock. It
// is static because gtest builds a new fixture object per test, and the tests see it only as
// const.
class SimSeededStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { stream_ = new Stream(generate(20260302, 600)); }
  static void TearDownTestSuite() { delete stream_; }
  static const Stream& stream() { return *stream_; }

  // The share of alerts, from 0 to 1, that have the key, whatever its value.
  static double share_with(const char* field) {
    std::size_t with = 0;
    for (const Json& alert : stream().alerts) with += alert.contains(field) ? 1 : 0;
    return static_cast<double>(with) / static_cast<double>(stream().alerts.size());
  }

 private:
  static inline Stream* stream_ = nullptr;
};

// Checks both directions: each listed field against the alert, then each key of the alert against
// the list. A field added to the generator therefore fails here until ROW_FIELDS names it.
TEST_F(SimSeededStream, EveryAlertHasEveryRequiredFieldWithItsJsonTypeAndNoOtherKeys) {
  std::set<std::string> known;
  for (const Field& field : ROW_FIELDS) known.insert(field.name);
  for (const Json& alert : stream().alerts) {
    ASSERT_TRUE(alert.is_object());
    for (const Field& field : ROW_FIELDS) {
      const auto found = alert.find(field.name);
      if (found == alert.end()) {
        // Reached only for a missing key, so it fails just for required fields, and the loop goes
        // on to the next one.
        EXPECT_FALSE(field.required) << "missing " << field.name << " in " << alert.dump();
        continue;
      }
      EXPECT_TRUE(has_kind(*found, field.kind)) << field.name << " in " << alert.dump();
    }
    for (const auto& [key, value] : alert.items()) {
      EXPECT_TRUE(known.contains(key)) << "unexpected key " << key;
    }
  }
}

TEST_F(SimSeededStream, NamesCodesTiersAndRecommendationsAgreeAndAllAppear) {
  std::set<std::string> types, tiers, recommendations;
  for (const Json& alert : stream().alerts) {
    const std::string type = alert["alert_type"];
    // Fatal, because at() below would throw for an unknown type.
    ASSERT_TRUE(TYPE_NAMES.contains(type)) << type;
    EXPECT_EQ(alert["alert_type_code"], TYPE_NAMES.at(type).code);
    EXPECT_EQ(alert["alert_type_display"], TYPE_NAMES.at(type).display);
    EXPECT_EQ(alert["tier_display"], alert["tier"]);
    types.insert(type);
    tiers.insert(alert["tier"]);
    recommendations.insert(alert["recommendation"]);
  }
  // The types were all found in TYPE_NAMES, which has seven entries, so seven different ones means
  // that none is missing.
  EXPECT_EQ(types.size(), 7u);
  EXPECT_EQ(tiers, (std::set<std::string>{"A", "B", "C"}));
  EXPECT_EQ(recommendations, (std::set<std::string>{"TAKE", "CAUTION", "PASS"}));
}

TEST_F(SimSeededStream, AlertsAreStampedWithTheInstantTheyWereMadeAt) {
  for (std::size_t i = 0; i < stream().alerts.size(); ++i) {
    const Instant made = NOW + std::chrono::milliseconds(500 * i);
    EXPECT_EQ(stream().alerts[i]["timestamp"], rfc3339(made));
    if (const auto bar = stream().alerts[i].find("bar_timestamp");
        bar != stream().alerts[i].end()) {
      // The bar is the minute the alert was made in. Alert 109 is made at 14:30:59.75 and belongs
      // to the bar of 14:30:00; alert 110, at 14:31:00.25, to that of 14:31:00.
      EXPECT_EQ(*bar, rfc3339_seconds(std::chrono::floor<std::chrono::minutes>(made)));
    }
  }
  // The lines above use rfc3339 for the expected value as well, so a mistake in it would cancel
  // out there. This compares it with a fixed text.
  EXPECT_EQ(rfc3339(NOW), "2026-03-02T14:30:05.250000Z");
}

TEST_F(SimSeededStream, CompanyFactsArePresentMostOfTheTimeAndSplitsAndNewsNowAndThen) {
  for (const char* field : {"company_name", "sector", "industry", "data_source", "country",
                            "float_display", "market_cap_display"}) {
    // More than 420 of the 600 alerts have the field and at least one lacks it, so a client is
    // shown both cases.
    EXPECT_GT(share_with(field), 0.7) << field;
    EXPECT_LT(share_with(field), 1.0) << field << " is never left out";
  }
  EXPECT_GT(share_with("reverse_split_date"), 0.0);
  EXPECT_LT(share_with("reverse_split_date"), 0.2);
  EXPECT_GT(share_with("breaking_news_keywords"), 0.0);
  EXPECT_LT(share_with("breaking_news_keywords"), 0.5);
}

// Reads a short text back into a number: "2.3M" is 2.3 million with one decimal kept.
struct ShortText {
  double value;
  double unit;  // the last kept digit's worth
  char suffix;
};
// Gives the value and how coarse it is. "2.3M" is read as 2.3 * 1e6 with a unit of 0.1 * 1e6 =
// 100000, and "950" as 950 with a unit of 1. A second decimal, as in "1.25K", does not match and
// gives nullopt. The dollar sign is optional, so one reader serves counts and market values.
std::optional<ShortText> read_short(const std::string& text) {
  static const std::regex pattern(R"(\$?(-?\d+)(\.(\d))?([KMB]?))");
  std::smatch match;
  if (!std::regex_match(text, match, pattern)) return std::nullopt;
  const char suffix = match[4].length() ? match[4].str()[0] : ' ';
  const double scale = suffix == 'K' ? 1e3 : suffix == 'M' ? 1e6 : suffix == 'B' ? 1e9 : 1.0;
  const double number = std::stod(match[1].str() + match[2].str());
  return ShortText{number * scale, (match[2].length() ? 0.1 : 1.0) * scale, suffix};
}

TEST_F(SimSeededStream, DisplayTextsAreTheShortFormsOfTheirNumbers) {
  std::size_t floats_with_short = 0;
  for (const Json& alert : stream().alerts) {
    const auto volume = alert["volume"].get<std::int64_t>();
    const auto shown = read_short(alert["volume_display"]);
    ASSERT_TRUE(shown) << alert["volume_display"];
    // A rounded text may be off by half of its last digit: "2.3M" stands for 2250000 to 2350000.
    // The tiny extra absorbs floating point error at those edges.
    EXPECT_NEAR(shown->value, static_cast<double>(volume), shown->unit / 2 + 1e-6)
        << alert["volume_display"] << " for " << volume;
    // The suffix goes by the number before rounding, so 999999 still takes K and only 1000000
    // takes M.
    EXPECT_EQ(shown->suffix, volume >= 1000000 ? 'M' : volume >= 1000 ? 'K' : ' ');
    EXPECT_EQ(alert["volume_display"], orvane::volume_text(volume));

    if (alert.contains("float_display")) {
      const std::string text = alert["float_display"];
      // The shares must come with the text, since a const Json cannot be asked for a missing key.
      const auto shares = alert["float_shares"].get<std::int64_t>();
      const auto open = text.find('(');
      // "12.3M(15%)" is cut into "12.3M" and "(15%)". Without a parenthesis find gives npos, and
      // substr then returns the whole text.
      const auto count = read_short(text.substr(0, open));
      ASSERT_TRUE(count) << text;
      EXPECT_NEAR(count->value, static_cast<double>(shares), count->unit / 2 + 1e-6) << text;
      if (alert.contains("short_percent")) {
        ++floats_with_short;
        // Whole percent, halves to even as the formatter rounds them.
        const double percent = std::nearbyint(alert["short_percent"].get<double>());
        EXPECT_EQ(text.substr(open), "(" + std::to_string(static_cast<int>(percent)) + "%)")
            << text;
      } else {
        EXPECT_EQ(open, std::string::npos) << text;
      }
    } else {
      // The number may not be sent without its text either, so the two keys appear and vanish
      // together.
      EXPECT_FALSE(alert.contains("float_shares"));
    }
    if (alert.contains("market_cap_display")) {
      const std::string text = alert["market_cap_display"];
      // The row has no market value as a number, so only the form of the text can be checked.
      EXPECT_EQ(text.front(), '$') << text;
      EXPECT_TRUE(read_short(text)) << text;
    }
  }
  // Makes sure the branch with the percent was taken at least once.
  EXPECT_GT(floats_with_short, 0u);
}

// The detail text and the move follow the kind, as the table expects them.
TEST_F(SimSeededStream, DetailsAndMovesFitTheirKind) {
  const std::regex level(R"(Lvl: \$(\d+\.\d\d))");
  const std::regex acceleration(R"(\d+\.\dx accel)");
  const std::regex signals(R"((\d+) signals)");
  const std::regex apex(R"(apex \d+b, \d+\.\d% spread)");
  for (const Json& alert : stream().alerts) {
    const std::string type = alert["alert_type"];
    const std::string details = alert["details"];
    const double price = alert["price"];
    const double move = alert["move_amount"];
    std::smatch match;
    SCOPED_TRACE(alert.dump());
    EXPECT_GT(price, 0.0);
    if (type == "hod_break" || type == "lod_break") {
      // Fatal, because the level is read from the match just below.
      ASSERT_TRUE(std::regex_match(details, match, level));
      const double previous = std::stod(match[1]);
      // A level of 12.40 and a price of 12.55 need a move of 0.15. The level is known only to the
      // cent, hence the tolerance.
      EXPECT_NEAR(move, price - previous, 0.006);
      // One line for both kinds: a broken high must have a positive move, and a broken low must
      // not.
      EXPECT_EQ(move > 0, type == "hod_break");
    } else if (type == "volume_acceleration") {
      EXPECT_TRUE(std::regex_match(details, acceleration));
      EXPECT_EQ(move, 0.0);
    } else if (type == "top_reversal" || type == "bottom_reversal") {
      ASSERT_TRUE(std::regex_match(details, match, signals));
      // The count in the text must be the length of the list sent beside it.
      EXPECT_EQ(std::stoul(match[1]), alert["reversal_signals"].size());
      EXPECT_FALSE(alert.contains("bar_timestamp"));
    } else {
      EXPECT_TRUE(std::regex_match(details, apex));
      EXPECT_GT(move, 0.0);
    }
    // The key is optional in the field table, yet its presence follows from the kind: the two
    // reversals never have it and the other five always do.
    if (type != "top_reversal" && type != "bottom_reversal") {
      EXPECT_TRUE(alert.contains("bar_timestamp"));
    }
  }
}

TEST_F(SimSeededStream, NewsContextsFollowRecentAlertsAndTheirNewsSticksToTheSymbol) {
  // Guards the loop below, which would pass without checking anything if the stream had no news.
  ASSERT_GT(stream().news.size(), 10u);
  for (const auto& [news, alerts_before] : stream().news) {
    SCOPED_TRACE(news.dump());
    const std::string symbol = news["symbol"];
    // The symbol is one of the last eight different symbols alerted.
    std::set<std::string> recent;
    // Walks back from the alert made just before the news and stops at eight different symbols. A
    // symbol alerted twice counts once, so the walk may cover more than eight alerts.
    for (std::size_t i = alerts_before; i > 0 && recent.size() < 8; --i) {
      recent.insert(stream().alerts[i - 1]["symbol"].get<std::string>());
    }
    EXPECT_TRUE(recent.contains(symbol));
    EXPECT_TRUE(is_rfc3339(news["timestamp"]));
    EXPECT_EQ(news["has_breaking_news"], true);
    EXPECT_TRUE(is_integer_in(news["lookback_minutes"], 0, 4294967295.0));
    EXPECT_TRUE(has_kind(news["keywords"], Kind::texts));
    EXPECT_FALSE(news["keywords"].empty());
    // Fatal, because reading a number out of another JSON type throws.
    ASSERT_TRUE(news["news_sentiment"].is_number());
    EXPECT_LE(std::abs(news["news_sentiment"].get<double>()), 1.0);
    ASSERT_TRUE(news["articles"].is_array());
    EXPECT_GE(news["articles"].size(), 1u);
    EXPECT_LE(news["articles"].size(), 2u);
    for (const Json& article : news["articles"]) {
      for (const char* field : {"provider", "article_id", "headline"}) {
        EXPECT_TRUE(article[field].is_string()) << field;
      }
      EXPECT_TRUE(is_rfc3339(article["article_time"]));
      EXPECT_TRUE(has_kind(article["matched_keywords"], Kind::texts));
    }

    // The symbol's next alert carries the same news.
    for (std::size_t i = alerts_before; i < stream().alerts.size(); ++i) {
      const Json& alert = stream().alerts[i];
      if (alert["symbol"] != symbol) continue;
      EXPECT_EQ(alert["has_breaking_news"], true);
      EXPECT_EQ(alert["breaking_news_keywords"], news["keywords"]);
      // A row has room for one headline, and it is that of the first article.
      EXPECT_EQ(alert["news_headline"], news["articles"][0]["headline"]);
      break;
    }
  }
}

// The program's own decoder reads every message the server would send, with the same values.
TEST_F(SimSeededStream, EveryMessageDecodesWithTheProgramsDecoder) {
  MessageDecoder decoder;
  for (std::size_t i = 0; i < stream().alerts.size(); ++i) {
    const Json& alert = stream().alerts[i];
    auto decoded = decoder.decode_server_message(alert_message(alert));
    ASSERT_TRUE(decoded) << decoded.error().message() << "\n" << alert.dump();
    // The decoder returns one of several message types, and get_if gives null for a wrong one. The
    // check after it is fatal because the lines below use the pointer.
    const auto* row = std::get_if<AlertRow>(&*decoded);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->timestamp.utc, NOW + std::chrono::milliseconds(500 * i));
    EXPECT_EQ(row->symbol, alert["symbol"]);
    EXPECT_EQ(info(row->alert_type).json_name, alert["alert_type"].get<std::string>());
    EXPECT_EQ(info(row->tier).letter, alert["tier"].get<std::string>());
    EXPECT_EQ(row->price, alert["price"].get<double>());
    EXPECT_EQ(row->volume, alert["volume"].get<std::int64_t>());
    EXPECT_EQ(row->reasoning, alert["reasoning"].get<std::vector<std::string>>());
    EXPECT_EQ(row->float_display.has_value(), alert.contains("float_display"));
    EXPECT_EQ(row->reverse_split_date.has_value(), alert.contains("reverse_split_date"));
    // A row without keywords must decode with the flag off, even though its JSON may lack the flag
    // altogether.
    EXPECT_EQ(row->has_breaking_news, alert.contains("breaking_news_keywords"));
  }
  for (const auto& [news, alerts_before] : stream().news) {
    auto decoded = decoder.decode_server_message(news_context_message(news));
    ASSERT_TRUE(decoded) << decoded.error().message() << "\n" << news.dump();
    const auto* context = std::get_if<NewsContext>(&*decoded);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->symbol, news["symbol"]);
    EXPECT_EQ(context->articles.size(), news["articles"].size());
    EXPECT_EQ(context->keywords, news["keywords"].get<std::vector<std::string>>());
    ASSERT_TRUE(context->news_sentiment);
    // The decoded value is a float, so the JSON number is narrowed in the same way before the two
    // are compared.
    EXPECT_FLOAT_EQ(*context->news_sentiment, news["news_sentiment"].get<float>());
  }
  auto status = decoder.decode_server_message(status_message(true));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ServerMessage(StatusMessage{true}));
  auto ping = decoder.decode_server_message(ping_message());
  ASSERT_TRUE(ping);
  EXPECT_EQ(*ping, ServerMessage(PingMessage{}));
}

// The news is compared as well, so its choice of time and symbol must also come from the seed
// alone. Of another seed only different alerts are asked.
TEST(SimAlertGenerator, TheSameSeedGivesTheSameStreamAndAnotherSeedAnother) {
  const Stream first = generate(7, 50);
  const Stream again = generate(7, 50);
  const Stream other = generate(8, 50);
  EXPECT_EQ(first.alerts, again.alerts);
  EXPECT_EQ(first.news, again.news);
  EXPECT_NE(first.alerts, other.alerts);
}

// Highs only rise and lows only fall within a day; a long run must still keep every name near its
// usual price and every message decodable.
TEST(SimAlertGenerator, ALongRunKeepsPricesNearEachNamesUsualPrice) {
  std::map<std::string, double> usual;
  for (const SymbolProfile& profile : symbol_universe()) {
    usual[std::string(profile.symbol)] = profile.base_price;
  }
  AlertGenerator generator(99);
  MessageDecoder decoder;
  // 20000 alerts at 100 ms cover a little over 33 minutes, all within one day, so nothing here
  // depends on the prices starting afresh on the next.
  for (int i = 0; i < 20000; ++i) {
    const Json alert = generator.next_alert(NOW + std::chrono::milliseconds(100 * i));
    const double price = alert["price"];
    const double base = usual.at(alert["symbol"]);
    // A name with a usual price of 10 must stay between 2.50 and 40. The checks are fatal so that
    // a price running away is reported once, not for thousands of later alerts.
    ASSERT_GT(price, base / 4.0) << alert.dump();
    ASSERT_LT(price, base * 4.0) << alert.dump();
    // Decoding one message in a hundred, 200 in all, keeps the long run quick.
    if (i % 100 == 0) {
      ASSERT_TRUE(decoder.decode_server_message(alert_message(alert))) << alert.dump();
    }
  }
}

TEST(SimAlertGenerator, DelaysAverageTheRateWithBoundedJitter) {
  AlertGenerator generator(1);
  const double rate = 4.0;
  double total = 0.0;
  const int samples = 2000;
  for (int i = 0; i < samples; ++i) {
    const double seconds = std::chrono::duration<double>(generator.next_delay(rate)).count();
    ASSERT_GE(seconds, 0.5 / rate);
    ASSERT_LE(seconds, 1.5 / rate);
    total += seconds;
  }
  EXPECT_NEAR(total / samples, 1.0 / rate, 0.02 / rate);
}

TEST(SimShortNumbers, TheFloatTextAddsTheShortInterestInWholePercent) {
  EXPECT_EQ(float_text(12300000, 15.4), "12.3M(15%)");
  EXPECT_EQ(float_text(12300000, std::nullopt), "12.3M");
  EXPECT_EQ(float_text(950, 2.5), "950(2%)");  // halves go to even
  // A short interest of 0.4 rounds to 0 and is still shown, unlike a missing one, which leaves out
  // the parentheses.
  EXPECT_EQ(float_text(1500000000, 0.4), "1.5B(0%)");
}

TEST(SimMessages, EnvelopesCarryTheTypeAndTheData) {
  const Json row = {{"symbol", "ABC"}, {"price", 1.5}};
  EXPECT_EQ(Json::parse(alert_message(row)), (Json{{"type", "Alert"}, {"data", row}}));
  EXPECT_EQ(Json::parse(news_context_message(row)), (Json{{"type", "NewsContext"}, {"data", row}}));
  // These two messages are compared as text, so the order of the keys and the absence of spaces
  // are fixed. Ping has no data key at all.
  EXPECT_EQ(status_message(true), R"({"type":"Status","data":{"connected":true}})");
  EXPECT_EQ(ping_message(), R"({"type":"Ping"})");
  // Text is escaped by the JSON writer, not by hand.
  const Json quoted = {{"news_headline", "Says \"yes\"\n\\ μ"}};
  // A quote, a newline, a backslash and a letter outside ASCII must come back unchanged after
  // writing and parsing.
  EXPECT_EQ(Json::parse(alert_message(quoted))["data"], quoted);
}

// The answer is read as JSON, so spaces do not matter but upper and lower case do. Text that is no
// JSON, and the empty text, must give false and not an exception.
TEST(SimMessages, OnlyThePongTextCountsAsPong) {
  EXPECT_TRUE(is_pong(R"({"type":"Pong"})"));
  EXPECT_TRUE(is_pong(R"( { "type" : "Pong" } )"));
  EXPECT_FALSE(is_pong(R"({"type":"Ping"})"));
  EXPECT_FALSE(is_pong(R"({"type":"pong"})"));
  EXPECT_FALSE(is_pong(R"(["Pong"])"));
  EXPECT_FALSE(is_pong("Pong"));
  EXPECT_FALSE(is_pong(""));
}

}  // namespace
}  // namespace orvane::sim
