#include "output/word_list_file.h"

#include "engine/scan_run.h"
#include "platform/atomic_file.h"

namespace kestrino {
namespace {

constexpr char kLineEnd[] = "\r\n";

std::string header_line(const std::string& folder_text, const std::string& mask_text) {
  return "// Liste des mots du dossier " + folder_text + " extension " + mask_text + kLineEnd;
}

}  // namespace

void write_word_list_file(const std::string& path, const std::string& folder_text,
                          const std::string& mask_text, const Tlist_Mot& list,
                          const std::vector<size_t>* rows) {
  AtomicFile file(path);
  file.write(header_line(folder_text, mask_text));
  put_word_list_rows(list, rows, kLineEnd, [&file](std::string_view piece) { file.write(piece); });
  file.commit();
}

void write_word_list_file(const std::string& path, const std::string& folder_text,
                          const std::string& mask_text, const std::vector<std::string>& rows) {
  AtomicFile file(path);
  file.write(header_line(folder_text, mask_text));
  for (const std::string& row : rows) {
    file.write(row);
    file.write(kLineEnd);
  }
  file.commit();
}

}  // namespace kestrino
