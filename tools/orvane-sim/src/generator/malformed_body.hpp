#pragma once

#include "generator/alert_generator.hpp"
#include "generator/time_text.hpp"

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace orvane::sim {

// The ways an evaluated-alert body can be broken so that the program's decoder refuses it: the
// mistakes of a faulty publisher, from a forgotten key to a body that is not JSON.
enum class BodyFault : std::uint8_t {
  missing_field,          // a required key of the record left out
  missing_details_field,  // a required key of the kind's details left out
  missing_details_type,   // details without their "type"
  unknown_details_type,   // a details "type" that names no kind
  wrong_type,             // a value of another JSON type than its key's
  unknown_name,           // an enumeration name in the wrong case
  bad_integer,            // an integer that is negative, fractional or out of its range
  bad_date_time,          // a time stamp that is not RFC 3339
  duplicate_key,          // a key written twice
  trailing_text,          // more text after the object
  truncated,              // the text cut short
  not_an_object,          // well-formed JSON of another shape
  not_json,               // text that is not JSON at all
};

std::span<const BodyFault> body_faults();
std::string_view name(BodyFault fault);

struct MalformedBody {
  BodyFault fault = BodyFault::not_json;
  std::string body;
  // The key that was spoiled, e.g. "symbol" or "details.vwap"; empty when the fault is not about
  // one key.
  std::string key;
};

// Spoils the generator's evaluated alerts. Which key, which wrong value and where to cut are drawn
// from the maker's own seed, so the same seeds give the same bodies, and the generator's stream
// goes on as if each spoiled alert had been published whole.
class MalformedBodyMaker {
 public:
  explicit MalformedBodyMaker(std::uint64_t seed);

  // The generator's next evaluated alert, stamped at `now`, broken by `fault`.
  MalformedBody make(AlertGenerator& generator, BodyFault fault, Instant now);

  // The same with a fault drawn at random.
  MalformedBody next(AlertGenerator& generator, Instant now);

 private:
  std::size_t index_below(std::size_t size);

  std::mt19937_64 engine_;
};

}  // namespace orvane::sim
