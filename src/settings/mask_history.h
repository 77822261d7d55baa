#pragma once
// The history of file masks, kept in the profile file "dalbret3.ini",
// section "kestrino": key "number" counts the masks, keys "1".."n" hold them.

#include <string>
#include <vector>

namespace kestrino {

/// Stores `mask` under a new key unless a key 1..number already holds it
/// exactly. Never reports anything.
void Remember_mask(const std::string& mask);

/// The non-empty stored masks in key order, duplicates kept.
std::vector<std::string> Load_mask_history();

}  // namespace kestrino
