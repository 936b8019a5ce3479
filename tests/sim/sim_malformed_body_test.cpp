// The spoiled evaluated-alert bodies of orvane-sim: the program's decoder must refuse every one,
// for the reason it was spoiled for where the decoder's words are fixed.
#include "generator/alert_generator.hpp"
#include "generator/malformed_body.hpp"
#include "model/decode.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace orvane::sim {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

Instant instant_of(std::size_t i) {
  return std::chrono::sys_days{std::chrono::year{2026} / 3 / 2} + 14h + 30min +
         97s * static_cast<int>(i);
}

// Each fault with the decoder's words for it where they are fixed; "{}" stands for the spoiled
// key (its last part). Faults of meaning keep the body well-formed JSON, so that the decoder
// refuses it for the fault and not for its syntax.
struct FaultCase {
  BodyFault fault;
  const char* error;  // a pattern the error must contain, or nullptr
  bool well_formed;
};
const FaultCase FAULT_CASES[] = {
    {BodyFault::missing_field, "missing field `{}`", true},
    {BodyFault::missing_details_field, "missing field `{}`", true},
    {BodyFault::missing_details_type, nullptr, true},
    {BodyFault::unknown_details_type, "unknown variant `", true},
    {BodyFault::wrong_type, nullptr, true},
    {BodyFault::unknown_name, "unknown variant `", true},
    {BodyFault::bad_integer, nullptr, true},
    {BodyFault::bad_date_time, nullptr, true},
    {BodyFault::duplicate_key, "duplicate field `{}`", false},
    {BodyFault::trailing_text, nullptr, false},
    {BodyFault::truncated, nullptr, false},
    {BodyFault::not_an_object, nullptr, false},
    {BodyFault::not_json, nullptr, false},
};

std::string expected_error(const char* pattern, const std::string& key) {
  std::string text = pattern;
  const std::string last = key.substr(key.rfind('.') == std::string::npos ? 0 : key.rfind('.') + 1);
  if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, last);
  return text;
}

TEST(SimMalformedBodies, EveryFaultIsRefusedByTheDecoderForItsReason) {
  ASSERT_EQ(std::size(FAULT_CASES), body_faults().size());
  AlertGenerator generator(3);
  MalformedBodyMaker maker(4);
  MessageDecoder decoder;
  for (const FaultCase& c : FAULT_CASES) {
    std::set<std::string> keys;
    for (std::size_t i = 0; i < 200; ++i) {
      const MalformedBody bad = maker.make(generator, c.fault, instant_of(i));
      SCOPED_TRACE(std::string(name(c.fault)) + ": " + bad.body);
      EXPECT_EQ(bad.fault, c.fault);
      auto decoded = decoder.decode_evaluated_alert(bad.body);
      ASSERT_FALSE(decoded);
      const std::string error(decoded.error().message());
      if (c.error) {
        EXPECT_NE(error.find(expected_error(c.error, bad.key)), std::string::npos) << error;
      }
      if (c.well_formed) {
        EXPECT_TRUE(Json::accept(bad.body));
        EXPECT_FALSE(bad.key.empty());
      }
      keys.insert(bad.key);
    }
    // Faults about a key spoil different keys, not always the same one.
    if (c.fault == BodyFault::missing_field || c.fault == BodyFault::wrong_type) {
      EXPECT_GT(keys.size(), 5u) << name(c.fault);
    }
  }
}

TEST(SimMalformedBodies, RandomFaultsCoverEveryKindAndRepeatWithTheSeeds) {
  const auto run = [](std::uint64_t seed) {
    AlertGenerator generator(seed);
    MalformedBodyMaker maker(seed + 1);
    std::vector<MalformedBody> out;
    for (std::size_t i = 0; i < 400; ++i) out.push_back(maker.next(generator, instant_of(i)));
    return out;
  };
  const auto first = run(9), again = run(9), other = run(10);
  std::set<BodyFault> faults;
  MessageDecoder decoder;
  for (std::size_t i = 0; i < first.size(); ++i) {
    faults.insert(first[i].fault);
    EXPECT_EQ(first[i].body, again[i].body);
    EXPECT_FALSE(decoder.decode_evaluated_alert(first[i].body)) << first[i].body;
  }
  EXPECT_EQ(faults.size(), body_faults().size());
  std::size_t same = 0;
  for (std::size_t i = 0; i < first.size(); ++i) same += first[i].body == other[i].body;
  EXPECT_LT(same, first.size() / 10);
}

// The generator goes on as if a spoiled alert had been published whole: a maker between good
// bodies does not change the good bodies.
TEST(SimMalformedBodies, SpoilingAnAlertLeavesTheGeneratorsStreamAsItWas) {
  AlertGenerator plain(21), spoiled(21);
  MalformedBodyMaker maker(22);
  for (std::size_t i = 0; i < 60; ++i) {
    if (i % 3 == 1) {
      plain.next_evaluated_alert(instant_of(i));
      maker.next(spoiled, instant_of(i));
    } else {
      EXPECT_EQ(plain.next_evaluated_alert(instant_of(i)),
                spoiled.next_evaluated_alert(instant_of(i)));
    }
  }
}

}  // namespace
}  // namespace orvane::sim
