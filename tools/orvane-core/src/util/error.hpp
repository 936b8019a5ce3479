#pragma once

#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// An error value with its chain of context messages, outermost first. A step that cannot go on
// wraps the error it received with `context` and returns it; only the entry point prints it.
class Error {
 public:
  Error() = default;  // an empty chain; only for containers that need a default value

  // A factory rather than a constructor: an Error constructible from text would make
  // `Result<std::string>` ambiguous.
  static Error msg(std::string message) {
    Error error;
    error.chain_.push_back(std::move(message));
    return error;
  }

  // Returns this error wrapped in a new outer message.
  Error context(std::string message) &&;

  std::string_view message() const {
    return chain_.empty() ? std::string_view() : std::string_view(chain_.front());
  }
  // The whole chain: the outer message first, the root cause last.
  const std::vector<std::string>& chain() const { return chain_; }

  // The report the entry point prints: "Error: " with the outer message, then the causes.
  std::string report() const;

 private:
  std::vector<std::string> chain_;
};

// Lets `Result<T>::value()` throw for an error; code that handles errors checks first instead.
[[noreturn]] void throw_exception_from_error(const Error& error, const boost::source_location& loc);

template <class T>
using Result = boost::system::result<T, Error>;

// The error on one line for the log: its messages, outermost first, joined with ": ".
std::string error_text(const Error& error);

// An operating-system error as text, in the form "No such file or directory (os error 2)".
std::string os_error_text(int errno_value);

}  // namespace orvane
