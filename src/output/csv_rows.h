#pragma once
// CSV as RFC 4180 writes it (CR LF line ends, a field holding a comma, a
// double quote or a line break quoted), and the table of word rows that
// the command line prints and the window saves: "word,count", then one
// row per word.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "output/row_format.h"
#include "platform/atomic_file.h"
#include "platform/run_inputs.h"
#include "platform/status.h"

namespace kestrino {

inline constexpr std::string_view kCsvLineEnd = "\r\n";

/// One field as it stands in a row: quoted, inner quotes doubled, when needed.
std::string csv_field(std::string_view text);

/// The header row of the word table.
std::string csv_word_header();
/// Appends the word table's row of `word` and `count`. A word of the
/// Windows-1252 mode (`from_windows_1252`) is given decoded, so that the
/// table is UTF-8 in every mode.
void append_csv_word_row(std::string& out, std::string_view word, int64_t count, bool from_windows_1252);

/// Hands the word table of the entries of `list` named by `rows` (every
/// entry in list order when null) to `put`, a large piece at a time.
template <typename List>
void put_csv_word_table(const List& list, const std::vector<size_t>* rows, bool from_windows_1252,
                        const TextSink& put) {
  std::string out = csv_word_header();
  put_rows_in_pieces(
      out, list, rows,
      [&list, from_windows_1252](std::string& row, size_t i, size_t) {
        append_csv_word_row(row, list.word(i), list.count(i), from_windows_1252);
      },
      put);
  put(out);
}

/// Writes the word table of `count` rows, row `i` being `word(i)` and
/// `count_of(i)`, to `path` through a temporary file renamed into place.
/// Throws IoError; returns the save's warning, if any, else success. A
/// `path` that leads to one of `inputs` is refused (IoError) and nothing is
/// written.
Status write_csv_word_file(const std::string& path, size_t count, const std::function<std::string_view(size_t)>& word,
                           const std::function<int64_t(size_t)>& count_of, bool from_windows_1252,
                           FifoUse fifo = FifoUse::write, const RunInputs* inputs = nullptr);

}  // namespace kestrino
