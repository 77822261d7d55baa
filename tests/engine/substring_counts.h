#pragma once
// The counting rule for many short lines, plain enough to trust: each line
// counted from the left without overlap, its occurrences searched only
// where the line stands at all, through an index of the lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrino {

/// The count of each of `lines` in `data`; no line is longer than `longest`.
inline std::vector<int64_t> counts_by_substrings(const std::vector<std::string>& lines, const std::string& data,
                                                 size_t longest) {
  std::vector<int64_t> counts(lines.size());
  std::unordered_map<std::string_view, size_t> index;
  for (size_t i = 0; i < lines.size(); ++i) index.emplace(lines[i], i);
  std::vector<size_t> next_free(lines.size(), 0);
  for (size_t at = 0; at < data.size(); ++at) {
    for (size_t len = 1; len <= longest && at + len <= data.size(); ++len) {
      const auto found = index.find(std::string_view(data).substr(at, len));
      if (found == index.end() || at < next_free[found->second]) continue;
      ++counts[found->second];
      next_free[found->second] = at + len;
    }
  }
  return counts;
}

}  // namespace kestrino
