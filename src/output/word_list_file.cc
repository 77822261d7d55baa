#include "output/word_list_file.h"

#include "platform/atomic_file.h"
#include "platform/io_error.h"

namespace kestrino {

std::string word_list_file_bytes(const std::string& folder_text, const std::string& mask_text,
                                 const std::vector<std::string>& rows) {
  std::string out = "// Liste des mots du dossier " + folder_text + " extension " + mask_text + "\r\n";
  for (const std::string& row : rows) {
    out += row;
    out += "\r\n";
  }
  return out;
}

void write_word_list_file(const std::string& path, const std::string& folder_text,
                          const std::string& mask_text, const std::vector<std::string>& rows) {
  AtomicFile file(path);
  throw_if_failed(file.open());
  throw_if_failed(file.write(word_list_file_bytes(folder_text, mask_text, rows)));
  throw_if_failed(file.commit());
}

}  // namespace kestrino
