/*
 * Turns a path pattern and a time span into journal paths, and replays such files into the
 * display. Each decoded message goes through one visitor: alerts become rows for `restore_alert`,
 * while news takes the same `apply_news_context` as live news. Paths should run oldest first,
 * because news marks rows of its symbol that are already in the display.
 */
#include "session/journal_restore.hpp"

#include "journal/journal_path.hpp"
#include "journal/journal_reader.hpp"
#include "journal/since.hpp"
#include "session/alert_intake.hpp"

#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <cerrno>

#include <type_traits>
#include <utility>
#include <variant>

namespace orvane {

RestoreSummary restore_from_journal(AlertDisplay& display, const std::vector<std::string>& paths,
                                    std::optional<UtcTime> since) {
  RestoreSummary summary;
  BatchedRedraw redraw(display);
  const auto take = [&display](JournalMessage&& message) {
    std::visit(
        [&display](auto&& item) {
          using Item = std::decay_t<decltype(item)>;
          if constexpr (std::is_same_v<Item, RowHandle>) {
            display.restore_alert(std::forward<decltype(item)>(item));
          } else if constexpr (std::is_same_v<Item, EvaluatedAlertHandle>) {
            // An evaluated alert has to become a row first; spare rows are reused before new ones
            // are made.
            RowHandle row = display.spare_rows().take_or_make();
            AlertRow::from_evaluated(*item, *row);
            display.restore_alert(std::move(row));
          } else if constexpr (std::is_same_v<Item, NewsContext>) {
            apply_news_context(display, item);
          }
        },
        std::move(message));
  };
  for (const std::string& path : paths) {
    struct stat info {};
    // Only a missing file is passed over silently here; after any other `stat` failure the read is
    // still tried, so its error reaches the log.
    if (::stat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) continue;  // no run has journalled to it yet
    } else if (!S_ISREG(info.st_mode)) {
      // Only a file holds an earlier run: a device such as /dev/full or a pipe would be read
      // forever.
      spdlog::info("Restore: {} is no regular file, nothing restored from it", path);
      continue;
    }
    auto read = read_journal_messages(path, since, take, &display.spare_rows());
    if (!read) {
      spdlog::warn("Restore: {}", read.error().message());
      continue;
    }
    // Counted only after a successful read, so missing, non-regular and unreadable paths leave the
    // summary unchanged.
    ++summary.files;
    summary.skipped += read->skipped;
    summary.alerts += read->taken;
  }
  return summary;
}

std::vector<std::string> journal_files_to_restore(const std::string& pattern,
                                                  std::optional<UtcTime> since, UtcTime now) {
  if (!journal_path_is_daily(pattern)) return {pattern};
  std::vector<std::string> paths;
  // From Monday 23:00 to Wednesday 01:00 local time gives three paths, Monday's to Wednesday's;
  // without `since` both ends are `now`, which leaves today's file.
  for (const auto date : local_days_between(since.value_or(now), now)) {
    paths.push_back(journal_path_for(pattern, date));
  }
  return paths;
}

}  // namespace orvane
