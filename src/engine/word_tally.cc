/*
 * Keeps the tally in two parts. entries_ is in first-appearance order, and beside it is an
 * open-addressing index of slots with linear probing, sized as a power of two and keyed by
 * FoldedKey. A repeated word only raises its slot's unsettled count and, the first time, records
 * that slot in unsettled_slots_. Every read of the entries first calls settle_all, which moves
 * those counts into Count. grow doubles the index once entries fill more than half of it.
 */
#include "engine/word_tally.h"

#include "engine/folded_key.h"

namespace kestrino {
namespace {

// Only a-z are folded; every other byte, including any non-ASCII byte, compares as it stands.
inline unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// This must be a power of two, because slot_mask_ = size - 1 stands in for a modulo on the hash.
constexpr size_t kInitialSlots = 1024;

// Lengths past 16 are always checked in full, so clamping them is harmless.
uint32_t slot_len(size_t len) { return len > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(len); }

const uint8_t* bytes_of(std::string_view w) { return reinterpret_cast<const uint8_t*>(w.data()); }

}  // namespace

bool words_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

uint64_t folded_hash(std::string_view w) { return folded_key(bytes_of(w), w.size()).hash; }

Tlist_Mot::Tlist_Mot() : slots_(kInitialSlots), slot_mask_(kInitialSlots - 1) {}

size_t Tlist_Mot::find_slot(std::string_view w, const FoldedKey& key) const {
  // The probe always ends, because add grows the index before half its slots are full, so an empty
  // slot is always reached.
  for (size_t s = key.hash & slot_mask_;; s = (s + 1) & slot_mask_) {
    const Slot& slot = slots_[s];
    if (slot.entry == 0) return s;
    // For up to 16 bytes, lo, hi and len hold every folded byte, so they decide equality alone.
    // Longer words are compared in full against the stored spelling.
    if (slot.lo == key.lo && slot.hi == key.hi && slot.len == slot_len(key.len) &&
        (key.len <= 16 || words_equal(entries_[slot.entry - 1].Mot, w))) {
      return s;
    }
  }
}

void Tlist_Mot::settle_all() const {
  for (uint32_t s : unsettled_slots_) {
    Slot& slot = slots_[s];
    entries_[slot.entry - 1].Count += slot.unsettled;
    slot.unsettled = 0;
  }
  unsettled_slots_.clear();
}

void Tlist_Mot::grow() {
  settle_counts();  // the list of unsettled slots names old positions
  std::vector<Slot> old = std::move(slots_);
  // Doubling keeps the size a power of two: 1024 slots become 2048, with mask 2047.
  slots_.assign(old.size() * 2, Slot{});
  slot_mask_ = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.entry == 0) continue;
    const std::string& w = entries_[slot.entry - 1].Mot;
    // Slots keep no hash, so each position is recomputed from the stored word. After settling,
    // every unsettled count is 0, so slots move as they stand.
    size_t s = folded_key(bytes_of(w), w.size()).hash & slot_mask_;
    while (slots_[s].entry != 0) s = (s + 1) & slot_mask_;
    slots_[s] = slot;
  }
}

void Tlist_Mot::Add_mot(std::string_view w) { Add_mot_times(w, 1); }

void Tlist_Mot::Add_mot_times(std::string_view w, int64_t times) {
  add(w, folded_key(bytes_of(w), w.size()), times);
}

void Tlist_Mot::add(std::string_view w, const FoldedKey& key, int64_t times) {
  const size_t s = find_slot(w, key);
  Slot& slot = slots_[s];
  if (slot.entry != 0) {
    // A slot is recorded only when its count leaves 0, so it is listed once until settle_all
    // clears it.
    if (slot.unsettled == 0) unsettled_slots_.push_back(static_cast<uint32_t>(s));
    slot.unsettled += times;
    return;
  }
  T_Un_Mot m;
  m.Mot.assign(w);
  m.Count = times;
  m.Len = static_cast<int32_t>(w.size());
  entries_.push_back(std::move(m));
  // entry stores the index + 1, which keeps 0 free as the empty-slot mark.
  slot = Slot{key.lo, key.hi, slot_len(key.len), static_cast<uint32_t>(entries_.size()), 0};
  // With 1024 slots, adding the 513th entry triggers growth to 2048.
  if (entries_.size() * 2 > slots_.size()) grow();
}

}  // namespace kestrino
