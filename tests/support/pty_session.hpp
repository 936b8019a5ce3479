#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace orvane::test {

// A shell command in a pseudo-terminal of its own, every byte it writes kept as written: the
// place to see escape sequences that a terminal (tmux among them) would act on and never show.
class PtySession {
 public:
  // Runs `/bin/sh -c shell_command` as the session leader of a new terminal of `width` x `height`.
  PtySession(const std::string& shell_command, int width, int height);
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  // Hangs up on the command (its process group gets SIGHUP, then SIGKILL) and reaps it.
  ~PtySession();

  // Everything written to the terminal so far.
  std::string output() const;
  // Types `bytes` as if on the keyboard.
  void type(std::string_view bytes) const;
  // Polls until the output contains `text`; false on time-out.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout) const;

 private:
  void read_all();

  int master_ = -1;
  pid_t child_ = -1;
  mutable std::mutex mutex_;
  std::string output_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace orvane::test
