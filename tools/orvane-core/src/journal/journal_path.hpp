#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace orvane {

// The journal's file for a local date: `pattern` with %Y, %m and %d replaced by the year (four
// digits), month and day (two digits); any other text, other % sequences included, as it stands.
std::string journal_path_for(std::string_view pattern, std::chrono::year_month_day date);

// Whether `pattern` names a file per day (holds %Y, %m or %d).
bool journal_path_is_daily(std::string_view pattern);

}  // namespace orvane
