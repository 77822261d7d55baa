#include "engine/word_tally.h"

#include <cstring>

namespace kestrino {
namespace {

inline unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

constexpr size_t kInitialSlots = 1024;

}  // namespace

bool words_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

uint64_t folded_hash(std::string_view w) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the folded bytes
  for (unsigned char c : w) {
    h ^= fold(c);
    h *= 1099511628211ull;
  }
  return h ^ (h >> 29);
}

Tlist_Mot::Tlist_Mot() : slots_(kInitialSlots, 0), slot_hash_(kInitialSlots, 0) {}

size_t Tlist_Mot::find_slot(std::string_view w, uint64_t h) const {
  const size_t mask = slots_.size() - 1;
  const uint32_t h32 = static_cast<uint32_t>(h);
  for (size_t s = h & mask;; s = (s + 1) & mask) {
    const uint32_t e = slots_[s];
    if (e == 0) return s;
    if (slot_hash_[s] == h32 && words_equal(entries_[e - 1].Mot, w)) return s;
  }
}

void Tlist_Mot::grow() {
  std::vector<uint32_t> old = std::move(slots_);
  slots_.assign(old.size() * 2, 0);
  slot_hash_.assign(old.size() * 2, 0);
  const size_t mask = slots_.size() - 1;
  for (uint32_t e : old) {
    if (e == 0) continue;
    const uint64_t h = folded_hash(entries_[e - 1].Mot);
    size_t s = h & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = e;
    slot_hash_[s] = static_cast<uint32_t>(h);
  }
}

void Tlist_Mot::Add_mot(std::string_view w) { Add_mot_times(w, 1); }

void Tlist_Mot::Add_mot_times(std::string_view w, int64_t times) {
  const uint64_t h = folded_hash(w);
  size_t s = find_slot(w, h);
  if (slots_[s] != 0) {
    entries_[slots_[s] - 1].Count += times;
    return;
  }
  T_Un_Mot m;
  m.Mot.assign(w);
  m.Count = times;
  m.Len = static_cast<int32_t>(w.size());
  entries_.push_back(std::move(m));
  slots_[s] = static_cast<uint32_t>(entries_.size());
  slot_hash_[s] = static_cast<uint32_t>(h);
  if (entries_.size() * 2 > slots_.size()) grow();
}

}  // namespace kestrino
