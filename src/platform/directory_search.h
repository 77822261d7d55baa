#pragma once
// Stand-in for a wildcard directory search: the entries of one folder whose
// names match a mask, of every kind, "." and ".." included when they match.

#include <string>
#include <string_view>
#include <vector>

namespace kestrino {

/// Wildcard match of a whole entry name. `*` matches any run (empty too),
/// `?` exactly one byte, ASCII letters match without regard to case, every
/// other byte matches itself. A mask ending in ".*" also matches a name with
/// no dot when the part before ".*" matches the whole name.
bool mask_matches(std::string_view mask, std::string_view name);

/// Names (without folder) of the entries of `folder` that match `mask`:
/// "." and ".." first, then ordered by their bytes with a-z folded to A-Z,
/// ties by plain bytes. A missing folder gives no entry.
std::vector<std::string> find_entries(const std::string& folder, const std::string& mask);

}  // namespace kestrino
