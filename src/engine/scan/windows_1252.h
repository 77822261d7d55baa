#pragma once
// Windows-1252 text decoded to Unicode: each byte is one code point. The
// five bytes the code page leaves undefined (81, 8D, 8F, 90, 9D) stand for
// the C1 controls of the same value, so every byte decodes and decoding
// never loses a byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrino {

/// The code point the Windows-1252 byte `b` stands for.
char32_t windows_1252_code_point(uint8_t b);

/// The most bytes of UTF-8 that one Windows-1252 byte becomes.
inline constexpr size_t kWindows1252Utf8Growth = 3;

/// Writes the `size` bytes at `in` as UTF-8 to `out`, which has room for
/// kWindows1252Utf8Growth * `size` bytes; returns the bytes written.
size_t windows_1252_to_utf8(const uint8_t* in, size_t size, uint8_t* out);

/// The same for a whole text.
std::string windows_1252_to_utf8(std::string_view text);

}  // namespace kestrino
