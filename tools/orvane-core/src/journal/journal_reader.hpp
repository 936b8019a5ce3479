#pragma once

// The messages of a journal file, in order, each decoded as the feed that recorded it decodes
// it: an alert row (WebSocket and QUIC), an evaluated alert (RabbitMQ), or a NewsContext. Statuses
// and pings are passed over; a line that does not read or decode is logged and skipped, as a
// replay skips it.

#include "model/alert_row.hpp"
#include "model/evaluated_alert.hpp"
#include "model/server_message.hpp"
#include "model/spare_records.hpp"
#include "model/time.hpp"
#include "util/error.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane {

struct JournalReadCounts {
  std::size_t lines = 0;    // read in all
  std::size_t skipped = 0;  // that did not read or decode
  std::size_t taken = 0;    // handed to the caller
};

// One message read back: the record its feed decoded it into.
using JournalMessage = std::variant<RowHandle, EvaluatedAlertHandle, NewsContext>;

// Hands each message received at `since` or later to `take`. Rows are decoded over those of
// `spare_rows` when it has some. The error names the path and the reason a file cannot be read.
Result<JournalReadCounts> read_journal_messages(const std::string& path,
                                                std::optional<UtcTime> since,
                                                const std::function<void(JournalMessage&&)>& take,
                                                SpareRows* spare_rows = nullptr);

}  // namespace orvane
