#pragma once

// The copy key's way to the clipboard: OSC 52 through the terminal, or a program of the user's
// that takes the symbol on its standard input. A symbol is wire text, so only its printable
// characters ever reach either.

#include "config/config.hpp"
#include "display/display_output.hpp"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane {

// The symbol without its control characters and bytes outside UTF-8: what may be copied.
std::string copyable_symbol(std::string_view symbol);

// OSC 52 setting the clipboard ("c") to `text`: ESC ] 52 ; c ; <base64 of text> BEL.
std::string osc52_sequence(std::string_view text);

// How long a copy command may run before it is stopped.
inline constexpr std::chrono::seconds COPY_COMMAND_LIMIT{2};

class SymbolCopier {
 public:
  // `terminal` takes the OSC 52 sequence; it must outlive the copier.
  SymbolCopier(CopyMode mode, std::vector<std::string> command, OutputSink& terminal);
  // Waits for copy commands still running (each at most COPY_COMMAND_LIMIT).
  ~SymbolCopier();
  SymbolCopier(const SymbolCopier&) = delete;
  SymbolCopier& operator=(const SymbolCopier&) = delete;

  // Hands the printable part of `symbol` on; what was copied, or empty when nothing was (copying
  // off, or nothing printable). A command runs on a thread of its own: the caller never waits
  // for it, and a failure is logged.
  std::string copy(std::string_view symbol);

 private:
  struct Run;
  void start_command(std::string text);

  CopyMode mode_;
  std::vector<std::string> command_;
  OutputSink& terminal_;
  std::mutex runs_mutex_;
  std::vector<std::shared_ptr<Run>> runs_;
};

}  // namespace orvane
