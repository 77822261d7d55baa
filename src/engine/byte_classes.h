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

}  // namespace kestrino
