#include "engine/scan/windows_1252.h"

#include <array>
#include <cstring>

namespace kestrino {
namespace {

// 80 to 9F; the rest of the upper half is Latin-1's.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t code_point_of(unsigned b) { return b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : b; }

// Each byte's UTF-8 form: its length in the low byte, then up to three bytes.
constexpr std::array<uint32_t, 256> make_utf8_forms() {
  std::array<uint32_t, 256> forms{};
  for (unsigned b = 0; b < 256; ++b) {
    const char32_t cp = code_point_of(b);
    if (cp < 0x80) {
      forms[b] = 1 | (cp << 8);
    } else if (cp < 0x800) {
      forms[b] = 2 | ((0xC0 | (cp >> 6)) << 8) | ((0x80 | (cp & 0x3F)) << 16);
    } else {
      forms[b] = 3 | ((0xE0 | (cp >> 12)) << 8) | ((0x80 | ((cp >> 6) & 0x3F)) << 16) | ((0x80 | (cp & 0x3F)) << 24);
    }
  }
  return forms;
}

constexpr std::array<uint32_t, 256> kUtf8Forms = make_utf8_forms();

}  // namespace

char32_t windows_1252_code_point(uint8_t b) { return code_point_of(b); }

size_t windows_1252_to_utf8(const uint8_t* in, size_t size, uint8_t* out) {
  uint8_t* const start = out;
  size_t i = 0;
  while (i < size) {
    // Most text is ASCII: eight bytes at a time while they all are.
    for (uint64_t v; i + 8 <= size; i += 8, out += 8) {
      std::memcpy(&v, in + i, 8);
      if ((v & 0x8080808080808080ull) != 0) break;
      std::memcpy(out, &v, 8);
    }
    for (const size_t end = i + 8 < size ? i + 8 : size; i < end; ++i) {
      const uint32_t form = kUtf8Forms[in[i]];
      // Three bytes written whatever the length, without a branch: the
      // room allows it, and the next character writes over the rest.
      out[0] = static_cast<uint8_t>(form >> 8);
      out[1] = static_cast<uint8_t>(form >> 16);
      out[2] = static_cast<uint8_t>(form >> 24);
      out += form & 0xFF;
    }
  }
  return static_cast<size_t>(out - start);
}

std::string windows_1252_to_utf8(std::string_view text) {
  std::string out(text.size() * kWindows1252Utf8Growth, '\0');
  const size_t len = windows_1252_to_utf8(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                          reinterpret_cast<uint8_t*>(out.data()));
  out.resize(len);
  return out;
}

}  // namespace kestrino
