#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaline_common::amqp {

// The text of a close sent by the broker, reply code and reply text both kept, e.g.
// "channel closed by the broker: 404 NOT_FOUND - no queue 'q' in vhost '/'".
std::string broker_close_text(bool whole_connection, std::uint16_t reply_code,
                              std::string_view reply_text);

// The client library's text for one of its status codes.
std::string library_error_text(int status);

}  // namespace tessaline_common::amqp
