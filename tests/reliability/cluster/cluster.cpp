#include "cluster.hpp"

#include "process.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::test {

namespace {
const std::string SCRIPT = std::string(ORVANE_SOURCE_DIR) + "/scripts/lib/rabbitmq-cluster";
}  // namespace

const Cluster& Cluster::get() {
  static const Cluster cluster = [] {
    Cluster c;
    c.folder = CLUSTER_DIR;
    // A line per node: "K AMQP_PORT TLS_PORT".
    std::ifstream in(c.folder + "/nodes");
    int node = 0;
    unsigned amqp = 0;
    unsigned tls = 0;
    while (in >> node >> amqp >> tls) c.ports.push_back(static_cast<std::uint16_t>(amqp));
    if (c.ports.size() < 3) throw std::runtime_error("no cluster of three nodes in " + c.folder);
    return c;
  }();
  return cluster;
}

std::string Cluster::address(int node) const {
  return fmt::format("127.0.0.1:{}", ports.at(static_cast<std::size_t>(node - 1)));
}

std::string Cluster::url(int node) const {
  return "amqp://guest:guest@" + address(node);
}

std::string Cluster::list_url() const {
  std::string list;
  for (int node = 1; node <= static_cast<int>(ports.size()); ++node) {
    if (!list.empty()) list += ',';
    list += url(node);
  }
  return list;
}

std::string Cluster::ctl(int node, const std::vector<std::string>& args) const {
  std::vector<std::string> argv{SCRIPT, "ctl", folder, std::to_string(node)};
  argv.insert(argv.end(), args.begin(), args.end());
  return output_of_success(run_process(argv), "rabbitmqctl");
}

void Cluster::stop_node(int node) const {
  output_of_success(run_process({SCRIPT, "stop-node", folder, std::to_string(node)}), "stop-node");
}

void Cluster::kill_node(int node) const {
  std::ifstream in(fmt::format("{}/node{}/node.pid", folder, node));
  pid_t pid = 0;
  if (!(in >> pid) || pid <= 0) throw std::runtime_error("no pid for node " + std::to_string(node));
  if (::kill(pid, SIGKILL) != 0) throw std::runtime_error("could not kill node");
}

void Cluster::start_node(int node) const {
  output_of_success(run_process({SCRIPT, "start-node", folder, std::to_string(node)}),
                    "start-node");
}

std::map<std::string, QueueInfo> Cluster::queues(int node, const std::string& prefix) const {
  const auto json =
      nlohmann::json::parse(ctl(node, {"list_queues", "--quiet", "--formatter", "json", "name",
                                       "consumers", "messages_ready", "messages_unacknowledged"}));
  std::map<std::string, QueueInfo> found;
  for (const auto& q : json) {
    const std::string name = q.at("name");
    if (!name.starts_with(prefix)) continue;
    QueueInfo info;
    info.consumers = q.at("consumers");
    info.messages_ready = q.at("messages_ready");
    info.messages_unacknowledged = q.at("messages_unacknowledged");
    found[name] = info;
  }
  return found;
}

void Cluster::delete_queue(int node, const std::string& name) const {
  // Fails when there is no such queue: nothing to do then.
  (void)run_process({SCRIPT, "ctl", folder, std::to_string(node), "delete_queue", name});
}

}  // namespace orvane::test
