#pragma once

#include "model/alert_row.hpp"

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace orvane {

// The stored rows, newest first. The list holds the rows' handles in a ring that grows up to its
// capacity and no further: once it is full, a new row takes the place of the oldest, whose handle
// is handed back to the caller with the row's storage, so adding a row to a full list allocates
// nothing and moves no row.
class AlertList {
  template <class List, class Row>
  class Iterator {
   public:
    using value_type = AlertRow;
    using difference_type = std::ptrdiff_t;
    using reference = Row&;
    using pointer = Row*;
    using iterator_category = std::forward_iterator_tag;

    Iterator() = default;
    Iterator(List* list, std::size_t index) : list_(list), index_(index) {}

    Row& operator*() const { return (*list_)[index_]; }
    Row* operator->() const { return &(*list_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

   private:
    List* list_ = nullptr;
    std::size_t index_ = 0;
  };

 public:
  using iterator = Iterator<AlertList, AlertRow>;
  using const_iterator = Iterator<const AlertList, const AlertRow>;

  explicit AlertList(std::size_t capacity) : capacity_(capacity) {}

  // Puts `row` first. A row pushed out (the oldest of a full list, or `row` itself with a
  // capacity of 0) is first passed to `let_go(RowHandle&)`, which may move it away; whatever it
  // leaves is overwritten.
  template <class LetGo>
  void push_front(RowHandle&& row, LetGo&& let_go) {
    if (capacity_ == 0) {
      let_go(row);
      return;
    }
    if (slots_.size() < capacity_) {
      slots_.push_back(std::move(row));
      newest_ = slots_.size() - 1;
      return;
    }
    newest_ = (newest_ + 1) % slots_.size();
    let_go(slots_[newest_]);
    slots_[newest_] = std::move(row);
  }

  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }

  // Row `index`, 0 being the newest.
  AlertRow& operator[](std::size_t index) { return *slots_[slot_of(index)]; }
  const AlertRow& operator[](std::size_t index) const { return *slots_[slot_of(index)]; }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size()}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  std::size_t slot_of(std::size_t index) const {
    return (newest_ + slots_.size() - index) % slots_.size();
  }

  std::size_t capacity_;
  std::vector<RowHandle> slots_;
  std::size_t newest_ = 0;  // the slot of row 0
};

}  // namespace orvane
