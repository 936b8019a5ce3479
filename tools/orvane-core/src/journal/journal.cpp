#include "journal/journal.hpp"

#include "journal/journal_line.hpp"
#include "journal/journal_path.hpp"
#include "model/rfc3339.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cerrno>

namespace orvane {
namespace {

// The offset is added before rounding down to days: 02:30 UTC on 28 February at an offset of -5
// hours is 21:30 on the 27th, so the 27th is returned.
std::chrono::year_month_day local_date(UtcTime time) {
  const LocalTime local = to_local_time(time);
  return std::chrono::year_month_day{
      std::chrono::floor<std::chrono::days>(local.utc + local.utc_offset)};
}

// Where the last whole line of a file of `size` bytes ends: `size` when it is empty or ends with
// a newline, else just past the last newline (0 when there is none). -1 when it cannot be read.
off_t end_of_whole_lines(int fd, off_t size) {
  char chunk[4096];
  for (off_t end = size; end > 0;) {
    const off_t start =
        end > static_cast<off_t>(sizeof chunk) ? end - static_cast<off_t>(sizeof chunk) : 0;
    const ssize_t n = ::pread(fd, chunk, static_cast<std::size_t>(end - start), start);
    if (n != end - start) return -1;
    for (ssize_t i = n; i > 0; --i) {
      if (chunk[i - 1] == '\n') return start + i;
    }
    end = start;
  }
  return 0;
}

}  // namespace

UtcTime Journal::system_now() {
  return std::chrono::time_point_cast<Nanoseconds>(std::chrono::system_clock::now());
}

Journal::Journal(std::string pattern, std::string_view feed, Clock clock,
                 std::atomic<bool>* stopped_flag)
    : pattern_(std::move(pattern)),
      feed_(feed),
      clock_(std::move(clock)),
      daily_(journal_path_is_daily(pattern_)),
      stopped_flag_(stopped_flag) {}

Result<std::unique_ptr<Journal>> Journal::open(std::string pattern, std::string_view feed,
                                               Clock clock, std::atomic<bool>* stopped_flag) {
  std::unique_ptr<Journal> journal(
      new Journal(std::move(pattern), feed, std::move(clock), stopped_flag));
  if (auto opened = journal->open_for(local_date(journal->clock_())); !opened) {
    return std::move(opened).error();
  }
  return journal;
}

Journal::~Journal() {
  flush();
  if (fd_ >= 0) ::fsync(fd_);
  close_file();
}

Result<void> Journal::open_for(std::chrono::year_month_day date) {
  std::string path = journal_path_for(pattern_, date);
  // Read as well as written: a cut line at the end is looked for below.
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return Error::msg(fmt::format("Failed to open journal {}: {}", path, os_error_text(errno)));
  }
  // A run killed in the middle of a write (SIGKILL, a power cut) can leave part of a line at the
  // end, and the next line would be glued to it; the part goes, so every line stays whole.
  struct stat info {};
  const off_t whole = ::fstat(fd, &info) == 0 ? end_of_whole_lines(fd, info.st_size) : -1;
  if (whole >= 0 && whole < info.st_size) {
    if (::ftruncate(fd, whole) == 0) {
      spdlog::warn("Journal {}: dropped a line cut short at its end ({} bytes)", path,
                   info.st_size - whole);
    }
  }
  close_file();
  fd_ = fd;
  path_ = std::move(path);
  date_ = date;
  return {};
}

void Journal::record(std::string_view message) {
  if (stopped()) return;
  const UtcTime now = clock_();
  if (daily_) {
    const auto date = local_date(now);
    if (date != date_) {
      // The held lines carry the old date, so they go out before open_for() replaces fd_. This
      // write can itself stop the journal, hence the second check.
      write_held();
      if (stopped()) return;
      if (fd_ >= 0) ::fsync(fd_);  // the day's file is complete
      if (auto opened = open_for(date); !opened) {
        stop(std::string(opened.error().message()));
        return;
      }
    }
  }
  append_journal_line(held_, now, feed_, message);
}

void Journal::flush() {
  if (!stopped()) write_held();
}

void Journal::write_held() {
  // Also covers a journal whose first open failed: its destructor gets here with fd_ at -1 and
  // nothing held.
  if (held_.empty()) return;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    stop(os_error_text(errno));
    return;
  }
  if (info.st_nlink == 0) {
    stop(fmt::format("{} was removed", path_));
    return;
  }
  const off_t before = info.st_size;
  std::size_t written = 0;
  while (written < held_.size()) {
    const ssize_t n = ::write(fd_, held_.data() + written, held_.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before ftruncate() can overwrite errno. If the file had 1000 bytes and 300 of 500
      // went out, it is cut back to 1000.
      const int error = n < 0 ? errno : ENOSPC;
      // A line cut short would be read back as a bad record: take back what went out.
      if (written > 0 && ::ftruncate(fd_, before) != 0) {
        spdlog::error("Journal {}: cannot take back a partial write: {}", path_,
                      os_error_text(errno));
      }
      stop(fmt::format("cannot write to {}: {}", path_, os_error_text(error)));
      return;
    }
    written += static_cast<std::size_t>(n);
  }
  held_.clear();
}

void Journal::stop(const std::string& reason) {
  spdlog::error("Journal stopped: {}", reason);
  held_.clear();
  close_file();
  stopped_.store(true, std::memory_order_relaxed);
  if (stopped_flag_ != nullptr) stopped_flag_->store(true, std::memory_order_relaxed);
}

void Journal::close_file() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace orvane
