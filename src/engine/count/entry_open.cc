#include "engine/count/entry_open.h"

#include <fcntl.h>

#include "platform/read_only_file.h"

namespace kestrino {
namespace {

// Files this small fit in the first read: the tree row's files (1 to 8 KiB).
constexpr uint64_t kSmallEntry = 64 * 1024;

}  // namespace

OpenedEntry open_entry(int folder_fd, const std::string& name) { return open_listed_entry(folder_fd, name, false); }

OpenedEntry open_listed_entry(int folder_fd, const std::string& name, bool listed_regular) {
  OpenedEntry opened;
  if (const Status status =
          open_regular_file(folder_fd, name, opened.file, opened.size, opened.id, listed_regular);
      !status.ok()) {
    opened.outcome = EntryOutcome{false, status.message()};
    return opened;
  }
  // A small file is read in one go: telling the system it is read in
  // order would only cost a call.
  if (opened.size > kSmallEntry) ::posix_fadvise(opened.file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return opened;
}

}  // namespace kestrino
