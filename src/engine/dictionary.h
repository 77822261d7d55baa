#pragma once
// The dictionary: a file of words to look for, and a matcher that sees the
// very bytes the counter reads, so a word is found wherever its bytes stand,
// inside longer words and across the end of one entry alike.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/dictionary_automaton.h"
#include "engine/word_tally.h"

namespace kestrino {

enum class DictionaryStatus { loaded, missing };

/// Reads the dictionary file into `list_dico`. Lines end at LF or CR LF, a
/// lone CR is dropped, Ctrl-Z ends the file, empty lines are skipped and a
/// line equal to an earlier one (a-z folded) raises its Count.
/// Returns `missing` when no file of that name exists (a folder counts as
/// missing); throws IoError when the file exists but cannot be read, keeping
/// the entries added before the failure. `after_line` runs after each line.
/// `skip_utf8_bom`: a UTF-8 byte-order mark opening the file is not part of
/// its first line.
DictionaryStatus Lecture_du_dictionnaire(const std::string& path, Tlist_Mot& list_dico,
                                         const std::function<void()>& after_line,
                                         bool skip_utf8_bom = false);

/// Counts the dictionary's words in the stream of scanned bytes. Every entry
/// keeps its own place in its word: a full match counts and starts over, a
/// mismatch sends it back to the start without trying that byte again (so
/// "lol" is not found in "llol"), and the place carries over to the next
/// entry of the folder.
class DictionaryMatcher {
 public:
  /// `list_dico` must outlive the matcher and keep its entries while it
  /// lives; matching goes on from the entries' current Match_pos.
  explicit DictionaryMatcher(Tlist_Mot& list_dico);
  DictionaryMatcher(const DictionaryMatcher&) = delete;
  DictionaryMatcher& operator=(const DictionaryMatcher&) = delete;
  ~DictionaryMatcher();

  void Check_dico(uint8_t b) { feed(&b, 1); }
  void feed(const uint8_t* data, size_t size) { automaton_.feed(data, size); }
  /// Brings Count and Match_pos of the entries up to date; call it before
  /// reading them.
  void sync_entries() { automaton_.sync_entries(); }

 private:
  DictionaryAutomaton automaton_;
};

}  // namespace kestrino
