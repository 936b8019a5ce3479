// The ceiling of the wire and the QUIC layer: an ngtcp2 client that authenticates as orvane does,
// then only counts the messages of the server's unidirectional streams.
//
//   quic_count_receiver URL --expect N   counts messages; at the N-th, writes that message to
//                                        standard output, then waits for more until the server
//                                        goes away (or a signal ends it, the harness having read
//                                        its memory use meanwhile)
//   quic_count_receiver URL --echo       writes every message to standard output as it arrives
//
// The server's certificate is checked as orvane checks it (SSL_CERT_FILE or the system store).
#include "feed/alert_channel.hpp"
#include "feed/event_batch.hpp"
#include "feed/shutdown_signal.hpp"
#include "quic/message_framer.hpp"
#include "quic/quic_link.hpp"
#include "quic/quic_steps.hpp"
#include "quic/quic_url.hpp"
#include "quic/tls_client.hpp"

#include "count_receiver_cli.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

namespace asio = boost::asio;
using orvane::Result;

asio::awaitable<Result<void>> receive(const bench::ReceiverOptions& options,
                                      orvane::ShutdownReceiver shutdown,
                                      orvane::AlertSender sender) {
  auto server = orvane::parse_quic_url(options.url);
  if (!server) co_return server.error();
  auto credentials = orvane::client_credentials();
  if (!credentials) co_return credentials.error();
  auto socket = orvane::open_quic_socket(co_await asio::this_coro::executor, server->address);
  if (!socket) co_return socket.error();
  const auto local = socket->local_endpoint();
  auto connection =
      orvane::ClientConnection::create(*server, local, credentials->get(), orvane::quic_now());
  if (!connection) co_return connection.error();

  orvane::EventBatch batch(sender);  // stays empty: nothing is decoded here
  orvane::QuicLink link(std::move(*socket), std::move(*connection));
  auto handshake = co_await orvane::quic_handshake(link, batch, shutdown);
  if (!handshake) co_return std::move(handshake).error();
  if (*handshake == orvane::Ended::shutdown) co_return Result<void>{};
  if (auto accepted = co_await orvane::quic_authenticate(link, batch, std::nullopt); !accepted) {
    co_return accepted.error();
  }

  orvane::ClientConnection& client = link.connection();
  orvane::MessageFramer framer;
  std::uint64_t count = 0;
  for (;;) {
    if (auto* head = client.uni().head()) {
      const std::int64_t id = client.uni().head_id();
      const std::size_t used = framer.take(head->data);
      head->data.erase(0, used);
      client.consumed(id, used);
      if (framer.done() || head->fin || head->reset) {
        if (framer.state() == orvane::MessageFramer::State::complete) {
          ++count;
          if (options.echo || count == options.expect) bench::write_line(framer.payload());
        }
        client.finish_head();
        framer = orvane::MessageFramer();
        continue;
      }
    }
    if (auto status = link.status(); !status) {
      co_return orvane::Error::msg("after " + std::to_string(count) +
                                   " messages: " + std::string(status.error().message()));
    }
    link.send_pending();
    co_await link.wait(batch, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::ReceiverOptions options;
  if (!bench::parse_receiver_options(argc, argv, "quic://", options)) {
    std::fprintf(stderr, "usage: quic_count_receiver quic://HOST:PORT (--expect N | --echo)\n");
    return 2;
  }
  asio::io_context io(1);
  auto signal = orvane::ShutdownSignal::create();
  auto channel = orvane::AlertChannel::create();
  int status = 0;
  asio::co_spawn(io, receive(options, signal.receiver, std::move(channel.sender)),
                 [&status](const std::exception_ptr& failure, const Result<void>& result) {
                   if (failure) {
                     std::fprintf(stderr, "quic_count_receiver: failed\n");
                     status = 1;
                   } else if (!result) {
                     std::fprintf(stderr, "quic_count_receiver: %s\n",
                                  std::string(result.error().message()).c_str());
                     status = 1;
                   }
                 });
  io.run();
  return status;
}
