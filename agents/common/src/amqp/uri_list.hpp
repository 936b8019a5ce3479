#pragma once

#include "amqp/uri.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tessaline_common::amqp {

// One broker of a list: the URI as written and what it says.
struct AmqpNode {
  std::string text;
  AmqpUri uri;
};

// Parses "uri[,uri...]": the nodes of a cluster, in the order they are tried. Spaces around an
// element are ignored; a comma inside user information is written %2C, as in any URI. A text
// without a comma is one URI, read exactly as `parse_amqp_uri` reads it, with its errors; in a
// list, an empty element or a bad URI is named by its position. A refusal is a ConfigError; none
// shows a password.
CommonResult<std::vector<AmqpNode>> parse_amqp_uri_list(std::string_view text);

// The list as it may be logged or shown: every element's password masked. A text without a comma
// is masked exactly as `mask_password` does. An element that is not a URI of its own (a password
// written with a bare comma splits into two) is masked as far as it may hold a password.
std::string mask_password_list(std::string_view text);

// "host:port" of a node, an IPv6 address in brackets: how logs and errors name it.
std::string node_address(const AmqpUri& uri);

}  // namespace tessaline_common::amqp
