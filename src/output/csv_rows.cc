/*
 * Turns word and count pairs into CSV text and saves them as a file. write_csv_word_file refuses a
 * path that leads to one of the run's inputs, then opens an AtomicFile and builds the header. It
 * then adds one row per index through append_csv_word_row, which quotes each word with csv_field.
 * It writes the buffer in pieces and commits only after every row has been written.
 */
#include "output/csv_rows.h"

#include "engine/scan/windows_1252.h"
#include "platform/io_error.h"

namespace kestrino {

std::string csv_field(std::string_view text) {
  // A field with no comma, double quote, CR or LF is copied as is: plain stays plain, x,y becomes
  // "x,y" and a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

std::string csv_word_header() {
  std::string out = "word,count";
  out += kCsvLineEnd;
  return out;
}

void append_csv_word_row(std::string& out, std::string_view word, int64_t count, bool from_windows_1252) {
  out += from_windows_1252 ? csv_field(windows_1252_to_utf8(word)) : csv_field(word);
  out += ',';
  out += std::to_string(count);
  out += kCsvLineEnd;
}

Status write_csv_word_file(const std::string& path, size_t count, const std::function<std::string_view(size_t)>& word,
                           const std::function<int64_t(size_t)>& count_of, bool from_windows_1252,
                           FifoUse fifo, const RunInputs* inputs) {
  if (inputs != nullptr) throw_if_failed(inputs->check_output(path));
  AtomicFile file(path, fifo);
  throw_if_failed(file.open());
  std::string out = csv_word_header();
  for (size_t i = 0; i < count; ++i) {
    append_csv_word_row(out, word(i), count_of(i), from_windows_1252);
    // Writing and clearing the buffer once it reaches kRowPieceSize keeps memory bounded however
    // many rows there are.
    if (out.size() >= kRowPieceSize) {
      throw_if_failed(file.write(out));
      out.clear();
    }
  }
  // Whatever is left, possibly only the header, is written before the commit.
  throw_if_failed(file.write(out));
  Status saved = file.commit();
  throw_if_failed(saved);
  return saved;
}

}  // namespace kestrino
