/*
 * Formats numbers and word-list rows as text: each row is the word, its count in parentheses, then
 * the line end. put_rows builds rows through put_rows_in_pieces into one piece string and passes
 * any piece left at the end to `put`.
 */
#include "engine/row_format.h"

#include <charconv>

namespace kestrino {

std::string Format_thousands(int64_t value) {
  std::string digits = std::to_string(value);
  // Every value under 1000, negatives included, is returned without grouping.
  if (value < 1000) return digits;
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  // The first group takes 1 to 3 digits: 1234567 has 7 digits, so lead is 1 and the result is
  // 1.234.567; 123456 gives lead 3 and 123.456.
  const size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits, 0, lead);
  for (size_t i = lead; i < digits.size(); i += 3) {
    out.push_back('.');
    out.append(digits, i, 3);
  }
  return out;
}

std::string elapsed_text(int64_t ms) { return std::to_string(ms) + " ms"; }

namespace {

constexpr std::string_view kCountOpen = " (";
constexpr std::string_view kCountClose = ")";

void append_row(std::string& out, std::string_view word, int64_t count) {
  out.append(word);
  append_count_part(out, count);
}

template <typename List>
void put_rows(const List& list, const std::vector<size_t>* rows, std::string_view line_end, const TextSink& put) {
  std::string piece;
  piece.reserve(kRowPieceSize + 256);
  put_rows_in_pieces(
      piece, list, rows,
      [&list, line_end](std::string& out, size_t i, size_t) {
        append_row(out, list.word(i), list.count(i));
        out.append(line_end);
      },
      put);
  if (!piece.empty()) put(piece);
}

}  // namespace

void append_count_part(std::string& out, int64_t count) {
  // 24 chars hold any int64_t: at most 19 digits and a sign.
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  out.append(kCountOpen);
  out.append(digits, end);
  out.append(kCountClose);
}

void append_word_list_row(std::string& out, const Tlist_Mot& list, size_t i) {
  append_row(out, list.word(i), list.count(i));
}

void append_word_list_row(std::string& out, const DictionaryList& list, size_t i) {
  append_row(out, list.word(i), list.count(i));
}
// Any mode other than utf_8 is named Windows-1252.
const char* text_mode_name(TextMode mode) { return mode == TextMode::utf_8 ? "UTF-8" : "Windows-1252"; }

void put_word_list_rows(const Tlist_Mot& list, const std::vector<size_t>* rows, std::string_view line_end,
                        const TextSink& put) {
  put_rows(list, rows, line_end, put);
}

void put_word_list_rows(const DictionaryList& list, const std::vector<size_t>* rows, std::string_view line_end,
                        const TextSink& put) {
  put_rows(list, rows, line_end, put);
}

}  // namespace kestrino
