// Any text through the AMQP URI parser and the password mask: a URI or an error, never a crash.
// The mask replaces exactly the password as the URI holds it (percent-encoded) with "****" and
// leaves the rest; it changes nothing when there is no password, and masking twice is masking
// once. A refusal shows the URI only masked. A list of URIs is masked element by element (one
// URI as on its own) and parses into one node per element, each as the element alone parses.
#include "amqp/uri.hpp"
#include "amqp/uri_list.hpp"
#include "fuzz_check.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

namespace amqp = tessaline_common::amqp;

using fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string masked = amqp::mask_password(text);
  check(amqp::mask_password(masked) == masked);

  const std::string masked_list = amqp::mask_password_list(text);
  check(amqp::mask_password_list(masked_list) == masked_list);
  const auto commas = static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
  if (commas == 0) check(masked_list == masked);
  if (const auto nodes = amqp::parse_amqp_uri_list(text)) {
    check(nodes->size() == commas + 1);
    for (const auto& node : *nodes) {
      const auto alone = amqp::parse_amqp_uri(node.text);
      check(alone && *alone == node.uri);
    }
  }

  const auto parsed = amqp::parse_amqp_uri(text);
  if (!parsed) {
    check(parsed.error().message().starts_with("invalid AMQP URL '" + masked + "': "));
    return 0;
  }
  check(parsed->port != 0);
  check(!parsed->host.empty());
  check(!parsed->vhost.empty());

  const auto view = boost::urls::parse_absolute_uri(text);
  check(bool(view));
  if (!view->has_password()) {
    check(masked == text);
    return 0;
  }
  // The URI view points into the text, so the password's place in it is known.
  const std::string_view password = view->encoded_password();
  const std::size_t at = static_cast<std::size_t>(password.data() - text.data());
  const std::string want =
      std::string(text.substr(0, at)) + "****" + std::string(text.substr(at + password.size()));
  check(masked == want);
  return 0;
}
