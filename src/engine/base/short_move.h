#pragma once
// Moving a few bytes, as a word or a dictionary line mostly is, without the
// cost of a call to memmove for each.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrino {

/// memmove() of `n` bytes from `from` to `to`. Up to 16 bytes take two
/// loads that between them cover every byte, both made before any store,
/// so that the two ranges may overlap.
inline void move_short(char* to, const char* from, size_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n != 0) {
    std::memmove(to, from, n);
  }
}

/// Short words and lines move in one copy of this many bytes, whatever
/// their length, where the rooms they come from and go to reach that far:
/// which of the copies above fits a length is a branch missed on every
/// other one of millions.
inline constexpr size_t kWholeMove = 16;

/// Whether kWholeMove bytes from `p` on lie before `readable_end`, the end
/// of the room that holds them; not when that end is unknown (null).
inline bool whole_readable(const char* p, const char* readable_end) {
  return readable_end != nullptr && readable_end - p >= static_cast<std::ptrdiff_t>(kWholeMove);
}

/// Copies kWholeMove bytes from `from` to `to`, all loaded before any is
/// stored, so that the two ranges may overlap.
inline void move_whole(char* to, const char* from) {
  char whole[kWholeMove];
  std::memcpy(whole, from, kWholeMove);
  std::memcpy(to, whole, kWholeMove);
}

}  // namespace kestrino
