#include "engine/dictionary/line_splitter.h"

#include <algorithm>

namespace kestrino {

// The first block tells how long the lines are: room for the rest is made
// once, rather than by doubling again and again.
void reserve_for_rest(DictionaryList& list, size_t listed_before, uint64_t first, uint64_t file_size) {
  if (list.size() <= listed_before || first >= file_size) return;
  const uint64_t rest = std::min<uint64_t>(file_size - first, uint64_t{1} << 32);
  list.reserve(static_cast<size_t>(rest * (list.size() - listed_before) / first + 1), static_cast<size_t>(rest));
}


void list_whole_file(ByteBuffer&& bytes, DictionaryList& list_dico, const std::function<void()>& after_line,
                     const DictionaryOptions& options, const std::function<void(size_t)>& after_lines) {
  const size_t size = bytes.size();
  if (size == 0) return;
  // Into an empty list, the lines move down within the file's own bytes.
  const char* file = list_dico.empty() ? list_dico.take_room(std::move(bytes)) : bytes.data();
  const auto* data = reinterpret_cast<const uint8_t*>(file);
  LineSplitter lines(list_dico, after_line, options.skip_utf8_bom, after_lines ? &after_lines : nullptr);
  // The first lines tell how long the lines are, as in a file read by blocks.
  constexpr size_t kFirst = 64 * 1024;
  const size_t first = std::min(kFirst, size);
  if (!lines.feed(data, first)) return;
  reserve_for_rest(list_dico, 0, first, size);
  if (lines.feed(data + first, size - first)) lines.finish();
}

}  // namespace kestrino
