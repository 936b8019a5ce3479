/*
 * Reads a journal file line by line, decodes each message in the way its feed requires and passes
 * the result to a callback. Bad lines are logged and counted without ending the read; an error is
 * returned only when the file cannot be opened. One decoder and one message slot serve the whole
 * file.
 */
#include "journal/journal_reader.hpp"

#include "journal/journal_line.hpp"
#include "model/decode.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <fstream>

namespace orvane {

Result<JournalReadCounts> read_journal_messages(const std::string& path,
                                                std::optional<UtcTime> since,
                                                const std::function<void(JournalMessage&&)>& take,
                                                SpareRows* spare_rows) {
  std::ifstream file(path);
  if (!file) {
    return Error::msg(fmt::format("Failed to open journal {}: {}", path, os_error_text(errno)));
  }
  MessageDecoder decoder;
  JournalReadCounts counts;
  FeedMessage message;
  std::string line;
  const auto skip = [&](std::string_view why) {
    ++counts.skipped;
    spdlog::warn("Restore: line {} of {} skipped: {}", counts.lines, path, why);
  };
  while (std::getline(file, line)) {
    ++counts.lines;
    auto record = parse_journal_line(line);
    if (!record) {
      skip(error_text(record.error()));
      continue;
    }
    // Older lines add to `lines` alone, neither taken nor skipped. The test follows parsing, so a
    // malformed line is logged whatever its age.
    if (since && record->received < *since) continue;
    if (record->holds_evaluated_alert()) {
      auto alert = std::make_unique<EvaluatedAlert>();
      if (auto decoded = decoder.decode_evaluated_alert(record->message, *alert); !decoded) {
        skip(error_text(decoded.error()));
        continue;
      }
      ++counts.taken;
      take(std::move(alert));
      continue;
    }
    auto* row = std::get_if<RowHandle>(&message);
    // A spare is drawn only when the slot holds no row; one still there is decoded over.
    if ((row == nullptr || !*row) && spare_rows != nullptr) {
      if (RowHandle spare = spare_rows->take()) message.emplace<RowHandle>(std::move(spare));
    }
    if (auto decoded = decoder.decode_server_message(record->message, message); !decoded) {
      skip(error_text(decoded.error()));
      continue;
    }
    if (auto* alert = std::get_if<RowHandle>(&message)) {
      ++counts.taken;
      take(std::move(*alert));
      // The row has gone to the caller; the empty handle makes the next pass look for a spare.
      message.emplace<RowHandle>();
    } else if (auto* news = std::get_if<NewsContext>(&message)) {
      ++counts.taken;
      take(std::move(*news));
    }
  }
  return counts;
}

}  // namespace orvane
