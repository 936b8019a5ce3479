#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

// A program running in a real terminal: a detached tmux session on a private server socket.
// Keys go in with send-keys; the screen comes back with capture-pane.
class TmuxSession {
 public:
  TmuxSession(const std::string& shell_command, int width, int height);
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;
  ~TmuxSession();

  // Each argument is one tmux key name or literal text ("q", "Escape", "C-c", "Up").
  void send_keys(const std::vector<std::string>& keys);
  // The visible screen as text, one line per row.
  std::string capture() const;
  // The visible screen with its colours and attributes as escape sequences (capture-pane -e).
  std::string capture_with_attributes() const;
  // From now on, appends a line to `path` for every bell the program rings (tmux's alert-bell
  // hook).
  void record_bells(const std::string& path);
  // Lets a program set tmux's clipboard with OSC 52 (`set-clipboard on`): what it sets becomes
  // the newest paste buffer.
  void accept_clipboard();
  // The newest paste buffer's text; empty when there is none.
  std::string newest_buffer() const;
  // The scrollback above the screen, oldest line first; empty when nothing scrolled off.
  std::string capture_history() const;
  // Lines held in the scrollback.
  int history_size() const;
  // Makes the window `width` columns by `height` rows; the program in it gets SIGWINCH.
  void resize(int width, int height);
  // Whether the pane wraps at the right margin (the DECAWM mode), as tmux's #{wrap_flag} tells.
  bool wraps() const;
  // Whether the pane shows its cursor (#{cursor_flag}; DECTCEM hides it).
  bool cursor_visible() const;
  // Whether the pane shows its alternate screen (#{alternate_on}), as pagers and cards use it.
  bool alternate_screen() const;
  // The pane's title (#{pane_title}), which a program sets with an OSC 0 or OSC 2 sequence.
  std::string pane_title() const;
  // The process id of the pane's shell.
  int pane_pid() const;
  // Polls the screen until it contains `text`; false on time-out.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout) const;

 private:
  std::string socket_;
};

}  // namespace orvane::test
