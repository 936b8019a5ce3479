#include "amqp/table_view.hpp"

#include <type_traits>

namespace tessaline_common::amqp {

namespace {
amqp_bytes_t bytes_of(const std::string& text) {
  // The client never writes through these bytes; its struct simply has no const member.
  return amqp_bytes_t{text.size(), const_cast<char*>(text.data())};  // NOLINT
}
}  // namespace

AmqpTableView::AmqpTableView(const FieldTable& table) {
  entries_.reserve(table.entries.size());
  for (const auto& entry : table.entries) {
    amqp_table_entry_t out{};
    out.key = bytes_of(entry.key);
    std::visit(
        [&out](const auto& value) {
          using Value = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Value, std::string>) {
            out.value.kind = AMQP_FIELD_KIND_UTF8;
            out.value.value.bytes = bytes_of(value);
          } else if constexpr (std::is_same_v<Value, Timestamp>) {
            out.value.kind = AMQP_FIELD_KIND_TIMESTAMP;
            out.value.value.u64 = value.seconds;
          } else {
            out.value.kind = AMQP_FIELD_KIND_I64;
            out.value.value.i64 = value;
          }
        },
        entry.value);
    entries_.push_back(out);
  }
}

amqp_table_t AmqpTableView::get() const {
  amqp_table_t table{};
  table.num_entries = static_cast<int>(entries_.size());
  // As above: the client reads the entries only.
  table.entries = const_cast<amqp_table_entry_t*>(entries_.data());  // NOLINT
  return table;
}

}  // namespace tessaline_common::amqp
