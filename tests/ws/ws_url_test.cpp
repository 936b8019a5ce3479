/*
 * Checks text functions without opening a socket: tables of URLs go through the parser, and the
 * shortened URL and the close frame text are compared with exact strings.
 */
#include "ws/ws_url.hpp"
#include "ws/ws_close_frame.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

// The expected endpoint lists, in order, whether TLS is used, the bare host, the port, the host as
// written with any explicit port, and the request target.
struct UrlCase {
  std::string url;
  WsEndpoint expected;
};

TEST(WsUrl, ReadsSchemeHostPortAndTarget) {
  // Without a port the scheme decides, 80 for ws and 443 for wss. Without a path the target still
  // begins with a slash: "?api_key=x" becomes "/?api_key=x".
  const UrlCase cases[] = {
      {"ws://alerts.example.com", {false, "alerts.example.com", 80, "alerts.example.com", "/"}},
      {"wss://alerts.example.com/ws",
       {true, "alerts.example.com", 443, "alerts.example.com", "/ws"}},
      {"wss://alerts.example.com:8443/ws?api_key=k1",
       {true, "alerts.example.com", 8443, "alerts.example.com:8443", "/ws?api_key=k1"}},
      {"wss://[::1]:9000/alerts", {true, "::1", 9000, "[::1]:9000", "/alerts"}},
      {"ws://127.0.0.1:8080?api_key=x",
       {false, "127.0.0.1", 8080, "127.0.0.1:8080", "/?api_key=x"}},
      {"WS://Host.Example:81/a%20b", {false, "Host.Example", 81, "Host.Example:81", "/a%20b"}},
  };
  for (const auto& c : cases) {
    auto endpoint = parse_ws_url(c.url);
    ASSERT_TRUE(endpoint) << c.url << ": " << endpoint.error().message();
    EXPECT_EQ(*endpoint, c.expected) << c.url;
  }
}

TEST(WsUrl, RefusesUnusableUrls) {
  // "ws:alerts" has a scheme but no "//", so it has no host part; 99999 is above the highest port,
  // 65535.
  const std::pair<std::string, std::string> cases[] = {
      {"http://alerts.example.com/ws", "URL error: URL scheme not supported"},
      {"quic://alerts.example.com", "URL error: URL scheme not supported"},
      {"ws:///path-only", "URL error: No host name in the URL"},
      {"ws:alerts", "URL error: No host name in the URL"},
      {"ws://host:99999/", "URL error: invalid port"},
  };
  for (const auto& [url, message] : cases) {
    auto endpoint = parse_ws_url(url);
    ASSERT_FALSE(endpoint) << url;
    EXPECT_EQ(endpoint.error().message(), message) << url;
  }
  auto garbage = parse_ws_url("not a url");
  ASSERT_FALSE(garbage);
  // Only the prefix is fixed here, not the wording of the syntax error.
  EXPECT_TRUE(garbage.error().message().starts_with("URL error: "));
}

TEST(WsUrl, TheLoggedUrlStopsBeforeTheQuery) {
  EXPECT_EQ(url_for_log("wss://a.example/ws?api_key=secret&x=1"), "wss://a.example/ws");
  EXPECT_EQ(url_for_log("ws://a.example/ws"), "ws://a.example/ws");
  // The question mark goes too, even when nothing follows it.
  EXPECT_EQ(url_for_log("ws://a.example/?"), "ws://a.example/");
}

TEST(WsCloseFrame, ShowsNoneOrTheCodeAndReason) {
  using boost::beast::websocket::close_code;
  using boost::beast::websocket::close_reason;
  // A default close_reason has no code and gives "None"; a code without a reason still shows the
  // empty quotes.
  EXPECT_EQ(close_frame_text(close_reason{}), "None");
  EXPECT_EQ(close_frame_text(close_reason(close_code::normal, "bye")), "Some(1000, \"bye\")");
  EXPECT_EQ(close_frame_text(close_reason(close_code::going_away)), "Some(1001, \"\")");
}

}  // namespace
}  // namespace orvane
