#pragma once
// The order in which the word rows and the dictionary rows are shown and
// saved, by the command line and the window alike: sorted as asked, cut to
// the first N.

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/dictionary/dictionary.h"
#include "engine/count/text_mode.h"
#include "engine/words/word_tally.h"

namespace kestrino {

/// The order of the rows.
enum class WordOrder {
  first,  ///< order of first appearance
  count,  ///< highest count first, ties in order of first appearance
  word,   ///< by the word's bytes once a-z are folded; in UTF-8, by its caseless form
};

/// Indexes into `list` of the rows to show, in `order`, only the first
/// `top` of them when it is given. Nothing when every row is shown in list
/// order, so that the common case builds no index of millions of rows.
/// `mode`: the mode the list was cut in, which says how words compare.
std::optional<std::vector<size_t>> word_row_order(const Tlist_Mot& list, WordOrder order,
                                                  std::optional<size_t> top,
                                                  TextMode mode = TextMode::windows_1252);

/// The same for the lines of a dictionary, compared as words of `mode` are.
std::optional<std::vector<size_t>> word_row_order(const DictionaryList& list, WordOrder order,
                                                  std::optional<size_t> top,
                                                  TextMode mode = TextMode::windows_1252);

/// The caseless form a text of `mode` is compared by: a-z folded to A-Z in
/// Windows-1252; in UTF-8, the caseless form with a-z folded the same way,
/// or, for bytes that are not well-formed UTF-8, the bytes with a-z folded.
std::string compared_form(std::string_view text, TextMode mode);

}  // namespace kestrino
