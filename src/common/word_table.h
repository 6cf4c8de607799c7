#ifndef QUILLONFILE_COMMON_WORD_TABLE_H
#define QUILLONFILE_COMMON_WORD_TABLE_H

// Tables of words: for an enumeration that ends in kCount, one row for each
// of its values, in their order, so that a value's row is found by the
// value alone. Each table is checked where it is made, with
//   static_assert(rowsInOrder(kTable), "...");
// so that a value added without its row, or a row out of its place, does
// not compile: the table has kCount rows, and a row left out is one whose
// value is the first one's.

#include <array>
#include <cstddef>

// How many values the enumeration has: the rows of its tables.
template <typename Enum>
constexpr std::size_t kCountOf = static_cast<std::size_t>(Enum::kCount);

// The common row: the value, the word the JSON carries, and the sentence a
// person reads (empty where a kind's sentences are made from a finding's
// fields instead).
template <typename Enum>
struct WordRow {
  Enum value;
  const char* json;
  const char* sentence;
};

template <typename Enum>
using WordTable = std::array<WordRow<Enum>, kCountOf<Enum>>;

// A map's state: its word and sentence, and the mark its cells show
// besides their colour, so that no state is told by colour alone.
template <typename Enum>
struct MarkedWordRow {
  Enum value;
  const char* json;
  const char* sentence;
  const char* mark;
};

template <typename Enum>
using MarkedWordTable = std::array<MarkedWordRow<Enum>, kCountOf<Enum>>;

// Whether row i holds value i, for every row.
template <typename Row, std::size_t N>
constexpr bool rowsInOrder(const std::array<Row, N>& table) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(table[i].value) != i) return false;
  }
  return true;
}

// The row of `value`, one of the enumeration's values before kCount.
template <typename Row, std::size_t N, typename Enum>
constexpr const Row& wordOf(const std::array<Row, N>& table, Enum value) {
  static_assert(N == kCountOf<Enum>, "a table of Enum has a row for each of its values");
  return table[static_cast<std::size_t>(value)];
}

#endif
