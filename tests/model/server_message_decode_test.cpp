/*
 * Checks how MessageDecoder turns server JSON into a ServerMessage, and the error text when it
 * refuses. Records are stated once as ARTICLE and NEWS, varied through JsonObject, wrapped by
 * envelope and passed to the fixture's decode or error. The tests go from the outer pair of type
 * and data, through the field rules of the news record, to a full alert read from a fixture file.
 * Several inputs are tried with data before type or with arrays in place of objects, since these
 * forms must give the same result.
 */
#include "json_fixture.hpp"
#include "model/decode.hpp"
#include "model/rfc3339.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using test::JsonObject;
using test::quoted;
using test::without_offset;

UtcTime at(const char* text) {
  return parse_rfc3339(text).value();
}

// The fields stand in the order of NewsContextArticle, because array_text drops the keys and
// leaves position as the only guide.
const JsonObject ARTICLE = {
    {"provider", quoted("benzinga")},
    {"article_id", quoted("bz-41822")},
    {"headline", quoted("Acme wins a defence contract")},
    {"article_time", quoted("2026-02-27T14:22:44.5+01:00")},
    {"matched_keywords", R"(["contract", "defence"])"},
};

// ARTICLE.text() runs while this constant is initialised, so ARTICLE must be defined above it in
// the same file. The field order matters here too, for the array form.
const JsonObject NEWS = {
    {"symbol", quoted("ACME")},    {"timestamp", quoted("2026-02-27T14:23:00Z")},
    {"has_breaking_news", "true"}, {"articles", "[" + ARTICLE.text() + "]"},
    {"lookback_minutes", "30"},    {"keywords", R"(["contract"])"},
    {"news_sentiment", "0.25"},
};

// Expects data as finished JSON; type is a plain name and gets its quotes here.
std::string envelope(std::string_view type, const std::string& data) {
  return "{\"type\": " + quoted(type) + ", \"data\": " + data + "}";
}

class ServerMessageDecode : public ::testing::Test {
 protected:
  Result<ServerMessage> decode(std::string_view text) {
    return decoder_.decode_server_message(text);
  }
  // The decode error's message (without its offset); empty when decoding succeeded.
  std::string error(std::string_view text) {
    auto result = decode(text);
    // An unexpected success gives the empty string, which matches none of the expected messages,
    // so the comparison still fails.
    return result ? std::string() : without_offset(result.error());
  }

  // One decoder serves the calls within a test, while googletest builds a new fixture for each
  // test.
  MessageDecoder decoder_;
};

