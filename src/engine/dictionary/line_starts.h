#pragma once
// Where each of many lines begins among bytes laid end to end. Offsets
// grow one line at a time, so only their low bits are kept, in half the
// room of whole offsets for a dictionary of millions of lines; the rare
// list past what the low bits reach notes where each wrap happens.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/base/huge_pages.h"

namespace kestrino {

template <typename Low = uint32_t>
class LineStarts {
 public:
  static constexpr unsigned kLowBits = std::numeric_limits<Low>::digits;

  size_t size() const { return low_.size(); }
  void reserve(size_t n) { low_.reserve(n); }
  /// Adds the next offset, no smaller than the last.
  void push_back(uint64_t start) {
    while (start >> kLowBits > wraps_.size()) wraps_.push_back(low_.size());
    low_.push_back(static_cast<Low>(start));
  }
  uint64_t operator[](size_t i) const {
    const uint64_t low = low_[i];
    if (wraps_.empty()) [[likely]] return low;
    const auto wrapped = std::upper_bound(wraps_.begin(), wraps_.end(), i) - wraps_.begin();
    return low + (static_cast<uint64_t>(wrapped) << kLowBits);
  }
  const Low* data() const { return low_.data(); }

 private:
  std::vector<Low, HugePageAllocator<Low>> low_;
  // The first offset in each further span that the low bits reach, by its
  // index: offset i lies wraps before or at i spans up.
  std::vector<size_t> wraps_;
};

}  // namespace kestrino
