#include "output/word_rows.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "engine/count/auto_text.h"
#include "engine/words/caseless.h"
#include "platform/ascii_case.h"

namespace kestrino {

namespace {

bool folded_before(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return ascii_upper(static_cast<unsigned char>(x)) < ascii_upper(static_cast<unsigned char>(y));
  });
}

void fold_ascii(std::string& text) {
  for (char& ch : text) ch = static_cast<char>(ascii_upper(static_cast<unsigned char>(ch)));
}

// The engine's own test of an entry's encoding tells whether a spelling
// may be folded as Unicode text.
bool well_formed_utf8(std::string_view text) {
  return is_utf8_text(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Stable: equal keys keep the order of first appearance.
template <typename Before>
std::vector<size_t> sorted_rows(size_t size, Before before) {
  std::vector<size_t> rows(size);
  std::iota(rows.begin(), rows.end(), size_t{0});
  std::stable_sort(rows.begin(), rows.end(), before);
  return rows;
}

std::optional<std::vector<size_t>> cut_to_top(std::vector<size_t> rows, std::optional<size_t> top) {
  if (top && *top < rows.size()) rows.resize(*top);
  return rows;
}

std::vector<size_t> first_rows(size_t size) {
  std::vector<size_t> rows(size);
  std::iota(rows.begin(), rows.end(), size_t{0});
  return rows;
}

}  // namespace

std::string compared_form(std::string_view text, TextMode mode) {
  std::string form;
  if (mode != TextMode::windows_1252 && well_formed_utf8(text)) {
    caseless_form(text, form);
  } else {
    form.assign(text);
  }
  fold_ascii(form);
  return form;
}

namespace {

// The rows of a list of `size` entries in `order`: `count_of` and `text_of`
// give an entry's count and bytes, and `caseless_before()` makes the
// comparison of the Unicode modes, only when it is needed.
template <typename CountOf, typename TextOf, typename MakeCaselessBefore>
std::optional<std::vector<size_t>> rows_in_order(size_t size, WordOrder order, std::optional<size_t> top,
                                                 TextMode mode, CountOf count_of, TextOf text_of,
                                                 MakeCaselessBefore caseless_before) {
  if (order == WordOrder::first && (!top || *top >= size)) return std::nullopt;
  if (order == WordOrder::count) {
    return cut_to_top(sorted_rows(size, [&](size_t a, size_t b) { return count_of(a) > count_of(b); }), top);
  }
  if (order == WordOrder::word && mode != TextMode::windows_1252) {
    return cut_to_top(sorted_rows(size, caseless_before()), top);
  }
  if (order == WordOrder::word) {
    return cut_to_top(sorted_rows(size, [&](size_t a, size_t b) { return folded_before(text_of(a), text_of(b)); }),
                      top);
  }
  return cut_to_top(first_rows(size), top);
}

}  // namespace

std::optional<std::vector<size_t>> word_row_order(const Tlist_Mot& list, WordOrder order,
                                                  std::optional<size_t> top, TextMode mode) {
  return rows_in_order(
      list.size(), order, top, mode, [&list](size_t i) { return list.count(i); },
      [&list](size_t i) { return list.word(i); },
      [&list] { return [&list](size_t a, size_t b) { return caseless_key_before(list.key(a), list.key(b)); }; });
}

std::optional<std::vector<size_t>> word_row_order(const DictionaryList& list, WordOrder order,
                                                  std::optional<size_t> top, TextMode mode) {
  // A line is no word of the tally: its caseless form is made here, once.
  std::vector<std::string> forms;
  const auto caseless_before = [&list, &forms] {
    forms.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      if (well_formed_utf8(list.line(i))) {
        caseless_form(list.line(i), forms[i]);
      } else {
        forms[i].assign(list.line(i));
      }
    }
    return [&forms](size_t a, size_t b) { return caseless_key_before(forms[a], forms[b]); };
  };
  return rows_in_order(
      list.size(), order, top, mode, [&list](size_t i) { return list.count(i); },
      [&list](size_t i) { return list.line(i); }, caseless_before);
}

}  // namespace kestrino
