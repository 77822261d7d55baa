#pragma once
// The counters read entries' bytes through these, so that a test can make a
// read fail in the middle of an entry, as a disk or a network share can.

#include <cstddef>
#include <cstdint>

#include "engine/count/entry_open.h"
#include "platform/read_only_file.h"
#include "platform/status.h"

namespace kestrino {

/// The size of the blocks that entries are read and counted in: by one
/// thread, by the pipeline and by the parts of a large entry alike.
inline constexpr size_t kReadBlockSize = 256 * 1024;

/// read_block() of the platform, after the read hook.
Status read_entry_block(const FileDescriptor& file, uint8_t* buffer, size_t size, size_t& got);
/// The next block of an opened entry: the bytes read ahead first, then the
/// file's own, read on from where those reads left it; a read ahead that
/// ended the file or failed ends it here the same way, in its turn.
Status read_entry_block(OpenedEntry& entry, uint8_t* buffer, size_t size, size_t& got);
/// Reads the first bytes of the open `entry` into entry.ahead, up to
/// `most`, as read_entry_block() would read them; nothing when it is not
/// open.
void read_ahead(OpenedEntry& entry, size_t most);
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
