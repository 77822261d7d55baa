#pragma once
// Words of the UTF-8 mode are the same word when their canonical caseless
// forms are equal: NFD(casefold(NFD(w))), with full case folding, so that
// "été", "Été" and "ÉTÉ" are one word, as are "Straße" and "STRASSE", and
// a letter typed with a combining accent equals the precomposed one.
//
// The tally finds such a word by its caseless form. An ASCII word is its
// own key (the tally folds a-z, which for ASCII is the case folding), and
// so is any word whose caseless form is ASCII ("ſtop" meets "STOP").
// Folding costs far more than a lookup, so each spelling is folded once
// per tally: the tally remembers which entry every spelling met belongs to.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/words/word_tally.h"

namespace kestrino {

/// The canonical caseless form of the well-formed UTF-8 text `word`, as
/// UTF-8, into `out`.
void caseless_form(std::string_view word, std::string& out);

/// Counts `times` more occurrences of the UTF-8 word `spelling` in `list`,
/// under its caseless form; a new entry shows `spelling`.
void add_caseless_word(Tlist_Mot& list, std::string_view spelling, int64_t times = 1);
/// Folds a spelling not met before and counts it (add_caseless_word's
/// slow path).
void add_new_caseless_word(Tlist_Mot& list, std::string_view spelling, int64_t times, const FoldedKey& key);
/// The same with `key` = the folded key of `spelling` already made, as the
/// word cutter makes it: a spelling met before costs a lookup alone.
inline void add_caseless_word(Tlist_Mot& list, std::string_view spelling, int64_t times, const FoldedKey& key) {
  if (const int64_t known = list.entry_of_spelling(spelling, key); known >= 0) {
    list.add_count(static_cast<size_t>(known), times);
  } else {
    add_new_caseless_word(list, spelling, times, key);
  }
}

/// True when `a` orders before `b` by the code points of their caseless
/// forms, given the keys of a list of the UTF-8 mode (see Tlist_Mot::key).
bool caseless_key_before(std::string_view a, std::string_view b);

}  // namespace kestrino
