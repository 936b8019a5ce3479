/*
 * Starts a Python script as a helper process and takes the port it serves from its first output
 * line; also reads text files into lines.
 */
#include "peer_process.hpp"

#include <fstream>
#include <stdexcept>

namespace orvane::test {
namespace {

std::vector<std::string> python_command(const std::string& script,
                                        const std::vector<std::string>& args) {
  // -u turns off Python's output buffering, so the port line arrives at once.
  std::vector<std::string> argv{"/usr/bin/python3", "-u", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

PeerProcess::PeerProcess(const std::string& script, const std::vector<std::string>& args)
    : process_(python_command(script, args)) {
  const std::string line = process_.first_line();
  // An empty line, meaning none came in time, fails here too.
  if (line.rfind("PORT ", 0) != 0) {
    throw std::runtime_error("the peer did not report its port: " + script + "\n" + log());
  }
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

}  // namespace orvane::test
