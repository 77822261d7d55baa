#pragma once
// The saved word list: a header line naming the folder and the mask, then
// one line per word list row, each line ending in CR LF, bytes unchanged.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/words/word_tally.h"
#include "platform/atomic_file.h"
#include "platform/run_inputs.h"
#include "platform/status.h"

namespace kestrino {

/// Writes the file at `path` straight from `list` (the entries named by
/// `rows`, in that order, when it is given), a large piece at a time,
/// through a temporary file renamed into place, so an older file survives a
/// failure whole. Throws IoError. Returns the save's warning, if any (a file
/// saved that a crash could still lose), else success. A `path` that leads
/// to one of `inputs` is refused (IoError) and nothing is written.
Status write_word_list_file(const std::string& path, const std::string& folder_text,
                            const std::string& mask_text, const Tlist_Mot& list,
                            const std::vector<size_t>* rows = nullptr, const RunInputs* inputs = nullptr);

/// The same from `count` formatted rows that `row(i)` gives one at a time,
/// so that a list of millions of rows is not copied to be saved. `fifo`
/// says what a FIFO at `path` gets.
Status write_word_list_file(const std::string& path, const std::string& folder_text,
                            const std::string& mask_text, size_t count,
                            const std::function<std::string_view(size_t)>& row,
                            FifoUse fifo = FifoUse::write, const RunInputs* inputs = nullptr);

}  // namespace kestrino
