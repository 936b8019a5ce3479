// The ceiling of the wire and the WebSocket layer: a Beast client that only counts messages.
//
//   ws_count_receiver URL --expect N   counts messages; at the N-th, writes that message to
//                                      standard output, then waits for more until the server
//                                      closes (or a signal ends it, the harness having read its
//                                      memory use meanwhile)
//   ws_count_receiver URL --echo       writes every message to standard output as it arrives
//                                      (the harness's latency floor), until the server closes
#include "count_receiver_cli.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;

int run(const bench::ReceiverOptions& options) {
  const auto url = boost::urls::parse_uri(options.url);
  if (!url) {
    std::fprintf(stderr, "not a URL: %s\n", options.url.c_str());
    return 2;
  }
  asio::io_context io;
  tcp::resolver resolver(io);
  websocket::stream<tcp::socket> ws(io);
  asio::connect(ws.next_layer(), resolver.resolve(url->host(), url->port()));
  ws.next_layer().set_option(tcp::no_delay(true));
  std::string target(url->encoded_path());
  if (url->has_query()) target += "?" + std::string(url->encoded_query());
  ws.handshake(std::string(url->host()) + ":" + std::string(url->port()), target);

  beast::flat_buffer buffer;
  std::uint64_t count = 0;
  for (;;) {
    buffer.clear();
    beast::error_code ec;
    ws.read(buffer, ec);
    if (ec == websocket::error::closed) return 0;
    if (ec) {
      std::fprintf(stderr, "read failed after %llu messages: %s\n",
                   static_cast<unsigned long long>(count), ec.message().c_str());
      return 1;
    }
    ++count;
    if (options.echo || count == options.expect)
      bench::write_line(
          std::string_view(static_cast<const char*>(buffer.data().data()), buffer.data().size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::ReceiverOptions options;
  if (!bench::parse_receiver_options(argc, argv, "ws://", options)) {
    std::fprintf(stderr, "usage: ws_count_receiver ws://HOST:PORT/PATH (--expect N | --echo)\n");
    return 2;
  }
  try {
    return run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ws_count_receiver: %s\n", error.what());
    return 1;
  }
}
