#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrino::cli {
namespace {

TEST(TerminalTextTest, ControlCharactersAreShownEscaped) {
  const struct {
    std::string raw;
    std::string shown;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"\033]0;owned\007.txt", "\\033]0;owned\\x07.txt"},
      {"two\nlines\r\ttab", "two\\nlines\\r\\ttab"},
      {std::string("nul\0x", 5) + "\x7f", "nul\\x00x\\x7f"},
      {"\xc2\x9b" "31m", "\\u009b31m"},            // C1 CSI written in UTF-8
      {"\x9b" "31m \xe9t\xe9", "\\x9b31m \xe9t\xe9"},  // lone C1 byte; Latin-1 letters kept
      {"caf\xc3\xa9 \xe6\x97\xa5 back\\slash", "caf\xc3\xa9 \xe6\x97\xa5 back\\slash"},
      // Controls of text direction, the first and last of each range, and
      // their neighbours kept.
      {"evil\xe2\x80\xaetxt.exe", "evil\\u202etxt.exe"},
      {"\xd8\x9c \xe2\x80\x8e \xe2\x80\x8f \xe2\x80\xaa \xe2\x81\xa6 \xe2\x81\xa9",
       "\\u061c \\u200e \\u200f \\u202a \\u2066 \\u2069"},
      {"\xe2\x80\x8d \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa", "\xe2\x80\x8d \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa"},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped_for_terminal(c.raw), c.shown) << c.shown;
}

TEST(TerminalTextTest, CutByColumnsNeverInsideASequence) {
  const std::string wide = "\xe6\x97\xa5\xe6\x9c\xac";  // two characters of two columns each
  const struct {
    std::string text;
    size_t columns;
    std::string kept;
  } cases[] = {
      {"abcdef", 4, "abcd"},
      {"abc", 10, "abc"},
      {wide, 4, wide},
      {wide, 3, "\xe6\x97\xa5"},
      {wide, 1, ""},
      {"e\xcc\x81" "abc", 2, "e\xcc\x81" "a"},  // a combining accent takes no column
      {"\xc3\xa9t\xc3\xa9", 2, "\xc3\xa9t"},
      {"\xe9t\xe9!", 3, "\xe9t\xe9"},            // bytes outside UTF-8: one column each
      {"ab\xe6\x97", 3, "ab\xe6"},                // a cut-off sequence counts byte by byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut_to_width(c.text, c.columns), c.kept) << c.text << " in " << c.columns;
  }
}

}  // namespace
}  // namespace kestrino::cli
