#pragma once
// The counters read entries' bytes through these, so that a test can make a
// read fail in the middle of an entry, as a disk or a network share can.

#include <cstddef>
#include <cstdint>

#include "engine/base/text_constants.h"
#include "platform/read_only_file.h"
#include "platform/status.h"

namespace kestrino {

/// read_block() of the platform, after the read hook.
Status read_entry_block(const FileDescriptor& file, uint8_t* buffer, size_t size, size_t& got);
/// read_block_at() of the platform, after the read hook.
Status read_entry_block_at(const FileDescriptor& file, uint64_t offset, uint8_t* buffer, size_t size,
                           size_t& got);

/// Called before every read of an entry with its descriptor, on any thread:
/// a non-zero errno value makes that read fail with it. Null (the default):
/// every read goes ahead.
using EntryReadHook = int (*)(int fd);
/// Installs `hook` for every later read; for tests.
void set_entry_read_hook(EntryReadHook hook);

}  // namespace kestrino
