#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <vector>

namespace tessaline_common {

// The way back of a hand-over between threads: records the consuming side is done with go back
// to the producing side, which fills them again, so that their strings keep their storage and a
// record handed on allocates nothing. The hand-over that owns the lane sends only forwards; the
// lane is all of the way back. At most `Cap` records wait in it, and only once the producing side
// has taken some back (or from the start, for a lane made `wanted`): a producer that never fills
// this kind of record would otherwise hold them for nothing.
template <class Record, std::size_t Cap>
class ReturnLane {
 public:
  explicit ReturnLane(bool wanted = false) : wanted_(wanted) {}

  // Consuming side: hands `given` back and leaves it empty. What the lane does not keep is freed
  // here, outside the lock.
  void give_back(std::vector<Record>& given) {
    if (given.size() > Cap) given.erase(given.begin() + Cap, given.end());
    if (!given.empty()) {
      std::lock_guard lock(mutex_);
      if (wanted_) move_into(waiting_, given);
    }
    given.clear();
  }

  // Producing side: `spares` takes what room allows of the records given back; from the first
  // call on, the lane keeps what is given back. A producer that runs out before its next call
  // makes new records meanwhile.
  void take_back(std::vector<Record>& spares) {
    std::lock_guard lock(mutex_);
    wanted_ = true;
    move_into(spares, waiting_);
  }

 private:
  // Moves what room allows of `from` to the end of `to`; the rest stays in `from`.
  static void move_into(std::vector<Record>& to, std::vector<Record>& from) {
    if (to.empty() && from.size() <= Cap) {
      to.swap(from);  // the usual case: the whole vector changes hands
      return;
    }
    const std::size_t room = Cap - std::min(Cap, to.size());
    const auto moved = static_cast<std::ptrdiff_t>(std::min(from.size(), room));
    to.insert(to.end(), std::make_move_iterator(from.end() - moved),
              std::make_move_iterator(from.end()));
    from.erase(from.end() - moved, from.end());
  }

  std::mutex mutex_;
  std::vector<Record> waiting_;
  bool wanted_;
};

}  // namespace tessaline_common
