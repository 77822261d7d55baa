#include "cli/word_rows.h"

#include <algorithm>
#include <numeric>

namespace kestrino::cli {

namespace {

unsigned char folded(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 32) : b;
}

bool folded_before(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return folded(x) < folded(y); });
}

}  // namespace

std::vector<size_t> word_row_order(const Tlist_Mot& list, WordOrder order, std::optional<size_t> top) {
  std::vector<size_t> rows(list.size());
  std::iota(rows.begin(), rows.end(), size_t{0});
  // Stable: equal counts keep the order of first appearance.
  if (order == WordOrder::count) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&list](size_t a, size_t b) { return list.count(a) > list.count(b); });
  } else if (order == WordOrder::word) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&list](size_t a, size_t b) { return folded_before(list.word(a), list.word(b)); });
  }
  if (top && *top < rows.size()) rows.resize(*top);
  return rows;
}

std::string word_row(const Tlist_Mot& list, size_t i) {
  return list.word(i) + " (" + std::to_string(list.count(i)) + ")";
}

}  // namespace kestrino::cli
