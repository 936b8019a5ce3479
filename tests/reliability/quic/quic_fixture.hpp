#pragma once

#include "background_process.hpp"
#include "orvane_log.hpp"
#include "process_memory.hpp"
#include "temp_dir.hpp"
#include "tmux_session.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

class TestCa;

// orvane-sim serving QUIC on 127.0.0.1 with the "local" certificate of a test CA. Given a port, it
// takes that one again, as a restarted server would. A large burst is made before it listens, so
// `startup` may have to be long.
class QuicServer {
 public:
  QuicServer(const TestCa& ca, const std::vector<std::string>& options, std::uint16_t port = 0,
             std::chrono::milliseconds startup = std::chrono::seconds(10));

  std::uint16_t port() const { return port_; }
  std::string log() const { return process_->log(); }
  bool wait_log(std::string_view text, std::chrono::milliseconds timeout) const;
  // SIGTERM: the simulator drops its connections without a word to the clients, which hear
  // nothing more, as from a killed server.
  void kill() { process_->stop(); }

 private:
  std::unique_ptr<BackgroundProcess> process_;
  std::uint16_t port_ = 0;
};

// orvane over the QUIC feed in a real terminal (tmux), trusting the test CA, with a log file of its
// own (log) in place of the one every orvane on the machine shares. The shell around it
// reports afterwards whether the terminal mode came back and with which status orvane ended.
class QuicTerminal {
 public:
  // `display` is the body of the [display] table of the configuration.
  // `options` go after the program's own (a journal, a replay).
  QuicTerminal(const TestCa& ca, const std::string& url, const std::string& display,
               const std::string& options = {});

  std::string screen() const { return terminal_.capture(); }
  const TmuxSession& terminal() const { return terminal_; }
  // What this run logs, from its first line, read from the file it logs to in place of
  // /tmp/orvane.log.
  OrvaneLog log() const;
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout) const {
    return terminal_.wait_for(text, timeout);
  }
  // The count of the status line ("12 alerts (standard)"), nullopt while none is drawn.
  std::optional<std::uint64_t> alerts() const;
  // Waits until the status line counts at least `count` alerts.
  bool wait_alerts(std::uint64_t count, std::chrono::milliseconds timeout) const;
  // Whether the table's frame is drawn as it should be.
  bool frame_intact() const;
  // Presses q and waits for the program to end; the seconds it took, nullopt when it was still
  // running after `timeout`.
  std::optional<double> quit(std::chrono::milliseconds timeout);
  // After `quit`: status 0, the goodbye line, and the terminal mode as it was before.
  bool ended_cleanly() const;
  // The orvane process, once it has started within `timeout`; -1 otherwise.
  pid_t pid(std::chrono::milliseconds timeout) const {
    return wait_for_descendant(terminal_.pane_pid(), "orvane", timeout);
  }

 private:
  TempDir dir_;
  TmuxSession terminal_;
};

}  // namespace orvane::test
