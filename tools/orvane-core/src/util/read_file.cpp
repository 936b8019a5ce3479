/*
 * Loads a file into a string chunk by chunk until read returns 0, while a small owner closes the
 * descriptor on every return path.
 */
#include "util/read_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orvane {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<std::string> read_file(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return Error::msg(os_error_text(errno));

  std::string content;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got == 0) return content;
    if (got < 0) {
      // A signal interrupted the read before it transferred any data, so trying again loses and
      // repeats nothing.
      if (errno == EINTR) continue;
      return Error::msg(os_error_text(errno));
    }
    content.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace orvane
