/*
 * Turns an AmqpError into an exception and builds the texts that such errors carry.
 */
#include "amqp/amqp_error.hpp"

#include <amqp.h>

#include <boost/throw_exception.hpp>

#include <stdexcept>

namespace tessaline_common::amqp {

// Boost.System finds this by argument-dependent lookup when value() is called on an AmqpResult
// that holds an error, and passes that call's location.
void throw_exception_from_error(const AmqpError& error, const boost::source_location& location) {
  boost::throw_exception(std::runtime_error(error.text), location);
}

std::string broker_close_text(bool whole_connection, std::uint16_t reply_code,
                              std::string_view reply_text) {
  std::string text =
      whole_connection ? "connection closed by the broker: " : "channel closed by the broker: ";
  text += std::to_string(reply_code);
  text += ' ';
  text += reply_text;
  return text;
}

std::string library_error_text(int status) {
  return amqp_error_string2(status);
}

}  // namespace tessaline_common::amqp
