#pragma once
// Reading a dictionary file into its list of lines: the one reader, for
// the window, the command line and the tests alike.

#include <functional>
#include <memory>
#include <string>

#include "engine/dictionary/dictionary_list.h"
#include "engine/dictionary/line_splitter.h"

namespace kestrino {

enum class DictionaryStatus { loaded, missing };

class DictionaryListing;

/// Reads the dictionary file into `list_dico` (see line_splitter.h for the
/// rules). Returns `missing` when no file of that name exists (a folder
/// counts as missing); throws IoError when the file exists but cannot be
/// read, keeping the entries added before the failure. `after_line` runs
/// after each line, and options.after_block after each block read; what
/// either throws ends the read.
/// When `listing` is not null, a file of very many lines may be left to a
/// listing of its own thread, handed back there: the list is then being
/// filled while this returns (see DictionaryListing), and `after_line`
/// does not run for its lines.
DictionaryStatus Lecture_du_dictionnaire(const std::string& path, DictionaryList& list_dico,
                                         const std::function<void()>& after_line,
                                         const DictionaryOptions& options = {},
                                         std::unique_ptr<DictionaryListing>* listing = nullptr);

}  // namespace kestrino
