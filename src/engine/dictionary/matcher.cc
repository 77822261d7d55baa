/*
 * Chooses and drives the dictionary's matcher: prepare() builds the chosen kind once, on the first
 * non-empty feed or when called. The run matcher hands the runs it cannot look up to
 * walk_automaton(), which builds the automaton on first need, so both may be live at once, and
 * sync_entries() flushes them in order.
 */
#include "engine/dictionary/matcher.h"

#include <algorithm>

#include "engine/dictionary/dictionary_automaton.h"
#include "engine/dictionary/dictionary_listing.h"
#include "engine/dictionary/dictionary_runs.h"

namespace kestrino {

MatcherKind choose_matcher(const DictionaryList& list, const DictionaryListing* listing) {
  // With 500 lines and no listing, the automaton is chosen without testing the bytes; with 20,000
  // lines, or any listing, the byte test decides.
  if (listing == nullptr && list.size() < kRunMatcherLines) return MatcherKind::automaton;
  return DictionaryRunMatcher::leaves_a_byte_out(list, listing) ? MatcherKind::runs : MatcherKind::automaton;
}

DictionaryMatcher::DictionaryMatcher(DictionaryList& list_dico, DictionaryListing* listing, MatcherKind kind)
    : list_(list_dico), listing_(listing), kind_(kind) {}

DictionaryMatcher::~DictionaryMatcher() = default;

void DictionaryMatcher::prepare() {
  if (matcher_ != nullptr) return;
  if (kind_ == MatcherKind::automatic) {
    kind_ = choose_matcher(list_, listing_);
  } else if (kind_ == MatcherKind::runs && !DictionaryRunMatcher::leaves_a_byte_out(list_, listing_)) {
    kind_ = MatcherKind::automaton;
  }
  if (kind_ == MatcherKind::runs) {
    runs_ = std::make_unique<DictionaryRunMatcher>(
        list_, [this](const uint8_t* data, size_t size) { walk_automaton(data, size); },
        DictionaryRunMatcher::kShortRun, DictionaryRunMatcher::kKeptBytes, DictionaryRunMatcher::kDirectCells,
        listing_);
    runs_->set_lanes(lanes_);
    matcher_ = runs_.get();
    return;
  }
  // The automaton needs every line, so it waits for the listing here, and a listing failure is
  // rethrown from this call.
  if (listing_ != nullptr) listing_->wait();
  automaton_ = std::make_unique<DictionaryAutomaton>(list_);
  matcher_ = automaton_.get();
}

void DictionaryMatcher::set_lanes(unsigned lanes, size_t least_part) {
  lanes_ = std::max(lanes, 1u);
  least_part_ = least_part;
  if (runs_) runs_->set_lanes(lanes);
}

void DictionaryMatcher::walk_automaton(const uint8_t* data, size_t size) {
  if (!automaton_) automaton_ = std::make_unique<DictionaryAutomaton>(list_);
  automaton_->feed(data, size);
}

void DictionaryMatcher::feed(const uint8_t* data, size_t size) {
  // Empty input neither chooses nor builds a matcher.
  if (size == 0) return;
  prepare();
  matcher_->feed(data, size);
}

// The run matcher first: what it hands the automaton counts there.
void DictionaryMatcher::sync_entries() {
  if (runs_) runs_->sync_entries();
  if (automaton_) automaton_->sync_entries();
}

}  // namespace kestrino
