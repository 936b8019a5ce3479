#pragma once

#include "broker.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvane::test {

// The private cluster started by the cluster fixture: nodes 1 to 3 on loopback, one AMQP port
// each, joined into one cluster. A case with a cluster of its own finds it in the folder that
// ORVANE_CLUSTER_DIR names.
struct Cluster {
  std::string folder;
  std::vector<std::uint16_t> ports;  // node k listens on ports[k - 1]

  static const Cluster& get();

  std::string address(int node) const;  // "127.0.0.1:port"
  std::string url(int node) const;      // with the guest password in it
  std::string list_url() const;         // every node, in order, separated by commas
  // Runs rabbitmqctl against a node; its standard output.
  std::string ctl(int node, const std::vector<std::string>& args) const;
  void stop_node(int node) const;   // a clean stop; the others run on
  void kill_node(int node) const;   // SIGKILL to the node's VM, as a crash
  void start_node(int node) const;  // starts it again on its ports and data: it rejoins
  // Every queue of the cluster whose name starts with `prefix`, as node `node` lists them.
  std::map<std::string, QueueInfo> queues(int node, const std::string& prefix) const;
  // Whether every member of the quorum queue `queue` runs, as its leader or a follower, and has
  // its log up to what the leader has committed (within a second's entries), as node `node`
  // reports them: whether the queue keeps its majority when any one node goes.
  bool members_caught_up(int node, const std::string& queue) const;
  // Whether every node runs and is a member of the cluster, as node `node` sees it.
  bool all_running(int node) const;
  // The lines of node `node`'s broker log about quorum members it could not restart at boot.
  std::string member_recovery_failures(int node) const;
  // Deletes a queue if it exists.
  void delete_queue(int node, const std::string& name) const;
};

}  // namespace orvane::test
