#include "engine/count/entry_read.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kestrino {

Status EntryReader::read(const FileDescriptor& file, uint8_t* buffer, size_t size, size_t& got) const {
  return read_block(file, buffer, size, got);
}

Status read_entry_block(const EntryReader& reader, OpenedEntry& entry, uint8_t* buffer, size_t size, size_t& got) {
  if (entry.ahead) {
    ReadAheadBytes& ahead = *entry.ahead;
    if (ahead.taken < ahead.size) {
      got = std::min(size, ahead.size - ahead.taken);
      std::memcpy(buffer, ahead.bytes.get() + ahead.taken, got);
      ahead.taken += got;
      return {};
    }
    if (!ahead.failure.ok()) return ahead.failure;
    if (ahead.at_end) {
      got = 0;
      return {};
    }
    entry.ahead.reset();  // all handed over: the file's position is right after
  }
  return reader.read(entry.file, buffer, size, got);
}

void read_ahead(OpenedEntry& entry, size_t most, const EntryReader& reader, bool keep_open) {
  if (!entry.file.is_open() || most == 0) return;
  auto ahead = std::make_unique<ReadAheadBytes>();
  // A size of 0 is what the system gives a FIFO, a terminal or a file of
  // /proc as much as an empty file: it says nothing of the bytes to come.
  // Such an entry is read ahead once, as far as one read gives, as the
  // count itself would take its first block; a read that waits for a
  // writer then waits for what is there, no more.
  const bool size_known = entry.size > 0;
  // One byte past the size lets the read that finds the end fit too;
  // a file that grew meanwhile reads on after the bytes kept.
  const size_t room = size_known ? static_cast<size_t>(std::min<uint64_t>(entry.size + 1, most)) : most;
  ahead->bytes.reset(new uint8_t[room]);
  while (ahead->size < room) {
    size_t got = 0;
    ahead->failure = reader.read(entry.file, ahead->bytes.get() + ahead->size, room - ahead->size, got);
    if (!ahead->failure.ok()) break;
    if (got == 0) {
      ahead->at_end = true;
      break;
    }
    if (!size_known) {
      ahead->size = got;
      break;
    }
    const bool short_read = got < room - ahead->size;
    ahead->size += got;
    // A regular file read short right at the size it had when opened is at
    // its end: the read that would give 0 is saved, a tenth of the cost of
    // a small file.
    if (short_read && ahead->size == entry.size) {
      ahead->at_end = true;
      break;
    }
  }
  // Nothing more is read from it: it is closed here rather than on the
  // thread that takes the entry, where closing is a good part of the cost
  // of a small file.
  if (!keep_open && (ahead->at_end || !ahead->failure.ok())) entry.file = FileDescriptor();
  if (!size_known && ahead->size < room) {  // what it holds ahead is what it read
    std::unique_ptr<uint8_t[]> fit(new uint8_t[std::max<size_t>(ahead->size, 1)]);
    std::memcpy(fit.get(), ahead->bytes.get(), ahead->size);
    ahead->bytes = std::move(fit);
  }
  entry.ahead = std::move(ahead);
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
