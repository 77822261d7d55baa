#pragma once
// The files a run reads, known by device and inode, so that an output that
// leads to one of them, under whatever name, link or hard link, is refused
// before a byte of it is written.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>

#include "platform/read_only_file.h"
#include "platform/status.h"

namespace kestrino {

class RunInputs {
 public:
  enum class Role { dictionary, entry };

  /// The file open on `fd`.
  void add_open(int fd, Role role);
  /// The file `id`, opened before (and maybe closed since).
  void add_opened(const FileId& id, Role role) { add(static_cast<dev_t>(id.dev), static_cast<ino_t>(id.ino), role); }
  /// The file `path` leads to now, links followed; nothing when there is none.
  void add_path(const std::string& path, Role role);

  /// A failure that says which input `output` leads to, when it leads to
  /// one; success when it leads to none or to nothing yet.
  Status check_output(const std::string& output) const;

 private:
  struct Id {
    dev_t dev;
    ino_t ino;
    bool operator==(const Id& other) const { return dev == other.dev && ino == other.ino; }
  };
  struct IdHash {
    size_t operator()(const Id& id) const { return std::hash<ino_t>()(id.ino) * 31 + std::hash<dev_t>()(id.dev); }
  };

  void add(dev_t dev, ino_t ino, Role role);

  std::unordered_map<Id, Role, IdHash> files_;
};

}  // namespace kestrino
