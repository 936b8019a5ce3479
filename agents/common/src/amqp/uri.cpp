#include "amqp/uri.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/pct_string_view.hpp>
#include <boost/url/url_view.hpp>

#include <charconv>

namespace tessaline_common::amqp {

namespace {
constexpr std::string_view PASSWORD_MASK = "****";
}

CommonResult<AmqpUri> parse_amqp_uri(std::string_view text) {
  const std::string shown = mask_password(text);
  auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed)
    return CommonError::config("invalid AMQP URL '" + shown + "': " + parsed.error().message());
  const boost::urls::url_view url = *parsed;

  AmqpUri uri;
  if (url.scheme() == "amqps") {
    uri.tls = true;
  } else if (url.scheme() != "amqp") {
    return CommonError::config("invalid AMQP URL '" + shown +
                               "': the scheme must be amqp or amqps");
  }
  if (url.has_query() || url.has_fragment()) {
    return CommonError::config("invalid AMQP URL '" + shown +
                               "': query and fragment are not supported");
  }

  uri.host = url.host_type() == boost::urls::host_type::ipv6 ? url.host_address()
                                                             : std::string(url.host());
  if (uri.host.empty()) uri.host = "localhost";

  uri.port = uri.tls ? 5671 : 5672;
  if (url.has_port()) {
    const std::string_view port = url.port();
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
      return CommonError::config("invalid AMQP URL '" + shown + "': bad port");
    }
    uri.port = static_cast<std::uint16_t>(value);
  }

  uri.user = url.has_userinfo() ? std::string(url.user()) : "guest";
  uri.password = url.has_password() ? std::string(url.password()) : "guest";

  // The vhost is the one path segment after the authority, decoded: "" and "/" both mean "/".
  const std::string_view path = url.encoded_path();
  // The URL parser ends the authority at a second "@" and takes the rest as a path without its
  // leading "/"; the connection would then go to the text between the two as the host.
  if (!path.empty() && !path.starts_with('/')) {
    return CommonError::config(
        "invalid AMQP URL '" + shown +
        "': unexpected text after the host (an \"@\" in the password is written %40)");
  }
  if (path.empty() || path == "/") {
    uri.vhost = "/";
  } else {
    // Taken from the text as written: the parser's segment view hides a leading "." segment
    // ("/./" would be the empty vhost).
    const std::string_view segment = path.substr(1);
    if (segment.find('/') != std::string_view::npos) {
      return CommonError::config("invalid AMQP URL '" + shown +
                                 "': the vhost must be a single path segment");
    }
    uri.vhost = boost::urls::make_pct_string_view(segment)->decode();
  }
  return uri;
}

std::string mask_password(std::string_view url) {
  // Without a scheme the text may still be user information ("guest:secret@host"), as a mistyped
  // setting is: it is read from the start, since it is shown in the error that refuses it.
  const auto scheme_end = url.find("://");
  const std::size_t authority_begin = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  std::size_t authority_end = url.find_first_of("/?#", authority_begin);
  if (authority_end == std::string_view::npos) authority_end = url.size();
  const std::string_view authority = url.substr(authority_begin, authority_end - authority_begin);
  // The last "@" ends the user information: a password may hold an unescaped "@".
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const auto colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);

  std::string masked(url.substr(0, authority_begin + colon + 1));
  masked += PASSWORD_MASK;
  masked += url.substr(authority_begin + at);
  return masked;
}

}  // namespace tessaline_common::amqp
