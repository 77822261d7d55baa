#pragma once
// The counters read entries' bytes through an EntryReader: the system's,
// unless a test passes one of its own to make a read fail in the middle of
// an entry, as a disk or a network share can.

#include <cstddef>
#include <cstdint>

#include "engine/base/text_constants.h"
#include "engine/count/entry_open.h"
#include "platform/read_only_file.h"
#include "platform/status.h"

namespace kestrino {

/// Reads the bytes of open entries; called on any thread, so an override
/// keeps what it shares between calls in atomics.
class EntryReader {
 public:
  virtual ~EntryReader() = default;
  /// read_block() of the platform.
  virtual Status read(const FileDescriptor& file, uint8_t* buffer, size_t size, size_t& got) const;
  /// read_block_at() of the platform.
  virtual Status read_at(const FileDescriptor& file, uint64_t offset, uint8_t* buffer, size_t size,
                         size_t& got) const;
};

/// The system's reads, which every counter uses unless given another.
const EntryReader& system_entry_reader();

/// The next block of an opened entry, through `reader`: the bytes read
/// ahead first, then the file's own, read on from where those reads left
/// it; a read ahead that ended the file or failed ends it here the same
/// way, in its turn.
Status read_entry_block(const EntryReader& reader, OpenedEntry& entry, uint8_t* buffer, size_t size, size_t& got);
/// Reads the first bytes of the open `entry` through `reader` into
/// entry.ahead, up to `most`, as read_entry_block() would read them;
/// nothing when it is not open. A file read to its end, or whose read
/// failed, is closed then, unless `keep_open`: a count that may read the
/// entry again from its start (the automatic text mode) needs it open.
void read_ahead(OpenedEntry& entry, size_t most, const EntryReader& reader, bool keep_open);

}  // namespace kestrino
