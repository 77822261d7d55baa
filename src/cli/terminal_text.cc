#include "cli/terminal_text.h"

#include <glib.h>
#include <locale.h>

#include <cstdio>
#include <cwchar>

namespace kestrino::cli {

namespace {

// Length of the valid UTF-8 sequence at the start of `text`, 0 if none.
size_t sequence_length(std::string_view text, gunichar& ch) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    ch = lead;
    return 1;
  }
  ch = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
  if (ch == static_cast<gunichar>(-1) || ch == static_cast<gunichar>(-2)) return 0;
  return static_cast<size_t>(g_utf8_next_char(text.data()) - text.data());
}

void append_hex(std::string& out, const char* form, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, form, value);
  out += buf;
}

void append_control(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case 0x1b: out += "\\033"; break;
    default: append_hex(out, "\\x%02x", byte);
  }
}

// The marks, embeddings, overrides and isolates that set the direction of
// the text after them: written raw, a name could turn the rest of the
// terminal's line around and show it as something else.
bool is_bidi_control(gunichar ch) {
  return ch == 0x061c || ch == 0x200e || ch == 0x200f || (ch >= 0x202a && ch <= 0x202e) ||
         (ch >= 0x2066 && ch <= 0x2069);
}

// Display columns of one character; wcwidth needs a UTF-8 locale, which the
// program's own (often "C") need not be.
int columns_of(gunichar ch) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) return g_unichar_iswide(ch) ? 2 : g_unichar_iszerowidth(ch) ? 0 : 1;
  const locale_t before = uselocale(utf8);
  const int width = wcwidth(static_cast<wchar_t>(ch));
  uselocale(before);
  return width < 0 ? 1 : width;
}

}  // namespace

std::string escaped_for_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    gunichar ch = 0;
    const size_t length = sequence_length(text, ch);
    const auto byte = static_cast<unsigned char>(text[0]);
    if (length == 0) {
      if (byte >= 0x80 && byte < 0xa0) {
        append_hex(out, "\\x%02x", byte);
      } else {
        out += text[0];
      }
      text.remove_prefix(1);
      continue;
    }
    if (ch < 0x20 || ch == 0x7f) {
      append_control(out, byte);
    } else if ((ch >= 0x80 && ch < 0xa0) || is_bidi_control(ch)) {
      append_hex(out, "\\u%04x", ch);
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string_view cut_to_width(std::string_view text, size_t columns) {
  size_t used = 0;
  size_t end = 0;
  while (end < text.size()) {
    gunichar ch = 0;
    size_t length = sequence_length(text.substr(end), ch);
    const size_t width = length == 0 ? 1 : static_cast<size_t>(columns_of(ch));
    if (length == 0) length = 1;
    if (used + width > columns) break;
    used += width;
    end += length;
  }
  return text.substr(0, end);
}

}  // namespace kestrino::cli
