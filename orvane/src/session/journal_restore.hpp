#pragma once

// The table as an earlier run left it: the alerts of the journal's files put into the list in
// the order received, their news folded in as it was live, with no bell and no notification,
// before the feed starts.

#include "display/display.hpp"
#include "model/time.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct RestoreSummary {
  std::size_t alerts = 0;   // handed to the display (it keeps at most max_alerts of them)
  std::size_t skipped = 0;  // lines that did not read or decode
  std::size_t files = 0;    // files read
};

// Reads `paths` in order (one that does not exist is passed over, one that cannot be read is
// logged) and restores what was received at `since` or later; draws once at the end.
RestoreSummary restore_from_journal(AlertDisplay& display, const std::vector<std::string>& paths,
                                    std::optional<UtcTime> since);

// The files of `pattern` that hold what was received from `since` (none: the start of today) to
// `now`: one per local day for a daily pattern, else the one file.
std::vector<std::string> journal_files_to_restore(const std::string& pattern,
                                                  std::optional<UtcTime> since, UtcTime now);

}  // namespace orvane
