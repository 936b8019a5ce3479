#pragma once

// A record's fields, each written once: its JSON name, its presence and the member it fills (with
// the reader for the member's type, or one named for it). The table finds a field by its key and
// tracks which fields a record has had. Private to the model's decoders.

#include "model/json_reader.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace orvane::json {

enum class Presence : std::uint8_t { required, optional, defaulted };

// The letters the field tables are written with, so that a table reads as a column of names.
namespace presence_letters {
inline constexpr Presence R = Presence::required;
inline constexpr Presence O = Presence::optional;
inline constexpr Presence D = Presence::defaulted;
}  // namespace presence_letters

template <class Record>
struct Field {
  std::string_view name;
  Presence presence;
  Result<void> (*read)(Record& record, od::value& value);
  // Gives the member the value a new record has (a field absent from a reused record).
  void (*reset)(Record& record);
};

template <class MemberPointer>
struct MemberPointerTraits;
template <class Record, class Member>
struct MemberPointerTraits<Member Record::*> {
  using record = Record;
};
template <auto Member>
using RecordOf = typename MemberPointerTraits<decltype(Member)>::record;

// A record as it is made, the source of the values reset() gives. Copy-assigning from it keeps a
// member's storage: an empty string or list leaves the capacity in place.
template <class Record>
const Record& blank_record() {
  static const Record blank{};
  return blank;
}

template <auto Member>
void reset_member(RecordOf<Member>& record) {
  record.*Member = blank_record<RecordOf<Member>>().*Member;
}

// A field read by the typed reader of its member's type.
template <auto Member>
constexpr Field<RecordOf<Member>> field(std::string_view name, Presence presence) {
  return {name, presence,
          [](RecordOf<Member>& record, od::value& value) -> Result<void> {
            return read(value, record.*Member);
          },
          &reset_member<Member>};
}

// A field read by a reader of its own.
template <auto Member, auto Reader>
constexpr Field<RecordOf<Member>> field(std::string_view name, Presence presence) {
  return {name, presence,
          [](RecordOf<Member>& record, od::value& value) -> Result<void> {
            return Reader(value, record.*Member);
          },
          &reset_member<Member>};
}

// The fields of a record that another holds in a member, as fields of the outer record.
template <auto Outer, const auto& Inner, std::size_t I>
Result<void> read_nested(RecordOf<Outer>& record, od::value& value) {
  return Inner[I].read(record.*Outer, value);
}
template <auto Outer, const auto& Inner, std::size_t I>
void reset_nested(RecordOf<Outer>& record) {
  Inner[I].reset(record.*Outer);
}
template <auto Outer, const auto& Inner, std::size_t... I>
constexpr auto nested_fields(std::index_sequence<I...> /*indices*/) {
  return std::array{Field<RecordOf<Outer>>{Inner[I].name, Inner[I].presence,
                                           &read_nested<Outer, Inner, I>,
                                           &reset_nested<Outer, Inner, I>}...};
}
template <auto Outer, const auto& Inner>
constexpr auto nested_fields() {
  return nested_fields<Outer, Inner>(std::make_index_sequence<Inner.size()>{});
}

template <class T, std::size_t N, std::size_t M>
constexpr std::array<T, N + M> concat(const std::array<T, N>& first,
                                      const std::array<T, M>& second) {
  std::array<T, N + M> all{};
  std::copy(first.begin(), first.end(), all.begin());
  std::copy(second.begin(), second.end(), all.begin() + N);
  return all;
}

// A record's fields in declaration order with a small open-addressing index by name, built at
// compile time. The index hashes a key's first eight bytes, which can be read straight from the
// padded input without first finding where the key ends; one hash and usually one comparison.
template <class Record, std::size_t N>
class FieldTable {
 public:
  static_assert(N > 0 && N <= 64, "fields are tracked in a 64-bit set");
  static_assert(std::endian::native == std::endian::little, "key prefixes are read little-endian");

  constexpr explicit FieldTable(const std::array<Field<Record>, N>& fields) : fields_(fields) {
    slots_.fill(-1);
    for (std::size_t i = 0; i < N; ++i) {
      const std::string_view name = fields_[i].name;
      if (name.size() > 8 * WORDS) throw "field name too long for the index";
      for (std::size_t w = 0; w < WORDS; ++w) {
        words_[i][w] = prefix(name.substr(std::min(name.size(), 8 * w)));
      }
      std::size_t slot = mix(words_[i][0]);
      while (slots_[slot] >= 0) slot = (slot + 1) & (SLOTS - 1);
      slots_[slot] = static_cast<std::int8_t>(i);
      if (fields_[i].presence == Presence::required) required_ |= std::uint64_t{1} << i;
    }
  }

  static constexpr std::size_t size() { return N; }
  constexpr const Field<Record>& operator[](std::size_t index) const { return fields_[index]; }

  // The field's index, or -1 for a key that is not one of the record's fields.
  constexpr int find(std::string_view key) const {
    const std::uint64_t word = prefix(key);
    for (std::size_t slot = mix(word); slots_[slot] >= 0; slot = (slot + 1) & (SLOTS - 1)) {
      const auto i = static_cast<std::size_t>(static_cast<std::uint8_t>(slots_[slot]));
      if (words_[i][0] == word && fields_[i].name == key) return slots_[slot];
    }
    return -1;
  }

