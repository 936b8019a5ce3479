/*
 * Turns broker closes and client library status codes into the texts Session puts in its errors.
 */
#include "amqp/reply_text.hpp"

#include <amqp.h>

namespace tessaline_common::amqp {

std::string broker_close_text(bool whole_connection, std::uint16_t reply_code,
                              std::string_view reply_text) {
  std::string text =
      whole_connection ? "connection closed by the broker: " : "channel closed by the broker: ";
  text += std::to_string(reply_code);
  text += ' ';
  // Copied as sent; when empty, the result ends in a space.
  text += reply_text;
  return text;
}

std::string library_error_text(int status) {
  // The library's string is static, so it is copied and never freed.
  return amqp_error_string2(status);
}

}  // namespace tessaline_common::amqp
