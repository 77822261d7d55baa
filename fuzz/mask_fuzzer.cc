// The mask matcher against a plain reference: a table over every prefix of
// the mask and of the name, instead of the matcher's backtracking scan.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/directory_search.h"

namespace kestrino::fuzz {
namespace {

// matches[i][j]: the first i bytes of the mask match the first j of the name.
bool reference_glob(std::string_view mask, std::string_view name) {
  std::vector<std::vector<bool>> matches(mask.size() + 1, std::vector<bool>(name.size() + 1, false));
  matches[0][0] = true;
  for (size_t i = 1; i <= mask.size(); ++i) {
    const unsigned char m = mask[i - 1];
    for (size_t j = 0; j <= name.size(); ++j) {
      if (m == '*') {
        matches[i][j] = matches[i - 1][j] || (j > 0 && matches[i][j - 1]);
      } else if (j > 0) {
        const bool same = m == '?' || folded(m) == folded(name[j - 1]);
        matches[i][j] = same && matches[i - 1][j - 1];
      }
    }
  }
  return matches[mask.size()][name.size()];
}

// "x.*" also takes a name without any dot that "x" takes whole.
bool reference_match(std::string_view mask, std::string_view name) {
  if (reference_glob(mask, name)) return true;
  const bool dot_star = mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*";
  return dot_star && name.find('.') == std::string_view::npos &&
         reference_glob(mask.substr(0, mask.size() - 2), name);
}

// A mask of several patterns split at each ";" takes a name that any of
// them takes, each without the spaces around it; an empty one takes none.
bool reference_mask(std::string_view mask, std::string_view name) {
  if (mask.find(';') == std::string_view::npos) return reference_match(mask, name);
  std::string pattern;
  for (size_t i = 0; i <= mask.size(); ++i) {
    if (i < mask.size() && mask[i] != ';') {
      pattern += mask[i];
      continue;
    }
    const size_t first = pattern.find_first_not_of(' ');
    if (first != std::string::npos) {
      const size_t last = pattern.find_last_not_of(' ');
      if (reference_match(std::string_view(pattern).substr(first, last - first + 1), name)) return true;
    }
    pattern.clear();
  }
  return false;
}

}  // namespace
}  // namespace kestrino::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string mask = input.ConsumeRandomLengthString(64);
  const std::string name = input.ConsumeRemainingBytesAsString().substr(0, 256);
  kestrino::fuzz::check(kestrino::mask_matches(mask, name) == kestrino::fuzz::reference_mask(mask, name),
                        "mask_matches differs from the reference");
  return 0;
}