// Ping takes no content, so data may be null or left out. Unknown keys are skipped with whatever
// they nest, a two-element array stands for type and data, and a key counts by its decoded name:
// the escape in the last case spells the p of type.
TEST_F(ServerMessageDecode, EnvelopeForms) {
  const struct {
    const char* text;
    ServerMessage expected;
  } cases[] = {
      {R"({"type": "Ping"})", PingMessage{}},
      {R"({"type": "Ping", "data": null})", PingMessage{}},
      {R"({"data": null, "type": "Ping"})", PingMessage{}},
      {R"({"type": "Status", "data": {"connected": true}})", StatusMessage{true}},
      {R"({"data": {"connected": false}, "type": "Status"})", StatusMessage{false}},
      {R"({"seq": 5, "type": "Status", "extra": {"a": [1, {"b": null}]}, "data": {"connected": true}})",
       StatusMessage{true}},
      {R"(["Status", {"connected": true}])", StatusMessage{true}},
      {R"(["Ping", null])", PingMessage{}},
      {R"({"type": "Status", "data": [false]})", StatusMessage{false}},
      {" \n{\"type\": \"Ping\"}\r\n\t ", PingMessage{}},
      {R"({"ty\u0070e": "Ping"})", PingMessage{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = decode(c.text);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(*result, c.expected);
  }
}

// Names are compared with their case, so ping is unknown. With neither key present the missing
// type is reported. The array form needs both elements: Ping alone is refused there, though the
// object form may leave its data out.
TEST_F(ServerMessageDecode, EnvelopeErrors) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"({"type": "Status"})", "missing field `data`"},
      {R"({"data": null})", "missing field `type`"},
      {R"({})", "missing field `type`"},
      {R"({"type": "Ping", "data": null, "type": "Ping"})", "duplicate field `type`"},
      {R"({"data": null, "type": "Ping", "data": null})", "duplicate field `data`"},
      {R"({"type": "Pong"})",
       "unknown variant `Pong`, expected one of `Alert`, `NewsContext`, `Status`, `Ping`"},
      {R"({"type": "ping"})",
       "unknown variant `ping`, expected one of `Alert`, `NewsContext`, `Status`, `Ping`"},
      {R"({"data": {"connected": true}, "type": "Nope"})",
       "unknown variant `Nope`, expected one of `Alert`, `NewsContext`, `Status`, `Ping`"},
      {R"({"type": "Status", "data": {}})", "missing field `connected`"},
      {R"({"data": {}, "type": "Status"})", "missing field `connected`"},
      {R"({"type": "Status", "data": {"connected": true, "connected": false}})",
       "duplicate field `connected`"},
      {R"({"type": "Status", "data": []})",
       "invalid length 0, expected struct variant ServerMessage::Status with 1 element"},
      {R"(["Ping"])", "invalid length 1, expected adjacently tagged enum ServerMessage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error(c.text), c.expected);
  }
}

// "data" is read where it stands, before or after "type"; the verdict and its text are the same.
TEST_F(ServerMessageDecode, ContentErrorsAreTheSameInEitherOrder) {
  // The empty array for Alert is taken as a row in array form and fails on its length, whereas
  // Ping refuses a sequence by type, empty or not.
  const struct {
    const char* type;
    const char* data;
    const char* expected;
  } cases[] = {
      {"Ping", "[]", "invalid type: sequence, expected unit variant ServerMessage::Ping"},
      {"Ping", "[null]", "invalid type: sequence, expected unit variant ServerMessage::Ping"},
      {"Ping", "{}", "invalid type: map, expected unit variant ServerMessage::Ping"},
      {"Ping", "5", "invalid type: integer `5`, expected unit variant ServerMessage::Ping"},
      {"Ping", "false", "invalid type: boolean `false`, expected unit variant ServerMessage::Ping"},
      {"Status", "null", "invalid type: null, expected struct variant ServerMessage::Status"},
      {"Status", "\"x\"",
       "invalid type: string \"x\", expected struct variant ServerMessage::Status"},
      {"Alert", "[]", "invalid length 0, expected struct AlertRow with 41 elements"},
  };
  for (const auto& c : cases) {
    const std::string type_first = envelope(c.type, c.data);
    const std::string data_first =
        std::string("{\"data\": ") + c.data + ", \"type\": " + quoted(c.type) + "}";
    SCOPED_TRACE(type_first);
    EXPECT_EQ(error(type_first), c.expected);
    EXPECT_EQ(error(data_first), c.expected);
  }
}

// Ignored fields must still be valid JSON: the junk values here hold a broken literal and an
// unknown escape. Text after the closing brace is refused too, and so is the byte 0xff, which
// cannot occur in UTF-8.
TEST_F(ServerMessageDecode, RefusesWrongValuesAndMalformedText) {
  const char* const cases[] = {
      R"({"type": "Status", "data": {"connected": "true"}})",
      R"({"type": "Status", "data": {"connected": 1}})",
      R"({"type": "Status", "data": null})",
      R"({"data": 5, "type": "Status"})",
      R"({"type": "Ping", "data": {}})",
      R"({"data": [], "type": "Ping"})",
      R"({"type": 3})",
      R"({"type": "Ping"} {"type": "Ping"})",
      R"({"type": "Ping"}})",
      R"({"type": "Ping"} x)",
      R"({"type": "Ping")",
      R"({"type": "Ping", "junk": [1, tru]})",
      R"({"type": "Ping", "junk": "\q"})",
      R"("Ping")",
      R"(5)",
      "",
      "{\"type\": \"Ping\", \"bad\": \"\xff\"}",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(decode(text));
  }
}

