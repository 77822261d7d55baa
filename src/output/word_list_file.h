#pragma once
// The saved word list: a header line naming the folder and the mask, then
// one line per word list row, each line ending in CR LF, bytes unchanged.

#include <string>
#include <vector>

namespace kestrino {

/// The file's bytes.
std::string word_list_file_bytes(const std::string& folder_text, const std::string& mask_text,
                                 const std::vector<std::string>& rows);

/// Writes the file at `path` through a temporary file renamed into place, so
/// an older file survives a failure whole. Throws IoError.
void write_word_list_file(const std::string& path, const std::string& folder_text,
                          const std::string& mask_text, const std::vector<std::string>& rows);

}  // namespace kestrino
