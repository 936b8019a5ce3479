/*
 * Finds a process below a given one by name and measures resident memory, all read from Linux's
 * /proc. The search walks one snapshot of parent links, and the waiting form repeats it with a
 * fresh snapshot until a match or the time-out. A watch fills a sample list from its own thread
 * under a mutex; stopping joins that thread, adds a last sample and reduces the list to three
 * levels.
 */
#include "process_memory.hpp"

#include "polling.hpp"

#include <dirent.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace orvane::test {

namespace {

// The parent of each running process.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> parent;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return parent;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');  // the command name may hold blanks
    // A process that ended since readdir gives an empty line and is left out here.
    if (close == std::string::npos) continue;
    // Skips ") " to reach the state: "42 (a b) S 7" leaves "S 7", so ppid is 7.
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parent[pid] = ppid;
  }
  ::closedir(proc);
  return parent;
}

std::string command_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Resident memory of a process in KiB, or nullopt once it has gone.
std::optional<long> resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // stol skips the blanks after the six-character label and stops before the unit. A zombie has
    // no such line, so it counts as gone.
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

}  // namespace

pid_t descendant_named(pid_t root, const std::string& name) {
  const auto parent = parents();
  // Breadth-first: the list grows while it is walked, hence the index, as push_back can invalidate
  // iterators. The root's own name is not tested.
  std::vector<pid_t> family{root};
  for (std::size_t i = 0; i < family.size(); ++i) {
    for (const auto& [child, of] : parent) {
      if (of != family[i]) continue;
      if (command_name(child) == name) return child;
      family.push_back(child);
    }
  }
  return -1;
}

pid_t wait_for_descendant(pid_t root, const std::string& name, std::chrono::milliseconds timeout) {
  pid_t found = -1;
  (void)eventually(
      [&] {
        found = descendant_named(root, name);
        return found >= 0;
      },
      timeout);
  return found;
}

std::string MemoryLevels::describe() const {
  const auto mib = [](long kib) { return static_cast<double>(kib) / 1024.0; };
  return fmt::format(
      "memory {:.1f} MiB after the first quarter, {:.1f} MiB at the end (peak "
      "{:.1f} MiB)",
      mib(settled_kib), mib(end_kib), mib(peak_kib));
}

MemoryWatch::MemoryWatch(pid_t pid) : pid_(pid) {
  sampler_ = std::thread([this] { sample_until_stopped(); });
}

MemoryWatch::~MemoryWatch() {
  (void)stop();
}

void MemoryWatch::sample_until_stopped() {
  while (!stopping_.load()) {
    const auto kib = resident_kib(pid_);
    {
      std::lock_guard lock(mutex_);
      if (!kib) {
        gone_ = true;
        return;
      }
      samples_.push_back({std::chrono::steady_clock::now(), *kib});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::optional<MemoryLevels> MemoryWatch::stop() {
  stopping_.store(true);
  // Joined before the mutex is taken, since the sampler may need it to finish its round.
  if (sampler_.joinable()) sampler_.join();
  std::lock_guard lock(mutex_);
  if (gone_) return std::nullopt;
  if (const auto kib = resident_kib(pid_)) {
    samples_.push_back({std::chrono::steady_clock::now(), *kib});
  } else {
    gone_ = true;
    return std::nullopt;
  }
  if (samples_.size() < 4) return std::nullopt;

  const auto began = samples_.front().at;
  // A quarter of the time, not of the count: samples spanning 400 ms put the mark at 100 ms. The
  // last sample is never before it, so the search finds one.
  const auto quarter = began + (samples_.back().at - began) / 4;
  const auto settled = std::find_if(samples_.begin(), samples_.end(),
                                    [&](const Sample& sample) { return sample.at >= quarter; });
  MemoryLevels levels;
  levels.settled_kib = settled->kib;
  levels.end_kib = samples_.back().kib;
  levels.peak_kib =
      std::max_element(samples_.begin(), samples_.end(), [](const Sample& a, const Sample& b) {
        return a.kib < b.kib;
      })->kib;
  return levels;
}

}  // namespace orvane::test
