#include "engine/dictionary/dictionary_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "engine/base/text_constants.h"
#include "engine/dictionary/dictionary_listing.h"
#include "engine/dictionary/matcher.h"
#include "engine/scan/byte_set_mask.h"
#include "platform/io_error.h"
#include "platform/read_only_file.h"

namespace kestrino {
namespace {

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Opens the file once, and takes its size from what was opened.
void open_dictionary(const std::string& path, FileDescriptor& file, uint64_t& size) {
  const Status opened = open_regular_file(AT_FDCWD, path, file, size);
  if (opened.ok()) return;
  if (opened.error_number() == 0) throw IoError("Cannot read dictionary '" + path + "': " + opened.message());
  throw IoError(io_message("Cannot open dictionary", path, opened.error_number()));
}

// The open file, read a block at a time from its start, with a stop heard
// after each block.
class BlockReader {
 public:
  BlockReader(const FileDescriptor& file, const std::string& path, const std::function<void()>& after_block)
      : file_(file), path_(path), after_block_(after_block) {}

  /// Reads the next block, of up to `most` bytes, into `into`; 0 at the end.
  size_t next(uint8_t* into, size_t most) {
    size_t got = 0;
    const Status read = read_block_at(file_, at_, into, std::min(most, kReadBlock), got);
    if (!read.ok()) throw IoError(io_message("Cannot read dictionary", path_, read.error_number()));
    at_ += got;
    if (got != 0 && after_block_) after_block_();
    return got;
  }

 private:
  const FileDescriptor& file_;
  const std::string& path_;
  const std::function<void()>& after_block_;
  uint64_t at_ = 0;
};

// The whole file. One byte more room than its size tells, so that the
// end shows at once, and room grows only once that byte is read too: a
// file read whole is never copied into room of twice its size just to
// find its end. A file may grow while it is read.
ByteBuffer read_whole(BlockReader& reader, uint64_t size) {
  ByteBuffer bytes;
  bytes.reserve(static_cast<size_t>(size) + 1);
  for (;;) {
    if (bytes.capacity() == bytes.size()) bytes.reserve(2 * bytes.capacity() + kReadBlock);
    const size_t at = bytes.size();
    bytes.resize(bytes.capacity());
    const size_t got = reader.next(reinterpret_cast<uint8_t*>(bytes.data()) + at, bytes.size() - at);
    bytes.resize(at + got);
    if (got == 0) return bytes;
  }
}

// A file by blocks, its lines listed as they come; memory holds one block
// and the list.
void read_by_blocks(BlockReader& reader, uint64_t file_size, DictionaryList& list,
                    const std::function<void()>& after_line, const DictionaryOptions& options) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadBlock]);
  LineSplitter lines(list, after_line, options.skip_utf8_bom);
  for (uint64_t read_so_far = 0;;) {
    const size_t got = reader.next(buffer.get(), kReadBlock);
    if (got == 0) return lines.finish();
    const size_t listed_before = list.size();
    const bool more = lines.feed(buffer.get(), got);
    if (!more) return;
    if (read_so_far == 0) reserve_for_rest(list, listed_before, got, file_size);
    read_so_far += got;
  }
}

// Whether a file read whole may hold so many lines that listing them on a
// thread of their own pays: as many as the run matcher takes, which can
// start on the text while they are listed. Counted a piece at a time, up
// to the number that tells.
bool worth_listing_apart(const ByteBuffer& bytes) {
  constexpr size_t kPiece = 64 * 1024;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t line_ends = 0;
  for (size_t at = 0; at < bytes.size() && line_ends + 1 < kRunMatcherLines; at += kPiece) {
    line_ends += count_byte(data + at, std::min(kPiece, bytes.size() - at), '\n');
  }
  return line_ends + 1 >= kRunMatcherLines;
}

}  // namespace

// How a file is read and listed, chosen here alone:
// - up to options.whole_up_to bytes (64 MiB), read whole, which the
//   listing needs, and its lines moved down within its own room;
// - with very many lines, into an empty list, listed on a thread of their
//   own while the text is counted: on the row "1,000,000 random lines,
//   64 MB of the corpus" of bench/engine.sh the run took 144-157 ms with
//   that thread and 210-230 ms without;
// - larger files by blocks, so that memory stays flat.
DictionaryStatus Lecture_du_dictionnaire(const std::string& path, DictionaryList& list_dico,
                                         const std::function<void()>& after_line, const DictionaryOptions& options,
                                         std::unique_ptr<DictionaryListing>* listing) {
  if (!file_exists(path)) return DictionaryStatus::missing;
  FileDescriptor file;
  uint64_t size = 0;
  open_dictionary(path, file, size);
  BlockReader reader(file, path, options.after_block);
  if (size > options.whole_up_to) {
    read_by_blocks(reader, size, list_dico, after_line, options);
    return DictionaryStatus::loaded;
  }
  ByteBuffer bytes = read_whole(reader, size);
  if (listing != nullptr && list_dico.empty() && worth_listing_apart(bytes)) {
    *listing = std::make_unique<DictionaryListing>(list_dico, std::move(bytes), options);
  } else {
    list_whole_file(std::move(bytes), list_dico, after_line, options);
  }
  return DictionaryStatus::loaded;
}

}  // namespace kestrino
