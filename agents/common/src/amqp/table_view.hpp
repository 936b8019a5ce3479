#pragma once

#include "amqp/field_table.hpp"

#include <amqp.h>

#include <vector>

namespace tessaline_common::amqp {

// The client's view of a FieldTable: entries pointing into the table, valid while both live.
class AmqpTableView {
 public:
  explicit AmqpTableView(const FieldTable& table);
  AmqpTableView(const AmqpTableView&) = delete;
  AmqpTableView& operator=(const AmqpTableView&) = delete;

  amqp_table_t get() const;

 private:
  std::vector<amqp_table_entry_t> entries_;
};

}  // namespace tessaline_common::amqp
