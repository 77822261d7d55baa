/*
 * Tests that sort mounted file systems into drive kinds and pick the ones offered as drives.
 * drive_kind maps a file-system type name to a DriveKind, is_listed_drive keeps only some kinds,
 * and listed_drives applies both to the rows of a MountTable, keeping one row per mount point in
 * mount-point order. FixedMountTable supplies rows in memory. SystemMountTable parses a
 * kernel-format mount list, either one written to a temporary file or the running system's own.
 */
#include "platform/mounts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fixed_mount_table.h"
#include "platform/io_error.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

// Each case pairs a kernel file-system type name with the kind it should map to. The match is
// exact, so "EXPECT" and the empty name both fall to unknown, as does a type that appears in no
// group, such as squashfs.
TEST(DriveKindTest, FileSystemTypesMapToTheirKind) {
  struct Case {
    const char* fs_type;
    DriveKind kind;
  };
  const Case cases[] = {
      {"vfat", DriveKind::removable},  {"exfat", DriveKind::removable},
      {"ext4", DriveKind::fixed},      {"btrfs", DriveKind::fixed},
      {"xfs", DriveKind::fixed},       {"overlay", DriveKind::fixed},
      {"fuseblk", DriveKind::fixed},   {"nfs4", DriveKind::network},
      {"cifs", DriveKind::network},    {"fuse.sshfs", DriveKind::network},
      {"iso9660", DriveKind::optical}, {"udf", DriveKind::optical},
      {"tmpfs", DriveKind::ram_disk},  {"ramfs", DriveKind::ram_disk},
      {"devtmpfs", DriveKind::ram_disk}, {"proc", DriveKind::pseudo},
      {"sysfs", DriveKind::pseudo},    {"cgroup2", DriveKind::pseudo},
      {"devpts", DriveKind::pseudo},   {"binfmt_misc", DriveKind::pseudo},
      {"squashfs", DriveKind::unknown}, {"", DriveKind::unknown},
      {"EXT4", DriveKind::unknown},  // the kernel's names are lower case
  };
  // Streaming the type name into the failure message tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(drive_kind(c.fs_type), c.kind) << c.fs_type;
}

// Optical, RAM-disk, pseudo and unknown file systems are all expected to stay out of the drive
// list.
TEST(DriveKindTest, OnlyRemovableFixedAndNetworkAreListed) {
  EXPECT_TRUE(is_listed_drive(DriveKind::removable));
  EXPECT_TRUE(is_listed_drive(DriveKind::fixed));
  EXPECT_TRUE(is_listed_drive(DriveKind::network));
  for (auto kind : {DriveKind::unknown, DriveKind::optical, DriveKind::ram_disk, DriveKind::pseudo})
    EXPECT_FALSE(is_listed_drive(kind));
}

// Keeps the order that listed_drives returned, so comparing these lists checks the sort as well as
// the contents.
std::vector<std::string> mount_points(const std::vector<MountedFileSystem>& rows) {
  std::vector<std::string> points;
  for (const auto& row : rows) points.push_back(row.mount_point);
  return points;
}

// The rows arrive unsorted and mixed. Only the ext4, btrfs, vfat and nfs4 rows should survive, and
// they should come back sorted by mount point: "/", "/home", "/mnt/usb", "/net/share".
TEST(ListedDrivesTest, KeepsDrivesOrderedByMountPoint) {
  FixedMountTable table({
      {"/proc", "proc", "proc"},
      {"/mnt/usb", "vfat", "/dev/sdb1"},
      {"/", "ext4", "/dev/sda1"},
      {"/media/cd", "iso9660", "/dev/sr0"},
      {"/run", "tmpfs", "tmpfs"},
      {"/home", "btrfs", "/dev/sda2"},
      {"/net/share", "nfs4", "server:/export"},
      {"/snap/core/1", "squashfs", "/dev/loop0"},
      {"/sys/fs/cgroup", "cgroup2", "cgroup2"},
  });
  EXPECT_EQ(mount_points(listed_drives(table)),
            (std::vector<std::string>{"/", "/home", "/mnt/usb", "/net/share"}));
}

