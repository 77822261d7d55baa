#pragma once
// What every kind of dictionary matcher does, whichever way it finds the
// lines: it takes the scanned bytes in stream order and counts, for each
// line on its own, the occurrences a search from the left finds without
// overlap (`aa` twice in `aaaa`, `ab` once in `aab`). The stream runs on
// from one entry of the folder into the next.

#include <cstddef>
#include <cstdint>

namespace kestrino {

class LineMatcher {
 public:
  virtual ~LineMatcher() = default;
  /// The next bytes of the stream, in order, cut anywhere.
  virtual void feed(const uint8_t* data, size_t size) = 0;
  /// Adds the occurrences found since the last call to the entries'
  /// counts, in entry order; call it before reading them.
  virtual void sync_entries() = 0;
};

}  // namespace kestrino
