#pragma once
// The texts the program shows for numbers and word list rows, and the
// streaming of rows a large piece at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dictionary/dictionary.h"
#include "engine/count/text_mode.h"
#include "engine/words/word_tally.h"

namespace kestrino {

/// Groups of three digits separated by "." for values of 1000 and more;
/// smaller values, negative ones included, in plain decimal.
std::string Format_thousands(int64_t value);

/// The elapsed-time text: plain decimal and " ms".
std::string elapsed_text(int64_t ms);

/// Appends the word list row of entry `i` of `list`: the word as first met,
/// " (", its count, ")". The one place that knows the row's form.
/// The text of row `i`: a word of the tally, or a line of the dictionary.
inline std::string_view row_text(const Tlist_Mot& list, size_t i) { return list.word(i); }
inline std::string_view row_text(const DictionaryList& list, size_t i) { return list.line(i); }

void append_word_list_row(std::string& out, const Tlist_Mot& list, size_t i);
/// The same row for a dictionary entry: its line and its count.
void append_word_list_row(std::string& out, const DictionaryList& list, size_t i);
/// Appends what follows the word in a row of `count`: " (", count, ")".
void append_count_part(std::string& out, int64_t count);

/// The name of `mode` as the program shows it: "UTF-8", "Windows-1252" or "Auto".
const char* text_mode_name(TextMode mode);

/// Receives text, piece by piece, in order.
using TextSink = std::function<void(std::string_view)>;

/// Hands the rows of the entries of `list` named by `rows`, in that order
/// (every entry in list order when `rows` is null), each followed by
/// `line_end`, to `put` a large piece at a time, so that a list of millions
/// of words is never formatted whole. Whatever `put` throws goes through.
void put_word_list_rows(const Tlist_Mot& list, const std::vector<size_t>* rows, std::string_view line_end,
                        const TextSink& put);
void put_word_list_rows(const DictionaryList& list, const std::vector<size_t>* rows, std::string_view line_end,
                        const TextSink& put);

/// Size of the pieces in which rows are handed over.
inline constexpr size_t kRowPieceSize = 64 * 1024;

/// For the entries of `list` named by `rows` (every entry in list order when
/// `rows` is null), calls `format(out, i, k)` with the entry's index `i` and
/// its place `k` among the rows shown, and hands `out` to `put` each time it
/// holds a piece. What is left in `out` at the end is the caller's.
template <typename List, typename Format>
void put_rows_in_pieces(std::string& out, const List& list, const std::vector<size_t>* rows,
                        Format&& format, const TextSink& put) {
  const size_t count = rows ? rows->size() : list.size();
  for (size_t k = 0; k < count; ++k) {
    format(out, rows ? (*rows)[k] : k, k);
    if (out.size() >= kRowPieceSize) {
      put(out);
      out.clear();
    }
  }
}

}  // namespace kestrino
