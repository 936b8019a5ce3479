// The ceiling of the broker work: a bare rabbitmq-c loop that consumes and acknowledges each
// delivery one by one, as orvane does, and decodes nothing.
//
//   amqp_count_receiver URL QUEUE --prefetch P --expect N
//
// At the N-th delivery it writes that body to standard output, then keeps consuming until a
// signal ends it (the harness reads its memory use meanwhile).
#include "amqp_bench_connection.hpp"
#include "count_receiver_cli.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 7 || std::string_view(argv[3]) != "--prefetch" ||
      std::string_view(argv[5]) != "--expect") {
    std::fprintf(stderr, "usage: amqp_count_receiver URL QUEUE --prefetch P --expect N\n");
    return 2;
  }
  const std::string url = argv[1];
  const std::string queue = argv[2];
  const auto prefetch = static_cast<std::uint16_t>(std::strtoul(argv[4], nullptr, 10));
  const std::uint64_t expect = std::strtoull(argv[6], nullptr, 10);

  bench::BrokerConnection connection;
  if (!connection.open(url)) return 1;
  amqp_connection_state_t state = connection.get();
  amqp_basic_qos(state, bench::CHANNEL, 0, prefetch, 0);
  if (!bench::reply_ok(amqp_get_rpc_reply(state), "basic.qos")) return 1;
  amqp_basic_consume(state, bench::CHANNEL, amqp_cstring_bytes(queue.c_str()), amqp_empty_bytes, 0,
                     0, 0, amqp_empty_table);
  if (!bench::reply_ok(amqp_get_rpc_reply(state), "basic.consume")) return 1;

  std::uint64_t received = 0;
  for (;;) {
    amqp_maybe_release_buffers(state);
    amqp_envelope_t envelope;
    if (!bench::reply_ok(amqp_consume_message(state, &envelope, nullptr, 0), "consume")) return 1;
    ++received;
    if (received == expect) {
      bench::write_line(std::string_view(static_cast<const char*>(envelope.message.body.bytes),
                                         envelope.message.body.len));
    }
    amqp_basic_ack(state, bench::CHANNEL, envelope.delivery_tag, 0);
    amqp_destroy_envelope(&envelope);
  }
}
