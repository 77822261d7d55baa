#pragma once
// The word rows as the command line shows and saves them: sorted as asked,
// cut to the first N.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "engine/word_tally.h"

namespace kestrino::cli {

/// Indexes into `list` of the rows to show, in `order`, only the first
/// `top` of them when it is given.
std::vector<size_t> word_row_order(const Tlist_Mot& list, WordOrder order, std::optional<size_t> top);

/// The row of entry `i`: the word as first met, " (", its count, ")".
std::string word_row(const Tlist_Mot& list, size_t i);

}  // namespace kestrino::cli
