/*
 * Says which rows of a word list to show and in what order, as indexes into the list, which itself
 * is never reordered. Count order puts larger counts first; word order compares caseless keys, or
 * folded bytes for Windows-1252 lists.
 */
#include "cli/word_rows.h"

#include <algorithm>
#include <numeric>

#include "engine/words/caseless.h"
#include "platform/ascii_case.h"

namespace kestrino::cli {

namespace {

// Compares bytes with ASCII letters upper-cased and every other byte by its value, for lists cut
// in Windows-1252 mode.
bool folded_before(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return ascii_upper(static_cast<unsigned char>(x)) < ascii_upper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<std::vector<size_t>> word_row_order(const Tlist_Mot& list, WordOrder order,
                                                  std::optional<size_t> top, TextMode mode) {
  // With 10 rows and a top of 10 or more, nothing is built; a top of 3 builds the index 0, 1, 2.
  if (order == WordOrder::first && (!top || *top >= list.size())) return std::nullopt;
  std::vector<size_t> rows(list.size());
  std::iota(rows.begin(), rows.end(), size_t{0});
  // Stable: equal counts keep the order of first appearance.
  if (order == WordOrder::count) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&list](size_t a, size_t b) { return list.count(a) > list.count(b); });
  } else if (order == WordOrder::word && mode != TextMode::windows_1252) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&list](size_t a, size_t b) { return caseless_key_before(list.key(a), list.key(b)); });
  } else if (order == WordOrder::word) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&list](size_t a, size_t b) { return folded_before(list.word(a), list.word(b)); });
  }
  // The cut comes after sorting, so top N means the first N in the chosen order.
  if (top && *top < rows.size()) rows.resize(*top);
  return rows;
}

}  // namespace kestrino::cli