TEST_F(ServerMessageDecode, ErrorsSayWhereTheyHappened) {
  auto result = decode(R"({"type": "Ping"}   }  )");
  ASSERT_FALSE(result);
  // Offsets count from 0: the object fills bytes 0 to 15, three spaces follow, and the stray brace
  // is byte 19.
  EXPECT_EQ(result.error().message(), "trailing characters at byte 19");
}

TEST_F(ServerMessageDecode, NewsContextWithArticles) {
  auto result = decode(envelope("NewsContext", NEWS.text()));
  ASSERT_TRUE(result) << result.error().message();
  const auto* news = std::get_if<NewsContext>(&*result);
  ASSERT_NE(news, nullptr);
  // The article's 14:22:44.5 at +01:00 is 13:22:44.5 in UTC.
  NewsContextArticle article{"benzinga",
                             "bz-41822",
                             "Acme wins a defence contract",
                             at("2026-02-27T13:22:44.5Z"),
                             {"contract", "defence"}};
  const NewsContext expected{"ACME", at("2026-02-27T14:23:00Z"), true, {article}, 30, {"contract"},
                             0.25f};
  EXPECT_EQ(*news, expected);

  // The same record with "data" before "type", in reverse key order, and as arrays.
  const std::string variants[] = {
      "{\"data\": " + NEWS.reversed().text() + ", \"type\": \"NewsContext\"}",
      envelope("NewsContext", NEWS.with("articles", "[" + ARTICLE.array_text() + "]").text()),
      envelope("NewsContext", NEWS.with("articles", "[" + ARTICLE.text() + "]").array_text()),
      "[\"NewsContext\", " + NEWS.text() + "]",
  };
  for (const std::string& text : variants) {
    SCOPED_TRACE(text);
    auto again = decode(text);
    ASSERT_TRUE(again) << again.error().message();
    // Compared as a whole ServerMessage, so the alternative held is checked along with the fields.
    EXPECT_EQ(*again, ServerMessage{expected});
  }
}

