/*
 * Starts the simulator on port 0 and learns the real port from the first line it prints, which the
 * constructor must read before url can give a usable address.
 */
#include "sim_server.hpp"

#include "process.hpp"

#include <stdexcept>

namespace orvane::test {
namespace {

std::vector<std::string> sim_command(const std::vector<std::string>& options) {
  std::vector<std::string> argv = {binary_path("orvane-sim"), "--port", "0"};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

}  // namespace

SimServer::SimServer(const std::vector<std::string>& options) : process_(sim_command(options)) {
  const std::string line = process_.first_line();
  const std::string prefix = "listening 127.0.0.1:";
  // rfind from position 0 matches only at the start of the line.
  if (line.rfind(prefix, 0) != 0) {
    process_.stop();
    throw std::runtime_error("orvane-sim did not start: \"" + line + "\"\n" + log());
  }
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
}

std::string SimServer::url(std::string_view query) const {
  return "ws://127.0.0.1:" + std::to_string(port_) + "/api/ws/alerts" + std::string(query);
}

}  // namespace orvane::test
