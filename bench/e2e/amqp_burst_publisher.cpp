// The benchmark's broker load: publishes COUNT bodies to a fanout exchange as fast as the broker
// takes them, but never lets the consumer's queue hold more than BACKLOG ready messages, so that
// no body waits long enough to meet the queue's message time-to-live while the consumer is never
// left without work.
//
//   amqp_burst_publisher URL EXCHANGE QUEUE BODIES COUNT BACKLOG
//
// BODIES holds one body per line: the bodies before the last are published in turn, the last one
// closes the run. Once connected it prints "start <CLOCK_MONOTONIC ns>" and publishes; at the end
// it prints "published <count>".
#include "amqp_bench_connection.hpp"

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Messages ready in the queue, or -1 when the broker refused the question.
std::int64_t ready_messages(amqp_connection_state_t state, const std::string& queue) {
  const amqp_queue_declare_ok_t* ok = amqp_queue_declare(
      state, bench::CHANNEL, amqp_cstring_bytes(queue.c_str()), 1, 0, 0, 0, amqp_empty_table);
  if (ok == nullptr) return -1;
  return ok->message_count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: amqp_burst_publisher URL EXCHANGE QUEUE BODIES COUNT BACKLOG\n");
    return 2;
  }
  const std::string url = argv[1];
  const std::string exchange = argv[2];
  const std::string queue = argv[3];
  const std::uint64_t count = std::strtoull(argv[5], nullptr, 10);
  const std::int64_t backlog = std::strtoll(argv[6], nullptr, 10);

  std::vector<std::string> bodies;
  std::ifstream file(argv[4]);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) bodies.push_back(line);
  }
  if (bodies.size() < 2 || count < 1 || backlog < 1) {
    std::fprintf(stderr, "need at least two bodies, a count and a backlog\n");
    return 2;
  }
  const std::string& last = bodies.back();
  const std::size_t cycle = bodies.size() - 1;

  bench::BrokerConnection connection;
  if (!connection.open(url)) return 1;
  amqp_connection_state_t state = connection.get();

  std::printf("start %lld\n", static_cast<long long>(monotonic_ns()));
  std::fflush(stdout);
  // Asking for the depth costs a round trip: ask once per quarter of the backlog.
  const std::uint64_t check_every = static_cast<std::uint64_t>(backlog / 4 > 0 ? backlog / 4 : 1);
  for (std::uint64_t sent = 0; sent < count; ++sent) {
    if (sent % check_every == 0) {
      for (;;) {
        const std::int64_t ready = ready_messages(state, queue);
        if (ready < 0) {
          std::fprintf(stderr, "the queue %s is gone\n", queue.c_str());
          return 1;
        }
        if (ready + static_cast<std::int64_t>(check_every) <= backlog) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    }
    const std::string& body = sent + 1 == count ? last : bodies[sent % cycle];
    amqp_basic_properties_t properties{};
    if (amqp_basic_publish(state, bench::CHANNEL, amqp_cstring_bytes(exchange.c_str()),
                           amqp_empty_bytes, 0, 0, &properties,
                           amqp_bytes_t{body.size(), const_cast<char*>(body.data())}) !=
        AMQP_STATUS_OK) {
      std::fprintf(stderr, "publishing failed after %llu\n", static_cast<unsigned long long>(sent));
      return 1;
    }
  }
  std::printf("published %llu\n", static_cast<unsigned long long>(count));
  return 0;
}