TEST_F(ServerMessageDecode, NewsContextFieldRules) {
  const auto news = [&](const JsonObject& object) {
    return envelope("NewsContext", object.text());
  };
  // news_sentiment is the only optional field: absent and null alike give no value.
  for (const std::string& text :
       {news(NEWS.without("news_sentiment")), news(NEWS.with("news_sentiment", "null"))}) {
    auto result = decode(text);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_FALSE(std::get<NewsContext>(*result).news_sentiment.has_value());
  }
  for (const auto& [name, value] : NEWS.fields()) {
    if (name == "news_sentiment") continue;
    EXPECT_EQ(error(news(NEWS.without(name))), "missing field `" + name + "`");
    // The repeat carries the same value and is refused all the same.
    EXPECT_EQ(error(news(NEWS.plus(name, value))), "duplicate field `" + name + "`");
  }
  for (const auto& [name, value] : ARTICLE.fields()) {
    const std::string articles = "[" + ARTICLE.without(name).text() + "]";
    // The message names the inner field alone, without the path through articles.
    EXPECT_EQ(error(news(NEWS.with("articles", articles))), "missing field `" + name + "`");
  }
  // The array form must have its full length; the message counts the elements that were there.
  EXPECT_EQ(error(news(NEWS.with("articles", "[[\"p\", \"id\", \"h\"]]"))),
            "invalid length 3, expected struct NewsContextArticle with 5 elements");
  EXPECT_EQ(error(envelope("NewsContext", "[\"ACME\"]")),
            "invalid length 1, expected struct NewsContext with 7 elements");

  // lookback_minutes is an unsigned 32-bit integer, strictly.
  const struct {
    const char* raw;
    bool ok;
  } lookbacks[] = {{"30", true},          {"0", true},       {"4294967295", true},
                   {"30.0", false},       {"3e1", false},    {"-1", false},
                   {"4294967296", false}, {"\"30\"", false}, {"null", false}};
  // 4294967295 is 2^32 - 1, the largest value that fits. 30.0 and 3e1 are refused for their
  // floating form although they are whole, and null does not stand for an absent number.
  for (const auto& c : lookbacks) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(bool(decode(news(NEWS.with("lookback_minutes", c.raw)))), c.ok);
  }
  // A floating form is the wrong type, while a negative integer has a fitting type but a value out
  // of range, hence the two wordings.
  EXPECT_EQ(error(news(NEWS.with("lookback_minutes", "30.0"))),
            "invalid type: floating point `30.0`, expected u32");
  EXPECT_EQ(error(news(NEWS.with("lookback_minutes", "-1"))),
            "invalid value: integer `-1`, expected u32");

  // news_sentiment takes any number and narrows it to a float.
  auto integral = decode(news(NEWS.with("news_sentiment", "1")));
  ASSERT_TRUE(integral);
  EXPECT_EQ(std::get<NewsContext>(*integral).news_sentiment, 1.0f);
  auto narrowed = decode(news(NEWS.with("news_sentiment", "0.1")));
  ASSERT_TRUE(narrowed);
  // The f suffix matters: 0.1 as a double is not equal to its nearest float, so comparing with
  // plain 0.1 would fail.
  EXPECT_EQ(std::get<NewsContext>(*narrowed).news_sentiment, 0.1f);

  EXPECT_FALSE(decode(news(NEWS.with("timestamp", quoted("2026-02-27")))));
  EXPECT_FALSE(decode(news(NEWS.with("keywords", "[\"a\", 1]"))));
}

TEST_F(ServerMessageDecode, AlertFixtureInEitherOrder) {
  const std::string text = test::read_fixture("alert_message.json");
  auto result = decode(text);
  ASSERT_TRUE(result) << result.error().message();
  const auto* row = std::get_if<AlertRow>(&*result);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->symbol, "NVDA");
  EXPECT_EQ(row->timestamp.utc, at("2026-02-27T14:22:44.125Z"));
  EXPECT_EQ(row->alert_type, AlertType::hod_break);
  EXPECT_EQ(row->tier, QualityTier::A);
  EXPECT_EQ(row->recommendation, TradeRecommendation::TAKE);
  EXPECT_EQ(row->volume, 48213577);
  EXPECT_EQ(row->reasoning.size(), 4u);
  EXPECT_FALSE(row->reverse_split_date.has_value());
  EXPECT_EQ(row->break_count, 3u);
  EXPECT_EQ(row->news_sentiment, 0.42f);

  // The same content with "data" first decodes to the same row.
  const std::string data = text.substr(text.find("{\"timestamp\""));
  // Dropping two characters must remove just what follows the row's own closing brace, so the end
  // of the fixture file has to keep that length.
  const std::string swapped =
      "{\"data\":" + data.substr(0, data.size() - 2) + ",\"type\":\"Alert\"}";
  auto again = decode(swapped);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*again, *result);
}

TEST_F(ServerMessageDecode, DecoderIsReusableAfterErrorsAndLargerMessages) {
  // Fails inside data, so the decoder stops partway through a message.
  EXPECT_FALSE(decode(R"({"type": "Status", "data": {"connected": 2}})"));
  // Makes the next text longer than 100,000 bytes, so the short one after it shows whether
  // leftovers of a longer message disturb the decoder.
  const std::string padding(100000, ' ');
  EXPECT_TRUE(decode("{\"type\": \"Ping\"," + padding + "\"pad\": 1}"));
  auto small = decode(R"({"type":"Status","data":{"connected":true}})");
  ASSERT_TRUE(small);
  EXPECT_EQ(*small, ServerMessage{StatusMessage{true}});
}

}  // namespace
}  // namespace orvane
