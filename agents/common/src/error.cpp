/*
 * Turns a CommonError into text in two forms: a prefix chosen by its kind followed by the payload,
 * and the kind's name around an escaped, quoted payload for debug lines. Both read only the stored
 * kind and text, so a wrapped error appears through the message copied when it was wrapped. The
 * hook that lets a result throw builds on the first form.
 */
#include "error.hpp"

#include <boost/throw_exception.hpp>

#include <stdexcept>

namespace tessaline_common {
namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// newly added kind. The return after it covers a value outside the enumeration.
std::string_view display_prefix(CommonError::Kind kind) {
  using K = CommonError::Kind;
  switch (kind) {
    case K::ConfigError:
      return "Configuration error: ";
    case K::RabbitMQError:
      return "RabbitMQ error: ";
    case K::WebSocketError:
      return "WebSocket error: ";
    case K::SerializationError:
      return "Serialization error: ";
    case K::TomlError:
      return "TOML parse error: ";
    case K::IoError:
      return "IO error: ";
    case K::AsyncError:
      return "Async error: ";
    case K::HealthCheckError:
      return "Health check failed: ";
    case K::ProcessingError:
      return "Message processing error: ";
    case K::ChannelError:
      return "Channel error: ";
    case K::Other:
      return "Unknown error: ";
  }
  return "Unknown error: ";
}

// The payload quoted with the escapes a reader of a debug line expects.
std::string quoted(std::string_view text) {
  // Escapes only the quote, backslash, newline and tab; other bytes, carriage returns included,
  // pass through unchanged. The payload say "hi" comes out as "say \"hi\"".
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace

// The views refer to string literals, so they stay valid for the whole run of the program.
std::string_view kind_name(CommonError::Kind kind) {
  using K = CommonError::Kind;
  switch (kind) {
    case K::ConfigError:
      return "ConfigError";
    case K::RabbitMQError:
      return "RabbitMQError";
    case K::WebSocketError:
      return "WebSocketError";
    case K::SerializationError:
      return "SerializationError";
    case K::TomlError:
      return "TomlError";
    case K::IoError:
      return "IoError";
    case K::AsyncError:
      return "AsyncError";
    case K::HealthCheckError:
      return "HealthCheckError";
    case K::ProcessingError:
      return "ProcessingError";
    case K::ChannelError:
      return "ChannelError";
    case K::Other:
      return "Other";
  }
  return "Other";
}

std::string CommonError::display() const {
  std::string out(display_prefix(kind_));
  out += text_;
  return out;
}

std::string CommonError::debug() const {
  std::string out(kind_name(kind_));
  out += '(';
  out += quoted(text_);
  out += ')';
  return out;
}

// What is thrown is a plain std::runtime_error: the kind survives only as the prefix in what(),
// and the wrapped source is not carried along.
void throw_exception_from_error(const CommonError& error, const boost::source_location& location) {
  boost::throw_exception(std::runtime_error(error.display()), location);
}

}  // namespace tessaline_common
