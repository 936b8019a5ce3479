// The ceiling of the wire and the WebSocket layer: a Beast client that only counts messages.
//
//   ws_count_receiver URL --expect N   counts messages; at the N-th, writes that message to
//                                      standard output, then waits for more until the server
//                                      closes (or a signal ends it, the harness having read its
//                                      memory use meanwhile)
//   ws_count_receiver URL --echo       writes every message to standard output as it arrives
//                                      (the harness's latency floor), until the server closes
#include <sys/uio.h>
#include <unistd.h>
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

struct Options {
  std::string url;
  std::uint64_t expect = 0;  // 0: no count to stop at
  bool echo = false;
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--echo") {
      options.echo = true;
    } else if (arg == "--expect" && i + 1 < argc) {
      options.expect = std::strtoull(argv[++i], nullptr, 10);
    } else if (options.url.empty() && arg.substr(0, 5) == "ws://") {
      options.url = arg;
    } else {
      return false;
    }
  }
  return !options.url.empty() && (options.echo || options.expect > 0);
}

// The message and a line break in one write, so each message reaches the terminal whole.
void write_line(const beast::flat_buffer& buffer) {
  const auto data = buffer.data();
  char newline = '\n';
  iovec parts[2] = {{const_cast<void*>(data.data()), data.size()}, {&newline, 1}};
  const ssize_t written = ::writev(STDOUT_FILENO, parts, 2);
  (void)written;  // a terminal that goes away ends the run anyway
}

int run(const Options& options) {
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
    if (options.echo || count == options.expect) write_line(buffer);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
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
