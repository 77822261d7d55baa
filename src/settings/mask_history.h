#pragma once
// The history of file masks, kept in the profile file "dalbret3.ini",
// section "kestrino": key "number" counts the masks, keys "1".."n" hold them.

#include <string>
#include <vector>

namespace kestrino {

/// The history file in the user's configuration folder.
std::string mask_history_path();

/// Stores `mask` under a new key unless a key 1..number already holds it
/// exactly. Never reports anything.
void Remember_mask(const std::string& mask);
void Remember_mask(const std::string& mask, const std::string& profile_path);

/// The non-empty stored masks in key order, duplicates kept.
std::vector<std::string> Load_mask_history();
std::vector<std::string> Load_mask_history(const std::string& profile_path);

}  // namespace kestrino
