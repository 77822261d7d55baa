#include "engine/count/entry_read.h"

#include <atomic>
#include <cstring>
#include <string>

namespace kestrino {
namespace {

std::atomic<EntryReadHook> read_hook{nullptr};

// A failure as the platform reports it: the system's text for the errno.
Status refused(const FileDescriptor& file) {
  const EntryReadHook hook = read_hook.load(std::memory_order_relaxed);
  const int error = hook ? hook(file.get()) : 0;
  return error == 0 ? Status() : Status::failure(error, std::strerror(error));
}

}  // namespace

Status read_entry_block(const FileDescriptor& file, uint8_t* buffer, size_t size, size_t& got) {
  if (Status status = refused(file); !status.ok()) return status;
  return read_block(file, buffer, size, got);
}

Status read_entry_block_at(const FileDescriptor& file, uint64_t offset, uint8_t* buffer, size_t size,
                           size_t& got) {
  if (Status status = refused(file); !status.ok()) return status;
  return read_block_at(file, offset, buffer, size, got);
}

void set_entry_read_hook(EntryReadHook hook) { read_hook.store(hook); }

}  // namespace kestrino
