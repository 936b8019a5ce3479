#pragma once

// The journal of a run: every message the feed hands to the main loop (alerts and news), one line
// each (journal_line.hpp), appended to a file, one file per local day when the path names the
// date. It lives on the feed's side: record() holds the lines of a batch, flush() writes all of
// them in one write just before the batch is handed over, so whatever was drawn is in the kernel
// already when orvane dies. Lines are written whole or not at all. One feed task uses it; only
// stopped() may be read from another thread.

#include "model/time.hpp"
#include "util/error.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvane {

class Journal {
 public:
  using Clock = std::function<UtcTime()>;
  static UtcTime system_now();

  // Opens the file for the local date of `clock()`: created with mode 0600 when missing, appended
  // to, never through a symbolic link. The error names the path and the reason. A journal that
  // stops raises `stopped_flag` (when given): the status line reads it from another thread.
  static Result<std::unique_ptr<Journal>> open(std::string pattern, std::string_view feed,
                                               Clock clock = system_now,
                                               std::atomic<bool>* stopped_flag = nullptr);

  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  // Writes what is held and syncs the file.
  ~Journal();

  // Holds the line for `message` (its JSON text as received), stamped with the clock. When the
  // local date has changed since the last line, the lines held go to the old day's file first and
  // the new day's file is opened.
  void record(std::string_view message);

  // Writes the lines held. A write that fails (a full disk, a removed file) takes back what it
  // wrote of them, logs one ERROR and stops the journal for the rest of the run.
  void flush();

  // The journal failed and records nothing more.
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

  // The file written to now.
  const std::string& path() const { return path_; }

 private:
  Journal(std::string pattern, std::string_view feed, Clock clock, std::atomic<bool>* stopped_flag);
  Result<void> open_for(std::chrono::year_month_day date);
  void write_held();
  void stop(const std::string& reason);
  void close_file();

  std::string pattern_;
  std::string feed_;
  Clock clock_;
  bool daily_;
  int fd_ = -1;
  std::string path_;
  std::chrono::year_month_day date_{};
  std::string held_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool>* stopped_flag_;
};

}  // namespace orvane
