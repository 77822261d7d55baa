/*
 * Saves a word list as a text file: a header line naming the folder and mask, then one CR LF-ended
 * line per row. Both overloads refuse a path that leads to one of the inputs, write through an
 * AtomicFile and commit at the end. The first takes rows from put_word_list_rows in large pieces.
 * The second writes each caller-formatted row followed by its own line end.
 */
#include "output/word_list_file.h"

#include "output/row_format.h"
#include "platform/atomic_file.h"
#include "platform/io_error.h"

namespace kestrino {
namespace {

constexpr char kLineEnd[] = "\r\n";

std::string header_line(const std::string& folder_text, const std::string& mask_text) {
  // Folder and mask texts go into the header exactly as given.
  return "// Liste des mots du dossier " + folder_text + " extension " + mask_text + kLineEnd;
}

void refuse_inputs(const std::string& path, const RunInputs* inputs) {
  if (inputs != nullptr) throw_if_failed(inputs->check_output(path));
}

}  // namespace

Status write_word_list_file(const std::string& path, const std::string& folder_text,
                            const std::string& mask_text, const Tlist_Mot& list,
                            const std::vector<size_t>* rows, const RunInputs* inputs) {
  refuse_inputs(path, inputs);
  AtomicFile file(path);
  throw_if_failed(file.open());
  throw_if_failed(file.write(header_line(folder_text, mask_text)));
  // The sink throws on a failed write, which leaves before the commit so any older file at the
  // path stays whole.
  put_word_list_rows(list, rows, kLineEnd, [&file](std::string_view piece) { throw_if_failed(file.write(piece)); });
  Status saved = file.commit();
  throw_if_failed(saved);
  return saved;
}

Status write_word_list_file(const std::string& path, const std::string& folder_text,
                            const std::string& mask_text, size_t count,
                            const std::function<std::string_view(size_t)>& row, FifoUse fifo,
                            const RunInputs* inputs) {
  refuse_inputs(path, inputs);
  AtomicFile file(path, fifo);
  throw_if_failed(file.open());
  throw_if_failed(file.write(header_line(folder_text, mask_text)));
  for (size_t i = 0; i < count; ++i) {
    // Each row takes two writes: the row's bytes, then the line end.
    throw_if_failed(file.write(row(i)));
    throw_if_failed(file.write(kLineEnd));
  }
  Status saved = file.commit();
  throw_if_failed(saved);
  return saved;
}

}  // namespace kestrino
