#pragma once
// A word list's rows as strings, for tests to compare whole.

#include <string>
#include <vector>

#include "output/row_format.h"
#include "engine/words/word_tally.h"

namespace kestrino {

/// The word list row of entry `i` of `list`.
inline std::string word_list_row(const Tlist_Mot& list, size_t i) {
  std::string row;
  append_word_list_row(row, list, i);
  return row;
}

/// The rows of every entry of `list`, in list order.
inline std::vector<std::string> word_list_rows(const Tlist_Mot& list) {
  std::vector<std::string> rows;
  rows.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) rows.push_back(word_list_row(list, i));
  return rows;
}

}  // namespace kestrino
