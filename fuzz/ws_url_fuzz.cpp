// The WebSocket URL that start-up composes from the configured URL and the API key. The input is
// the URL, then a line feed and the key (no line feed: no key). The key is appended to the query
// percent-encoded, so that it reads back as sent and changes nothing else: a URL that parsed
// before still parses, to the same host, port and path, with the key as its last query value, and
// the text written to the log is the same with and without the key.
#include "fuzz_check.hpp"
#include "startup.hpp"
#include "ws/ws_url.hpp"

#include <boost/url/grammar/charset.hpp>
#include <boost/url/pct_string_view.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t feed = input.find('\n');
  const std::string_view url = input.substr(0, feed);
  std::optional<std::string> key;
  if (feed != std::string_view::npos) key = std::string(input.substr(feed + 1));

  const std::string composed = orvane::compose_websocket_url(url, key);
  if (!key || key->empty()) {
    check(composed == url);
    return 0;
  }
  const std::string_view separator = url.find('?') == std::string_view::npos ? "?" : "&";
  const std::string head = std::string(url) + std::string(separator) + "api_key=";
  check(composed.starts_with(head));
  const std::string_view encoded = std::string_view(composed).substr(head.size());

  // Only unreserved characters and escapes, and the escapes decode to the key.
  for (const char c : encoded) check(c == '%' || boost::urls::unreserved_chars(c));
  const auto escaped = boost::urls::make_pct_string_view(encoded);
  check(bool(escaped));
  check(escaped->decode() == *key);

  check(orvane::url_for_log(composed) == orvane::url_for_log(url));

  // After a fragment the key would be part of the fragment, which is never sent; such URLs are
  // taken as written.
  if (url.find('#') != std::string_view::npos) return 0;
  const auto before = orvane::parse_ws_url(url);
  if (!before) return 0;
  const auto after = orvane::parse_ws_url(composed);
  check(bool(after));
  check(after->tls == before->tls);
  check(after->host == before->host);
  check(after->port == before->port);
  check(after->host_header == before->host_header);
  check(after->target ==
        before->target + std::string(separator) + "api_key=" + std::string(encoded));
  return 0;
}
