// Any bytes as a configuration file through Config::load: a configuration or an error value, never
// an exception, a crash or a leak. The file path and the text path must agree: valid UTF-8 loads
// exactly as Config::parse reads the same text, with the file's context around a parse error;
// anything else is refused before parsing.
#include "config/config.hpp"
#include "fuzz_check.hpp"

#include <simdjson.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// One file per process, rewritten for every input, so that fuzzers running side by side never
// share it.
class ScratchFile {
 public:
  ScratchFile() {
    char name[] = "/tmp/orvane-fuzz-config-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    path_ = name;
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  void write(std::string_view text) const {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr) std::abort();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) std::abort();
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

using fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchFile file;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  file.write(text);
  const auto loaded = orvane::Config::load(file.path());

  if (!simdjson::validate_utf8(text.data(), text.size())) {
    check(!loaded);
    check(loaded.error().chain().size() == 2);
    check(loaded.error().message() == "Failed to read config: " + file.path());
    return 0;
  }
  const auto parsed = orvane::Config::parse(text, file.path());
  check(bool(loaded) == bool(parsed));
  if (loaded) {
    check(*loaded == *parsed);
    // The redraw timer is never handed a zero period.
    check(loaded->display.update_interval_ms >= 1);
    return 0;
  }
  // error() returns a copy: keep it while its chain is read.
  const orvane::Error outer_error = loaded.error();
  const orvane::Error inner_error = parsed.error();
  const auto& outer = outer_error.chain();
  const auto& inner = inner_error.chain();
  check(outer.size() == inner.size() + 1);
  check(outer.front() == "Failed to parse config: " + file.path());
  check(std::equal(inner.begin(), inner.end(), outer.begin() + 1));
  return 0;
}
