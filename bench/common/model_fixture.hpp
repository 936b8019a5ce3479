#pragma once

#include <string>
#include <string_view>

namespace orvane::bench {

// The text of tests/fixtures/model/<name>, the messages the tests decode; throws when it is
// missing, so a benchmark never measures an empty input.
std::string model_fixture(std::string_view name);

}  // namespace orvane::bench
