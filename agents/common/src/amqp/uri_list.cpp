#include "amqp/uri_list.hpp"

#include <fmt/format.h>

namespace tessaline_common::amqp {

namespace {

constexpr std::string_view PASSWORD_MASK = "****";

std::string_view trim_spaces(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

std::vector<std::string_view> split_at_commas(std::string_view text) {
  std::vector<std::string_view> elements;
  for (;;) {
    const auto comma = text.find(',');
    elements.push_back(trim_spaces(text.substr(0, comma)));
    if (comma == std::string_view::npos) return elements;
    text.remove_prefix(comma + 1);
  }
}

// One element of a list that a bare comma may have cut out of a URI: "amqp://user:pa" (the start
// of a password, no "@") or "ss@host" (its end, no scheme). Whatever could be a password goes.
std::string mask_fragment(std::string_view element) {
  const auto scheme_end = element.find("://");
  if (scheme_end == std::string_view::npos) {
    const auto at = element.rfind('@');
    if (at == std::string_view::npos) return std::string(element);
    return std::string(PASSWORD_MASK) + std::string(element.substr(at));
  }
  const std::size_t authority_begin = scheme_end + 3;
  std::size_t authority_end = element.find_first_of("/?#", authority_begin);
  if (authority_end == std::string_view::npos) authority_end = element.size();
  const std::string_view authority =
      element.substr(authority_begin, authority_end - authority_begin);
  if (authority.find('@') != std::string_view::npos) return mask_password(element);
  // No user information ends here: a colon followed by anything but a port may start a password.
  const auto host_end = authority.starts_with('[') ? authority.find(']') : 0;
  const auto colon = host_end == std::string_view::npos ? host_end : authority.find(':', host_end);
  if (colon == std::string_view::npos) return std::string(element);
  const std::string_view after = authority.substr(colon + 1);
  if (!after.empty() && after.find_first_not_of("0123456789") == std::string_view::npos) {
    return std::string(element);
  }
  std::string masked(element.substr(0, authority_begin + colon + 1));
  masked += PASSWORD_MASK;
  masked += element.substr(authority_end);
  return masked;
}

}  // namespace

CommonResult<std::vector<AmqpNode>> parse_amqp_uri_list(std::string_view text) {
  if (text.find(',') == std::string_view::npos) {
    auto uri = parse_amqp_uri(text);
    if (!uri) return uri.error();
    return std::vector<AmqpNode>{{std::string(text), std::move(*uri)}};
  }
  const std::vector<std::string_view> elements = split_at_commas(text);
  std::vector<AmqpNode> nodes;
  nodes.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::string_view element = elements[i];
    if (element.empty()) {
      return CommonError::config(
          fmt::format("RabbitMQ URL list: URI {} of {} is empty", i + 1, elements.size()));
    }
    auto uri = parse_amqp_uri(element);
    if (!uri) {
      // The parser's text shows the element masked as if it were whole; a fragment of a password
      // cut by a bare comma is masked here before it can be shown.
      if (mask_fragment(element) != mask_password(element)) {
        return CommonError::config(
            fmt::format("RabbitMQ URL list: URI {} of {} is not an AMQP URL: '{}' (a comma in "
                        "a user name or password is written %2C)",
                        i + 1, elements.size(), mask_fragment(element)));
      }
      return CommonError::config(fmt::format("RabbitMQ URL list: URI {} of {}: {}", i + 1,
                                             elements.size(), uri.error().message()));
    }
    nodes.push_back({std::string(element), std::move(*uri)});
  }
  return nodes;
}

std::string mask_password_list(std::string_view text) {
  if (text.find(',') == std::string_view::npos) return mask_password(text);
  std::string masked;
  bool first = true;
  for (std::string_view rest = text;;) {
    const auto comma = rest.find(',');
    if (!first) masked += ',';
    first = false;
    masked += mask_fragment(rest.substr(0, comma));
    if (comma == std::string_view::npos) return masked;
    rest.remove_prefix(comma + 1);
  }
}

std::string node_address(const AmqpUri& uri) {
  if (uri.host.find(':') != std::string::npos) return fmt::format("[{}]:{}", uri.host, uri.port);
  return fmt::format("{}:{}", uri.host, uri.port);
}

}  // namespace tessaline_common::amqp
