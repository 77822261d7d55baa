#include "platform/mounts.h"

#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

#include "platform/io_error.h"

namespace kestrino {

namespace {

struct KindOfType {
  std::string_view fs_type;
  DriveKind kind;
};

// FAT-family file systems are what sticks and cards carry; the rest of the
// disk file systems sit on built-in disks. Overlay is the root of
// containers, so it counts as fixed.
constexpr KindOfType kKinds[] = {
    {"vfat", DriveKind::removable},     {"msdos", DriveKind::removable},
    {"exfat", DriveKind::removable},    {"fat", DriveKind::removable},

    {"ext2", DriveKind::fixed},         {"ext3", DriveKind::fixed},
    {"ext4", DriveKind::fixed},         {"xfs", DriveKind::fixed},
    {"btrfs", DriveKind::fixed},        {"f2fs", DriveKind::fixed},
    {"jfs", DriveKind::fixed},          {"reiserfs", DriveKind::fixed},
    {"zfs", DriveKind::fixed},          {"bcachefs", DriveKind::fixed},
    {"nilfs2", DriveKind::fixed},       {"ntfs", DriveKind::fixed},
    {"ntfs3", DriveKind::fixed},        {"fuseblk", DriveKind::fixed},
    {"hfs", DriveKind::fixed},          {"hfsplus", DriveKind::fixed},
    {"overlay", DriveKind::fixed},

    {"nfs", DriveKind::network},        {"nfs4", DriveKind::network},
    {"cifs", DriveKind::network},       {"smb3", DriveKind::network},
    {"smbfs", DriveKind::network},      {"9p", DriveKind::network},
    {"afs", DriveKind::network},        {"ceph", DriveKind::network},
    {"glusterfs", DriveKind::network},  {"fuse.sshfs", DriveKind::network},
    {"davfs", DriveKind::network},

    {"iso9660", DriveKind::optical},    {"udf", DriveKind::optical},

    {"tmpfs", DriveKind::ram_disk},     {"ramfs", DriveKind::ram_disk},
    {"devtmpfs", DriveKind::ram_disk},

    {"proc", DriveKind::pseudo},        {"sysfs", DriveKind::pseudo},
    {"cgroup", DriveKind::pseudo},      {"cgroup2", DriveKind::pseudo},
    {"devpts", DriveKind::pseudo},      {"mqueue", DriveKind::pseudo},
    {"debugfs", DriveKind::pseudo},     {"tracefs", DriveKind::pseudo},
    {"securityfs", DriveKind::pseudo},  {"pstore", DriveKind::pseudo},
    {"bpf", DriveKind::pseudo},         {"configfs", DriveKind::pseudo},
    {"fusectl", DriveKind::pseudo},     {"hugetlbfs", DriveKind::pseudo},
    {"autofs", DriveKind::pseudo},      {"binfmt_misc", DriveKind::pseudo},
    {"efivarfs", DriveKind::pseudo},    {"nsfs", DriveKind::pseudo},
    {"rpc_pipefs", DriveKind::pseudo},  {"nfsd", DriveKind::pseudo},
    {"selinuxfs", DriveKind::pseudo},
};

// A single file mounted over another (containers do this for /etc/hosts)
// holds no folder to pick. Asked without syncing with a server and without
// triggering an automount; a mount point that cannot be asked stays listed,
// as a drive without a medium does.
bool is_file_mount(const std::string& mount_point) {
  struct statx info;
  if (::statx(AT_FDCWD, mount_point.c_str(), AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, STATX_TYPE, &info) != 0)
    return false;
  return (info.stx_mask & STATX_TYPE) && !S_ISDIR(info.stx_mode);
}

struct MountTableFile {
  FILE* stream;
  ~MountTableFile() { endmntent(stream); }
};

}  // namespace

DriveKind drive_kind(std::string_view fs_type) {
  for (const auto& entry : kKinds) {
    if (entry.fs_type == fs_type) return entry.kind;
  }
  return DriveKind::unknown;
}

bool is_listed_drive(DriveKind kind) {
  return kind == DriveKind::removable || kind == DriveKind::fixed || kind == DriveKind::network;
}

SystemMountTable::SystemMountTable(std::string table_path) : table_path_(std::move(table_path)) {}

// getmntent undoes the octal escapes (\040 for a space) of the kernel's list.
std::vector<MountedFileSystem> SystemMountTable::mounted() const {
  FILE* stream = setmntent(table_path_.c_str(), "r");
  if (!stream) throw IoError(io_message("Cannot read the list of mounted file systems", table_path_, errno));
  MountTableFile closer{stream};
  std::vector<MountedFileSystem> rows;
  mntent entry;
  char buffer[4096];
  while (getmntent_r(stream, &entry, buffer, sizeof buffer)) {
    rows.push_back({entry.mnt_dir, entry.mnt_type, entry.mnt_fsname});
  }
  return rows;
}

std::vector<MountedFileSystem> listed_drives(const MountTable& table) {
  std::map<std::string, MountedFileSystem> by_mount_point;
  for (auto& row : table.mounted()) {
    // A later mount on the same point hides the earlier one, whatever its kind.
    by_mount_point.insert_or_assign(row.mount_point, row);
  }
  std::vector<MountedFileSystem> drives;
  for (auto& [mount_point, row] : by_mount_point) {
    const DriveKind kind = drive_kind(row.fs_type);
    if (!is_listed_drive(kind)) continue;
    if (kind != DriveKind::network && is_file_mount(row.mount_point)) continue;
    drives.push_back(std::move(row));
  }
  return drives;
}

}  // namespace kestrino
