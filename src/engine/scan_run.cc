#include "engine/scan_run.h"

#include "platform/directory_search.h"

namespace kestrino {

ScanRun::ScanRun() : tick_start_(std::chrono::steady_clock::now()) {}

ScanRun::~ScanRun() = default;

DictionaryStatus ScanRun::load_dictionary(const std::string& path,
                                          const std::function<void()>& after_line) {
  dico_loaded_ = false;
  matcher_.reset();
  const DictionaryStatus status = Lecture_du_dictionnaire(path, list_dico_, after_line);
  if (status == DictionaryStatus::loaded) {
    dico_loaded_ = true;
    if (!list_dico_.empty()) matcher_ = std::make_unique<DictionaryMatcher>(list_dico_);
  }
  return status;
}

void ScanRun::search(const std::string& folder, const std::string& mask) {
  folder_ = folder;
  entries_.clear();
  open_folder_.reset();
  search_status_ = open_folder(folder, open_folder_);
  if (search_status_.ok()) search_status_ = find_entries(*open_folder_, folder, mask, entries_);
}

EntryOutcome ScanRun::count_entry(const std::string& name, bool words,
                                  const BlockProgress& progress) {
  if (!open_folder_) {
    ++counters_.file_count;
    return EntryOutcome{false, search_status_.message()};
  }
  RunCounters entry;
  return count_entry_in(*open_folder_, name, words, progress, entry);
}

namespace {

void add_counters(RunCounters& total, const RunCounters& part) {
  total.num_car += part.num_car;
  total.car_significatif += part.car_significatif;
  total.num_LF += part.num_LF;
  total.num_CR += part.num_CR;
  total.file_count += part.file_count;
  total.nb_mot += part.nb_mot;
}

}  // namespace

EntryOutcome ScanRun::count_entry_in(const OpenFolder& folder, const std::string& name, bool words,
                                     const BlockProgress& progress, RunCounters& entry) {
  entry = RunCounters{};
  EntryOutcome outcome = Count_ce_fichier(folder.fd(), name, entry, words ? &list_mots_ : nullptr,
                                          matcher_.get(), progress);
  entry.file_count = 1;
  add_counters(counters_, entry);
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
  if (value < 1000) return digits;
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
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

std::vector<std::string> word_list_rows(const Tlist_Mot& list) {
  std::vector<std::string> rows;
  rows.reserve(list.size());
  for (const T_Un_Mot& e : list.entries()) rows.push_back(word_list_row(e));
  return rows;
}

}  // namespace kestrino
