#include "settings/mask_history.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>

#include "platform/ascii_case.h"
#include "platform/profile_file.h"

namespace kestrino {
namespace {

constexpr char kSection[] = "kestrino";
constexpr char kCountKey[] = "number";

// The history read in one pass: the count, and the keys 1..count that are
// present, by index. A hand-edited count far above the keys present then
// costs nothing.
struct StoredMasks {
  std::int64_t count = 0;
  std::map<std::int64_t, std::string> by_index;
};

// Key names are an index from 1 up in decimal without sign or leading
// zeros, nothing else: "0", "-1" or "+1" are no mask of the history.
bool parse_index(const std::string& key, std::int64_t& index) {
  if (key.empty() || key[0] < '1' || key[0] > '9') return false;
  const auto [end, err] = std::from_chars(key.data(), key.data() + key.size(), index);
  return err == std::errc() && end == key.data() + key.size();
}

StoredMasks stored_masks(const ProfileFile::Entries& entries) {
  StoredMasks stored;
  for (const auto& [key, value] : entries) {
    if (ascii_iequal(key, kCountKey)) stored.count = profile_int(value);
  }
  for (const auto& [key, value] : entries) {
    std::int64_t index = 0;
    if (parse_index(key, index) && index <= stored.count) stored.by_index.emplace(index, value);
  }
  return stored;
}

// A key 1..count that is missing reads back empty, like an empty value.
bool holds(const StoredMasks& stored, const std::string& mask) {
  for (const auto& [index, value] : stored.by_index) {
    if (value == mask) return true;
  }
  const bool has_gap =
      stored.count > 0 && static_cast<std::uint64_t>(stored.count) > stored.by_index.size();
  return mask.empty() && has_gap;
}

// The keys that add `mask` to the history as it stands; none when it
// holds the mask already.
ProfileFile::Entries keys_adding(const std::string& mask, const ProfileFile::Entries& section) {
  const StoredMasks stored = stored_masks(section);
  if (holds(stored, mask)) return {};
  if (stored.count == std::numeric_limits<std::int64_t>::max()) return {};
  const std::int64_t next = stored.count + 1;
  return {{kCountKey, std::to_string(next)}, {std::to_string(next), mask}};
}

}  // namespace

std::string mask_history_path() { return profile_path("dalbret3.ini"); }

void Remember_mask(const std::string& mask) { Remember_mask(mask, mask_history_path()); }

// The look for the mask and the write happen under the file's lock: two
// windows remembering masks at once would otherwise both take the same
// next number.
void Remember_mask(const std::string& mask, const std::string& path) {
  // The history is a convenience: a mask that cannot be kept (an unwritable
  // file, a mask holding a line break) is dropped, count and key alike.
  static_cast<void>(ProfileFile(path).update_strings(
      kSection, [&mask](const ProfileFile::Entries& section) { return keys_adding(mask, section); }));
}

std::vector<std::string> Load_mask_history() { return Load_mask_history(mask_history_path()); }

std::vector<std::string> Load_mask_history(const std::string& path) {
  const StoredMasks stored = stored_masks(ProfileFile(path).get_section(kSection));
  std::vector<std::string> masks;
  for (const auto& [index, value] : stored.by_index) {
    if (!value.empty()) masks.push_back(value);
  }
  return masks;
}

}  // namespace kestrino
