#include "session/key_input.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace orvane {

bool KeyInput::read_ready(std::vector<KeyEvent>& keys, bool& more) {
  more = false;
  pollfd input{fd_, POLLIN, 0};
  if (!open_ || ::poll(&input, 1, 0) <= 0) return false;
  char bytes[256];
  const ssize_t got = ::read(fd_, bytes, sizeof bytes);
  if (got <= 0) {
    // End of input or a read error: keys are ignored from now on, the loop goes on.
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) open_ = false;
    return true;
  }
  more = static_cast<std::size_t>(got) == sizeof bytes;
  input.revents = 0;
  const bool waiting = more || ::poll(&input, 1, 0) > 0;
  decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(got)), keys, waiting);
  return true;
}

}  // namespace orvane
