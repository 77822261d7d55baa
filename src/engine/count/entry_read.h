#pragma once
// The counters read entries' bytes through an EntryReader: the system's,
// unless a test passes one of its own to make a read fail in the middle of
// an entry, as a disk or a network share can.

#include <cstddef>
#include <cstdint>

#include "engine/base/text_constants.h"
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

}  // namespace kestrino
