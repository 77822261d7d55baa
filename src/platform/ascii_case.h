#pragma once
// Letter case as the program understands it everywhere: only a-z and A-Z
// have a case; accented letters and every other byte compare as they are,
// whatever the locale says.
//
// Internal linkage on purpose: the engine's vector kernels, compiled for
// wider instruction sets, include this too, and a shared out-of-line copy
// built there could be picked by the linker for code that runs anywhere.

#include <cstddef>
#include <string_view>

namespace kestrino {

/// `c` with a-z turned into A-Z.
static constexpr unsigned char ascii_upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

/// `c` with a-z turned into A-Z, for char texts.
static constexpr char ascii_upper(char c) { return static_cast<char>(ascii_upper(static_cast<unsigned char>(c))); }

/// True when `a` and `b` have the same length and the same bytes once a-z
/// are turned into A-Z.
static constexpr bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

}  // namespace kestrino
