#include "engine/count/entry_read.h"

namespace kestrino {

Status EntryReader::read(const FileDescriptor& file, uint8_t* buffer, size_t size, size_t& got) const {
  return read_block(file, buffer, size, got);
}

Status EntryReader::read_at(const FileDescriptor& file, uint64_t offset, uint8_t* buffer, size_t size,
                            size_t& got) const {
  return read_block_at(file, offset, buffer, size, got);
}

const EntryReader& system_entry_reader() {
  static const EntryReader reader;
  return reader;
}

}  // namespace kestrino
