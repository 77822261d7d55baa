/*
 * Implements one step-by-step run. load_dictionary fills list_dico_ and, when it holds entries,
 * builds a DictionaryMatcher over it. search records the folder and the names found there, and
 * path_of joins those names to that folder. count_entry feeds each entry to Count_ce_fichier,
 * which adds to the shared counters and, on request, to list_mots_. The free functions format
 * numbers and word-list rows for display.
 */
#include "engine/scan_run.h"

#include "platform/directory_search.h"

namespace kestrino {

ScanRun::ScanRun() : tick_start_(std::chrono::steady_clock::now()) {}

ScanRun::~ScanRun() = default;

DictionaryStatus ScanRun::load_dictionary(const std::string& path,
                                          const std::function<void()>& after_line) {
  // Cleared first, so a failed or missing dictionary leaves dico_loaded() false and no matcher
  // from an earlier load.
  dico_loaded_ = false;
  matcher_.reset();
  const DictionaryStatus status = Lecture_du_dictionnaire(path, list_dico_, after_line);
  if (status == DictionaryStatus::loaded) {
    dico_loaded_ = true;
    // A dictionary that loads but is empty gets no matcher, so count_entry passes a null matcher.
    if (!list_dico_.empty()) matcher_ = std::make_unique<DictionaryMatcher>(list_dico_);
  }
  return status;
}

void ScanRun::search(const std::string& folder, const std::string& mask) {
  folder_ = folder;
  entries_ = find_entries(folder, mask);
}

EntryOutcome ScanRun::count_entry(const std::string& name, bool words,
                                  const BlockProgress& progress) {
  EntryOutcome outcome =
      Count_ce_fichier(path_of(name), counters_, words ? &list_mots_ : nullptr, matcher_.get(), progress);
  ++counters_.file_count;
  return outcome;
}

int64_t ScanRun::elapsed_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               tick_start_)
      .count();
}

const Tlist_Mot& ScanRun::list_dico() {
  if (matcher_) matcher_->sync_entries();
  return list_dico_;
}

std::string Format_thousands(int64_t value) {
  std::string digits = std::to_string(value);
  // Negative values also return here, so no separator is ever placed next to the minus sign.
  if (value < 1000) return digits;
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  // For example, 1234567 has 7 digits, giving lead 1 and then "1", ".234", ".567", so "1.234.567".
  // For 123456, lead is 3, giving "123.456".
  const size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits, 0, lead);
  for (size_t i = lead; i < digits.size(); i += 3) {
    out.push_back('.');
    out.append(digits, i, 3);
  }
  return out;
}

std::string elapsed_text(int64_t ms) { return std::to_string(ms) + " ms"; }

std::string word_list_row(const T_Un_Mot& entry) {
  return entry.Mot + " (" + std::to_string(entry.Count) + ")";
}

void append_word_list_row(std::string& out, const Tlist_Mot& list, size_t i) {
  out += list.word(i);
  out += " (";
  // Reads through word(i) and count(i), each of which settles counts still held in the index.
  out += std::to_string(list.count(i));
  out += ')';
}

std::vector<std::string> word_list_rows(const Tlist_Mot& list) {
  std::vector<std::string> rows;
  rows.reserve(list.size());
  for (const T_Un_Mot& e : list.entries()) rows.push_back(word_list_row(e));
  return rows;
}

}  // namespace kestrino
