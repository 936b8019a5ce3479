#include "cluster.hpp"

#include "process.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace orvane::test {

namespace {
const std::string SCRIPT = std::string(ORVANE_SOURCE_DIR) + "/scripts/lib/rabbitmq-cluster";
}  // namespace

const Cluster& Cluster::get() {
  static const Cluster cluster = [] {
    Cluster c;
    // A case with a cluster of its own is told its folder; the others share the default one.
    const char* own = std::getenv("ORVANE_CLUSTER_DIR");
    c.folder = own != nullptr && *own != '\0' ? own : CLUSTER_DIR;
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

bool Cluster::members_caught_up(int node, const std::string& queue) const {
  // Entries a follower may be behind in a status read while alerts are published and acked.
  constexpr std::int64_t SLACK = 100;
  const ProcessResult status = run_process({SCRIPT, "queues", folder, std::to_string(node),
                                            "quorum_status", queue, "--formatter", "json"});
  if (status.exit_status != 0) return false;
  // The JSON array is the last thing printed, after a line that says what is asked.
  const auto at = status.out.find('[');
  if (at == std::string::npos) return false;
  const auto members = nlohmann::json::parse(status.out.substr(at), nullptr, false);
  if (!members.is_array() || members.empty()) return false;
  std::optional<std::int64_t> committed;
  std::int64_t least_logged = std::numeric_limits<std::int64_t>::max();
  for (const auto& member : members) {
    // A member down shows its state as a reason ("noproc", "timeout") and no indexes.
    const auto state = member.value("Raft State", nlohmann::json{});
    if (!state.is_string() || (state != "leader" && state != "follower")) return false;
    const auto logged = member.value("Log Index", nlohmann::json{});
    if (!logged.is_number_integer()) return false;
    least_logged = std::min(least_logged, logged.get<std::int64_t>());
    if (state == "leader") committed = member.value("Commit Index", std::int64_t{0});
  }
  return committed && least_logged + SLACK >= *committed;
}

bool Cluster::all_running(int node) const {
  const ProcessResult status = run_process(
      {SCRIPT, "ctl", folder, std::to_string(node), "cluster_status", "--formatter", "json"});
  if (status.exit_status != 0) return false;
  const auto json = nlohmann::json::parse(status.out, nullptr, false);
  if (!json.is_object()) return false;
  const auto running = json.value("running_nodes", nlohmann::json::array());
  const auto members = json.value("disk_nodes", nlohmann::json::array());
  return running.is_array() && members.is_array() && running.size() == ports.size() &&
         members.size() == ports.size();
}

std::string Cluster::member_recovery_failures(int node) const {
  const std::string log_dir = fmt::format("{}/node{}/log", folder, node);
  const ProcessResult grep = run_process(
      {"/bin/sh", "-c", "grep -h 'could not be restarted\\|segment_writer' \"$0\"/*.log || true",
       log_dir});
  return grep.out;
}

void Cluster::delete_queue(int node, const std::string& name) const {
  // Fails when there is no such queue: nothing to do then.
  (void)run_process({SCRIPT, "ctl", folder, std::to_string(node), "delete_queue", name});
}

}  // namespace orvane::test
