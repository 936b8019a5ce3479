#pragma once

#include "temp_dir.hpp"

#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <string>
#include <vector>

namespace orvane::test {

// A helper program (a peer server, the alert simulator) running beside a test. Its standard
// output is read for the first line it prints (servers announce their port there); its standard
// error goes to a log file. It is stopped with SIGTERM when the object goes.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& argv);
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  ~BackgroundProcess();

  // The first line of standard output, without its line end; empty when none came in time.
  std::string first_line(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the program to end by itself; false when it still runs after `timeout`.
  bool wait_exit(std::chrono::milliseconds timeout);
  // Sends `signal` (SIGTERM unless told otherwise; SIGKILL for a crash) and waits: the exit
  // status, or -1 when it did not exit normally. Later calls repeat it.
  int stop(int signal = SIGTERM);
  // What the program wrote to standard error so far.
  std::string log() const;

 private:
  TempDir dir_;
  std::string log_path_;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  int exit_status_ = -1;
};

}  // namespace orvane::test
