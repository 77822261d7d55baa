#pragma once
// The word rows as the command line shows and saves them: sorted as asked,
// cut to the first N.

#include <cstddef>
#include <optional>
#include <vector>

#include "cli/cli_options.h"
#include "engine/words/word_tally.h"

namespace kestrino::cli {

/// Indexes into `list` of the rows to show, in `order`, only the first
/// `top` of them when it is given. Nothing when every row is shown in list
/// order, so that the common case builds no index of millions of rows.
/// `mode`: the mode the list was cut in, which says how words compare.
std::optional<std::vector<size_t>> word_row_order(const Tlist_Mot& list, WordOrder order,
                                                  std::optional<size_t> top,
                                                  TextMode mode = TextMode::windows_1252);

}  // namespace kestrino::cli
