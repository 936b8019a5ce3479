#pragma once

#include <atomic>

namespace orvane {

// What the feed's side has to tell the status line besides alerts. Shared by the feed task, which
// raises the flags (each once), and the main task, which reads them when it draws.
struct FeedNotes {
  std::atomic<bool> journal_stopped{false};
  std::atomic<bool> replay_finished{false};
};

}  // namespace orvane