  // The same for a key as it stands in the input, `raw` pointing just past its opening quote.
  // The input is padded, so reading up to 32 bytes past the key's start is safe. A key written
  // with escapes is not found here (the caller then unescapes it and uses `find`).
  int find_raw(const char* raw) const {
    std::uint64_t word = load(raw);
    // Cut the word at the first quote, the key's end when it is shorter than eight bytes.
    const std::uint64_t x = word ^ 0x2222222222222222ULL;
    const std::uint64_t quotes = (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
    if (quotes != 0) word &= low_bytes(static_cast<std::size_t>(std::countr_zero(quotes) / 8));
    for (std::size_t slot = mix(word); slots_[slot] >= 0; slot = (slot + 1) & (SLOTS - 1)) {
      const auto i = static_cast<std::size_t>(static_cast<std::uint8_t>(slots_[slot]));
      if (words_[i][0] == word && same_rest(raw, i)) return slots_[slot];
    }
    return -1;
  }

  // Whether the key as it stands in the input (as for `find_raw`) is field i's name. Cheaper than
  // a search when the caller can guess the field, as it can when records keep their key order.
  bool matches_raw(const char* raw, std::size_t i) const {
    return (load(raw) & low_bytes(fields_[i].name.size())) == words_[i][0] && same_rest(raw, i);
  }

  // Gives every field not in `seen` the value of a new record, so that a record decoded into one
  // used before equals one decoded fresh.
  // Only the unseen fields are visited: a record with every field costs one test.
  void reset_unseen(Record& record, std::uint64_t seen) const {
    for (std::uint64_t unseen = ALL & ~seen; unseen != 0; unseen &= unseen - 1) {
      fields_[static_cast<std::size_t>(std::countr_zero(unseen))].reset(record);
    }
  }

  // The first required field (in declaration order) that is not in `seen`.
  constexpr const Field<Record>* first_missing(std::uint64_t seen) const {
    const std::uint64_t missing = required_ & ~seen;
    if (missing == 0) return nullptr;
    return &fields_[static_cast<std::size_t>(std::countr_zero(missing))];
  }

 private:
  static constexpr std::uint64_t ALL = N == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << N) - 1;
  static constexpr std::size_t SLOTS = 128;
  static constexpr std::size_t WORDS = 4;  // names up to 32 bytes

  // The first eight bytes of a key (zero beyond a shorter key), little-endian.
  static constexpr std::uint64_t prefix(std::string_view key) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8 && i < key.size(); ++i) {
      word |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * i);
    }
    return word;
  }

  static std::uint64_t load(const char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }

  static constexpr std::uint64_t low_bytes(std::size_t count) {
    return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
  }

  // Whether the raw key, whose first word matched, is field i: its remaining words and then the
  // closing quote right after the name.
  bool same_rest(const char* raw, std::size_t i) const {
    const std::size_t length = fields_[i].name.size();
    for (std::size_t w = 1; 8 * w < length; ++w) {
      if ((load(raw + 8 * w) & low_bytes(length - 8 * w)) != words_[i][w]) return false;
    }
    return raw[length] == '"';
  }

  static constexpr std::size_t mix(std::uint64_t word) {
    return static_cast<std::size_t>((word * 0x9E3779B97F4A7C15ULL) >> 57);  // 7 bits: 128 slots
  }

  std::array<Field<Record>, N> fields_;
  std::array<std::array<std::uint64_t, WORDS>, N> words_{};
  std::array<std::int8_t, SLOTS> slots_{};
  std::uint64_t required_ = 0;  // the required fields, as a set
};

// The field that followed each field in the last record read (the slot after the last field
// stands for the record's start), first guessed as declaration order. Writers keep the order of
// their keys from record to record, so the guess spares nearly every key its search; a wrong or
// stale guess only costs the search. Shared by every thread: a hint read and written relaxed.
template <std::size_t N>
class KeyOrderHint {
 public:
  static constexpr std::size_t START = N;

  KeyOrderHint() {
    for (std::size_t i = 0; i < N; ++i) next_[i].store(static_cast<std::uint8_t>(i + 1));
    next_[START].store(0);
  }

  std::size_t after(std::size_t field) const {
    return next_[field].load(std::memory_order_relaxed);
  }

  // Called only when the guess was wrong, so a record in the usual order writes nothing.
  void learn(std::size_t field, std::size_t next) {
    next_[field].store(static_cast<std::uint8_t>(next), std::memory_order_relaxed);
  }

 private:
  std::array<std::atomic<std::uint8_t>, N + 1> next_;
};

// Which fields of a record have been read; a second sighting is a duplicate.
template <class Table>
class SeenFields {
 public:
  explicit SeenFields(const Table& table) : table_(table) {}

  Result<void> insert(std::size_t index) {
    const std::uint64_t bit = std::uint64_t{1} << index;
    if (bits_ & bit) return duplicate_field(table_[index].name);
    bits_ |= bit;
    return {};
  }

  std::uint64_t bits() const { return bits_; }

  Result<void> check_required() const {
    if (const auto* missing = table_.first_missing(bits_)) return missing_field(missing->name);
    return {};
  }

 private:
  const Table& table_;
  std::uint64_t bits_ = 0;
};

}  // namespace orvane::json
