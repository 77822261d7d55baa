#include "output/word_rows.h"

#include <algorithm>
#include <numeric>
#include <string>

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

bool well_formed_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    char32_t code = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = lead <= 0xEF ? 3 : 0, code = lead & 0x0F;
    } else if (lead >= 0xC2) {
      length = lead <= 0xDF ? 2 : 0, code = lead & 0x1F;
    } else if (lead >= 0x80) {
      return false;
    }
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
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

std::optional<std::vector<size_t>> word_row_order(const Tlist_Mot& list, WordOrder order,
                                                  std::optional<size_t> top, TextMode mode) {
  if (order == WordOrder::first && (!top || *top >= list.size())) return std::nullopt;
  if (order == WordOrder::count) {
    return cut_to_top(sorted_rows(list.size(), [&list](size_t a, size_t b) { return list.count(a) > list.count(b); }),
                      top);
  }
  if (order == WordOrder::word && mode != TextMode::windows_1252) {
    return cut_to_top(sorted_rows(list.size(),
                                  [&list](size_t a, size_t b) { return caseless_key_before(list.key(a), list.key(b)); }),
                      top);
  }
  if (order == WordOrder::word) {
    return cut_to_top(
        sorted_rows(list.size(), [&list](size_t a, size_t b) { return folded_before(list.word(a), list.word(b)); }),
        top);
  }
  return cut_to_top(first_rows(list.size()), top);
}

std::optional<std::vector<size_t>> word_row_order(const DictionaryList& list, WordOrder order,
                                                  std::optional<size_t> top, TextMode mode) {
  if (order == WordOrder::first && (!top || *top >= list.size())) return std::nullopt;
  if (order == WordOrder::count) {
    return cut_to_top(sorted_rows(list.size(), [&list](size_t a, size_t b) { return list.count(a) > list.count(b); }),
                      top);
  }
  if (order == WordOrder::word && mode != TextMode::windows_1252) {
    // A line is no word of the tally: its caseless form is made here, once.
    std::vector<std::string> forms(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      if (well_formed_utf8(list.line(i))) {
        caseless_form(list.line(i), forms[i]);
      } else {
        forms[i].assign(list.line(i));
      }
    }
    return cut_to_top(
        sorted_rows(list.size(), [&forms](size_t a, size_t b) { return caseless_key_before(forms[a], forms[b]); }),
        top);
  }
  if (order == WordOrder::word) {
    return cut_to_top(
        sorted_rows(list.size(), [&list](size_t a, size_t b) { return folded_before(list.line(a), list.line(b)); }),
        top);
  }
  return cut_to_top(first_rows(list.size()), top);
}

}  // namespace kestrino
