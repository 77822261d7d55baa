#pragma once
// Stand-in for drive letters: this system's "drives" are its mounted file
// systems. The kind of each follows from its file system type.

#include <string>
#include <string_view>
#include <vector>

namespace kestrino {

struct MountedFileSystem {
  std::string mount_point;  ///< as the kernel lists it, "/" for the root
  std::string fs_type;      ///< "ext4", "nfs4", "tmpfs"...
  std::string device;       ///< "/dev/sda1", "server:/export"...
};

/// What a file system type says of the medium behind it. Only removable,
/// fixed and network file systems are offered as drives.
enum class DriveKind { unknown, removable, fixed, network, optical, ram_disk, pseudo };

/// The kind of a file system type; types not in the table are unknown.
DriveKind drive_kind(std::string_view fs_type);

/// True for the kinds the drive menu lists: removable, fixed, network.
bool is_listed_drive(DriveKind kind);

/// The file systems mounted now, in the order the system lists them.
class MountTable {
 public:
  virtual ~MountTable() = default;
  /// Throws IoError when the list cannot be read.
  virtual std::vector<MountedFileSystem> mounted() const = 0;
};

/// The kernel's own list (/proc/self/mounts by default).
class SystemMountTable : public MountTable {
 public:
  explicit SystemMountTable(std::string table_path = "/proc/self/mounts");
  std::vector<MountedFileSystem> mounted() const override;

 private:
  std::string table_path_;
};

/// The drives to offer: the listed kinds only, one per mount point (the last
/// mount on a point hides the earlier ones), ordered by mount point. Mount
/// points are looked at only after that choice, and network ones never: a
/// server that is gone must not hold up the caller. A local mount point that
/// is a file, not a folder, is left out.
std::vector<MountedFileSystem> listed_drives(const MountTable& table);

}  // namespace kestrino
