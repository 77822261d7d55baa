#pragma once
// Joining the tallies of the parts of one entry into the run's, on several
// threads, with the order and spellings of joining them one after another.

#include <vector>

#include "engine/words/word_tally.h"

namespace kestrino {

/// Adds every entry of the tallies `parts`, in their order and each in its
/// own, to `into`, as into.Take_all_of() of each in turn would, and empties
/// them. The words met before are counted on up to `threads` threads, the
/// caller's among them (fewer when a thread cannot start); the new ones are
/// then appended on the caller's. Throws TooManyWords when `into` would pass
/// its limit: `into` then holds the counts added so far.
void join_tallies(Tlist_Mot& into, const std::vector<Tlist_Mot*>& parts, unsigned threads);

}  // namespace kestrino
