#pragma once
// The two byte classes of the counter, over Windows-1252 bytes: 87
// significant values and 72 word values; every word byte is significant.

#include <array>
#include <cstdint>

namespace kestrino {

namespace detail {
constexpr std::array<bool, 256> make_class(bool words) {
  std::array<bool, 256> t{};
  auto range = [&t](int lo, int hi) {
    for (int b = lo; b <= hi; ++b) t[b] = true;
  };
  if (words) {
    range(46, 46);
    range(48, 57);
    range(65, 90);
    range(95, 95);
    range(97, 122);
  } else {
    range(40, 58);
    range(61, 61);
    range(64, 91);
    range(93, 95);
    range(97, 123);
    range(125, 125);
  }
  range(181, 181);
  range(224, 224);
  range(231, 234);
  range(238, 239);
  return t;
}
}  // namespace detail

inline constexpr std::array<bool, 256> Significant_chars = detail::make_class(false);
inline constexpr std::array<bool, 256> Word_chars = detail::make_class(true);

constexpr bool Is_word_char(uint8_t b) { return Word_chars[b]; }
constexpr bool Is_significant(uint8_t b) { return Significant_chars[b]; }

/// A byte class split by nibbles for vector lookups: b is in the class when
/// `by_low[b & 15] & by_high[b >> 4]` is not 0. Each high nibble with a
/// distinct set of low nibbles gets one bit, so a class fits when it has at
/// most eight distinct rows (ours have eight and seven).
struct NibbleTables {
  std::array<uint8_t, 16> by_low{};
  std::array<uint8_t, 16> by_high{};
};

namespace detail {
constexpr uint16_t row_of(const std::array<bool, 256>& cls, int high) {
  uint16_t row = 0;
  for (int low = 0; low < 16; ++low) row |= static_cast<uint16_t>(cls[high * 16 + low]) << low;
  return row;
}

constexpr NibbleTables make_nibble_tables(const std::array<bool, 256>& cls) {
  NibbleTables t{};
  std::array<uint16_t, 8> rows{};
  int used = 0;
  for (int high = 0; high < 16; ++high) {
    const uint16_t row = row_of(cls, high);
    if (row == 0) continue;
    int bit = 0;
    while (bit < used && rows[bit] != row) ++bit;
    if (bit == used) {
      if (used == 8) throw "more than eight distinct rows";  // fails constant evaluation
      rows[used++] = row;
    }
    t.by_high[high] |= static_cast<uint8_t>(1u << bit);
    for (int low = 0; low < 16; ++low) {
      if (row & (1u << low)) t.by_low[low] |= static_cast<uint8_t>(1u << bit);
    }
  }
  return t;
}
}  // namespace detail

inline constexpr NibbleTables Significant_nibbles = detail::make_nibble_tables(Significant_chars);
inline constexpr NibbleTables Word_nibbles = detail::make_nibble_tables(Word_chars);

}  // namespace kestrino
