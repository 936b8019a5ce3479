#pragma once

#include "util/error.hpp"

#include <string>

namespace orvane {

// The report of `error` for standard error: its messages may quote a server, a broker or a
// message, so each is made printable first (control characters become U+FFFD).
std::string terminal_report(const Error& error);

}  // namespace orvane
