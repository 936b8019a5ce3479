#pragma once

#include <nlohmann/json.hpp>

namespace orvane::sim {

// The alert-row fields of `row` in their declaration order, so that generated rows read well.
nlohmann::ordered_json in_field_order(nlohmann::ordered_json&& row);

}  // namespace orvane::sim
