/*
 * Builds and renders the context chain of an Error, which grows at the front so that the newest
 * message leads.
 */
#include "util/error.hpp"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

namespace orvane {

Error Error::context(std::string message) && {
  chain_.insert(chain_.begin(), std::move(message));
  return std::move(*this);
}

std::string Error::report() const {
  std::string out = fmt::format("Error: {}\n", message());
  if (chain_.size() == 1) return out;
  out += "\nCaused by:\n";
  if (chain_.size() == 2) {
    out += fmt::format("    {}\n", chain_[1]);
    return out;
  }
  for (std::size_t i = 1; i < chain_.size(); ++i) {
    // Several causes are numbered from 0, so chain_[1] prints as "0:"; a lone cause gets no
    // number.
    out += fmt::format("    {}: {}\n", i - 1, chain_[i]);
  }
  return out;
}

// The exception carries the outermost message only; the causes are dropped.
void throw_exception_from_error(const Error& error, const boost::source_location&) {
  throw std::runtime_error(std::string(error.message()));
}

std::string error_text(const Error& error) {
  std::string text;
  for (const auto& message : error.chain()) {
    if (!text.empty()) text += ": ";
    text += message;
  }
  return text;
}

std::string os_error_text(int errno_value) {
  return fmt::format("{} (os error {})", std::strerror(errno_value), errno_value);
}

}  // namespace orvane
