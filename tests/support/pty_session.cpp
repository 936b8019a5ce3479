#include "pty_session.hpp"

#include "polling.hpp"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace orvane::test {

PtySession::PtySession(const std::string& shell_command, int width, int height) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(width);
  size.ws_row = static_cast<unsigned short>(height);
  child_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) throw std::runtime_error("forkpty failed");
  if (child_ == 0) {
    ::execl("/bin/sh", "sh", "-c", shell_command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  reader_ = std::thread([this] { read_all(); });
}

PtySession::~PtySession() {
  ::kill(-child_, SIGHUP);
  ::kill(child_, SIGHUP);
  const bool ended = eventually([this] { return ::waitpid(child_, nullptr, WNOHANG) == child_; },
                                std::chrono::seconds(5));
  if (!ended) {
    ::kill(-child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  // Something the command started may still hold the terminal (a daemon it left): the reader
  // stops on its own flag rather than on the end of the output.
  stop_ = true;
  reader_.join();
  ::close(master_);
}

void PtySession::read_all() {
  char buffer[4096];
  while (!stop_) {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // EIO once every holder of the terminal's other side is gone
    const std::lock_guard lock(mutex_);
    output_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string PtySession::output() const {
  const std::lock_guard lock(mutex_);
  return output_;
}

void PtySession::type(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(master_, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

bool PtySession::wait_for(std::string_view text, std::chrono::milliseconds timeout) const {
  return eventually([&] { return output().find(text) != std::string::npos; }, timeout);
}

}  // namespace orvane::test
