#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// The private broker started by the test run's fixture (scripts/lib/rabbitmq-node).
struct Broker {
  std::uint16_t port = 0;
  std::uint16_t tls_port = 0;
  std::string folder;

  static const Broker& get();

  std::string url() const;  // with the guest password in it
  // Runs rabbitmqctl against the node; its standard output.
  std::string ctl(const std::vector<std::string>& args) const;
  // Runs broker_client.py; its standard output.
  std::string client(const std::vector<std::string>& args) const;
  std::string tls_ca() const { return folder + "/tls/ca.pem"; }
};

// A queue as the broker lists it.
struct QueueInfo {
  std::map<std::string, std::string> arguments;  // "type:value", e.g. "long:5000"
  int consumers = 0;
  int messages_ready = 0;
  int messages_unacknowledged = 0;
  std::string type;  // "classic" or "quorum"
  bool durable = false;
};

// Every queue of the broker whose name starts with `prefix`.
std::map<std::string, QueueInfo> list_queues(const std::string& prefix);

// The fanout exchange the terminal consumes alerts from.
inline constexpr const char* ALERTS_EXCHANGE = "tessaline.alerts.evaluated";

// Deletes every queue of the broker whose name starts with `prefix`.
void delete_queues(const std::string& prefix);

// The queues named for the alerts exchange: every queue a terminal or a test consumes it through,
// and their dead-letter queues. Each case that publishes to the exchange starts without them: one
// left by an earlier case stays bound, so the fanout exchange would copy every alert into it as
// well, where it expires and is dead-lettered, loading the broker under the case.
void delete_alert_queues();

// Channels open on each client connection, as the broker counts them.
std::vector<int> connection_channels();

// A unique prefix per test, so that the tests share the broker without sharing queues.
std::string unique_name(const std::string& stem);

// Runs the coroutine to its end on a pool of two threads (the runtime is multi-threaded).
template <class T>
T run(boost::asio::awaitable<T> task) {
  boost::asio::thread_pool pool(2);
  std::optional<T> result;  // results need not be default-constructible
  auto body = [&]() -> boost::asio::awaitable<void> { result.emplace(co_await std::move(task)); };
  auto future = boost::asio::co_spawn(pool, body(), boost::asio::use_future);
  future.get();
  pool.join();
  return std::move(*result);
}

}  // namespace orvane::test