// On /data the later row wins, so /dev/sdc1 is kept. On /scratch the later tmpfs row wins, and
// since it is a RAM disk it drops the point entirely instead of leaving the ext4 disk behind. That
// leaves one drive.
TEST(ListedDrivesTest, TheLastMountOnAPointWins) {
  FixedMountTable table({
      {"/data", "ext4", "/dev/sda3"},
      {"/data", "ext4", "/dev/sdc1"},
      {"/scratch", "ext4", "/dev/sda4"},
      {"/scratch", "tmpfs", "tmpfs"},  // hides the disk below it
  });
  auto drives = listed_drives(table);
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].device, "/dev/sdc1");
}

// Reads a mount list written to a temporary file.
std::vector<MountedFileSystem> read_mount_list(const std::string& text) {
  // mkstemp replaces the XXXXXX in place and creates the file. If it fails, the helper returns no
  // rows, so the caller's size assertion fails instead of the test crashing.
  char path[] = "/tmp/kestrino_mounts_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  std::ofstream(path) << text;
  // The file is removed right after this call returns, so mounted() must read the whole list
  // within the call.
  auto rows = SystemMountTable(path).mounted();
  std::remove(path);
  return rows;
}

// The kernel writes a space in a mount point as the octal escape \040, and the test expects it
// decoded. Each line gives the device, mount point and type, followed by options and two numbers
// that go unchecked.
TEST(SystemMountTableTest, ReadsTheKernelFormatWithEscapes) {
  auto rows = read_mount_list(
      "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "/dev/sdb1 /media/My\\040Stick vfat rw 0 0\n"
      "proc /proc proc rw 0 0\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].mount_point, "/media/My Stick");
  EXPECT_EQ(rows[1].fs_type, "vfat");
  EXPECT_EQ(rows[1].device, "/dev/sdb1");
}

// A file mounted alone (containers bind /etc/hosts) holds no folder to pick.
// Network mount points are never looked at, so one whose server is gone
// cannot hang the menu: a network "file" here is listed as it stands, which
// shows that it was not examined.
TEST(ListedDrivesTest, LocalFileMountsAreLeftOutNetworkOnesNotExamined) {
  // A local ext4 mount on a plain file is dropped and the folder mount is kept. The nfs4 "share"
  // is also a plain file but stays, and the unreachable vfat point stays too. The expected order
  // assumes the temporary folder's path sorts after "/nonexistent", and "folder" sorts before
  // "share".
  const TempDir temp;
  const std::string file_path = temp.write("file", "");
  const std::string share = temp.write("share", "");
  const std::string folder_path = temp.at("folder");
  ASSERT_EQ(::mkdir(folder_path.c_str(), 0700), 0);
  FixedMountTable table({
      {file_path, "ext4", "/dev/sda1"},
      {folder_path, "ext4", "/dev/sda1"},
      {share, "nfs4", "server:/export"},
      {"/nonexistent/stick", "vfat", "/dev/sdb1"},  // unreadable: kept, like a drive without medium
  });
  EXPECT_EQ(mount_points(listed_drives(table)),
            (std::vector<std::string>{"/nonexistent/stick", folder_path, share}));
}

// A list that cannot be opened throws IoError rather than yielding no rows.
TEST(SystemMountTableTest, AMissingListIsAnIoError) {
  EXPECT_THROW(SystemMountTable("/nonexistent/mounts").mounted(), IoError);
}

// With no path given, the running system's list is read, and any Linux host has something mounted
// on "/".
TEST(SystemMountTableTest, TheRunningSystemHasARoot) {
  auto rows = SystemMountTable().mounted();
  bool has_root = false;
  for (const auto& row : rows) has_root = has_root || row.mount_point == "/";
  EXPECT_TRUE(has_root);
}

}  // namespace
}  // namespace kestrino
