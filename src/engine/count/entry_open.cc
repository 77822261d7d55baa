#include "engine/count/entry_open.h"

#include <fcntl.h>

#include "platform/read_only_file.h"

namespace kestrino {

OpenedEntry open_entry(int folder_fd, const std::string& name) {
  OpenedEntry opened;
  if (const Status status = open_regular_file(folder_fd, name, opened.file, opened.size); !status.ok()) {
    opened.outcome = EntryOutcome{false, status.message()};
    return opened;
  }
  ::posix_fadvise(opened.file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return opened;
}

}  // namespace kestrino
