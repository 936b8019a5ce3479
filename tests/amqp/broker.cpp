#include "broker.hpp"

#include "process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <stdexcept>

namespace orvane::test {

namespace {
const std::string BROKER_DIR = std::string(ORVANE_BINARY_DIR) + "/amqp-broker";
const std::string SCRIPT_DIR = std::string(ORVANE_SOURCE_DIR) + "/tests/amqp";
}  // namespace

const Broker& Broker::get() {
  static const Broker broker = [] {
    Broker b;
    b.folder = BROKER_DIR;
    std::ifstream in(BROKER_DIR + "/ports");
    std::string line;
    while (std::getline(in, line)) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const auto value = static_cast<std::uint16_t>(std::stoi(line.substr(eq + 1)));
      if (line.starts_with("AMQP_PORT")) b.port = value;
      if (line.starts_with("TLS_PORT")) b.tls_port = value;
    }
    if (b.port == 0) throw std::runtime_error("no broker: " + BROKER_DIR + "/ports is missing");
    return b;
  }();
  return broker;
}

std::string Broker::url() const {
  return "amqp://guest:guest@127.0.0.1:" + std::to_string(port);
}

std::string Broker::ctl(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{std::string(ORVANE_SOURCE_DIR) + "/scripts/lib/rabbitmq-node",
                                "ctl", folder};
  argv.insert(argv.end(), args.begin(), args.end());
  return output_of_success(run_process(argv), "rabbitmqctl");
}

std::string Broker::client(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"/usr/bin/python3", SCRIPT_DIR + "/broker_client.py",
                                std::to_string(port)};
  argv.insert(argv.end(), args.begin(), args.end());
  return output_of_success(run_process(argv), "broker_client.py");
}

std::map<std::string, QueueInfo> list_queues(const std::string& prefix) {
  const auto json = nlohmann::json::parse(Broker::get().ctl(
      {"list_queues", "--quiet", "--formatter", "json", "name", "arguments", "consumers",
       "messages_ready", "messages_unacknowledged", "type", "durable"}));
  std::map<std::string, QueueInfo> queues;
  for (const auto& q : json) {
    const std::string name = q.at("name");
    if (!name.starts_with(prefix)) continue;
    QueueInfo info;
    // Each argument comes as [key, type, value].
    for (const auto& a : q.at("arguments")) {
      info.arguments[a.at(0)] = a.at(1).get<std::string>() + ":" + a.at(2).dump();
    }
    info.consumers = q.at("consumers");
    info.messages_ready = q.at("messages_ready");
    info.messages_unacknowledged = q.at("messages_unacknowledged");
    info.type = q.at("type");
    info.durable = q.at("durable");
    queues[name] = info;
  }
  return queues;
}

void delete_queues(const std::string& prefix) {
  std::vector<std::string> args{"delete-queue"};
  for (const auto& [name, info] : list_queues(prefix)) args.push_back(name);
  if (args.size() > 1) (void)Broker::get().client(args);
}

void delete_alert_queues() {
  delete_queues(std::string(ALERTS_EXCHANGE) + ".");
}

std::vector<int> connection_channels() {
  const auto json = nlohmann::json::parse(
      Broker::get().ctl({"list_connections", "--quiet", "--formatter", "json", "channels"}));
  std::vector<int> counts;
  for (const auto& c : json) counts.push_back(c.at("channels"));
  return counts;
}

std::string unique_name(const std::string& stem) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return stem + "." + (info != nullptr ? std::string(info->name()) : std::string("x"));
}

}  // namespace orvane::test
