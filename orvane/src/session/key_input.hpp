#pragma once

#include "session/keys.hpp"

#include <vector>

namespace orvane {

// Key presses from a terminal descriptor, read only when bytes are waiting so that the loop never
// blocks on it. End of input or a read error closes it for good; the loop goes on without keys.
class KeyInput {
 public:
  explicit KeyInput(int fd) : fd_(fd) {}

  int fd() const { return fd_; }
  bool open() const { return open_; }

  // Reads one chunk of what is waiting, if anything, and decodes it into `keys`. Returns false
  // when nothing was waiting. `more` tells whether the chunk filled the read, so more may wait.
  bool read_ready(std::vector<KeyEvent>& keys, bool& more);

 private:
  int fd_;
  KeyDecoder decoder_;
  bool open_ = true;
};

}  // namespace orvane
