#pragma once

#include "error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaline_common::amqp {

// The parts of an AMQP URI that a connection needs.
struct AmqpUri {
  bool tls = false;  // amqps
  std::string host;
  std::uint16_t port = 0;
  std::string user;
  std::string password;
  std::string vhost;

  bool operator==(const AmqpUri&) const = default;
};

// Parses "amqp[s]://[user[:password]@]host[:port][/vhost]". User, password and vhost are
// percent-decoded; absent credentials are guest/guest and the ports default to 5672 and 5671.
// Both no path and a lone "/" mean the vhost "/" (as "/%2f" does); a vhost with a further "/"
// is refused. A refusal is a ConfigError whose text never contains the password.
CommonResult<AmqpUri> parse_amqp_uri(std::string_view text);

// The URI as it may be logged: the password of its user information replaced by "****", the rest
// unchanged. Works on any text, URI or not.
std::string mask_password(std::string_view url);

}  // namespace tessaline_common::amqp
