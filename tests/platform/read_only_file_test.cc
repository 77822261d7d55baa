#include "platform/read_only_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace kestrino {
namespace {

// Names are opened relative to a folder held open, as a run does.
TEST(ReadOnlyFileTest, OnlyRegularFilesOpenAndOthersSayWhy) {
  TempDir dir;
  dir.write("plain.txt", "abc");
  std::filesystem::create_directory(dir.at("sub"));
  ASSERT_EQ(::mkfifo(dir.at("fifo").c_str(), 0600), 0);  // opening it would block
  std::filesystem::create_symlink("plain.txt", dir.at("link"));
  std::filesystem::create_symlink("sub", dir.at("link-to-sub"));
  const FileDescriptor folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.is_open());

  const struct {
    const char* name;
    int error_number;  // -1: opens
    const char* reason;
  } cases[] = {
      {"plain.txt", -1, ""},
      {"link", -1, ""},
      {"sub", EISDIR, "Is a directory"},
      {"link-to-sub", EISDIR, "Is a directory"},
      {"fifo", 0, "not a regular file"},
      {"missing", ENOENT, "No such file or directory"},
  };
  // Listed as a regular file by a folder's listing that is now out of
  // date: opened without a look first, yet every other kind is refused
  // alike, and the FIFO's open does not wait for a writer.
  for (const bool listed_regular : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (listed_regular ? ", listed regular" : ""));
      FileDescriptor file;
      uint64_t size = 0;
      FileId id;
      const Status status = open_regular_file(folder.get(), c.name, file, size, id, listed_regular);
      EXPECT_EQ(status.ok(), c.error_number < 0);
      EXPECT_EQ(file.is_open(), c.error_number < 0);
      if (c.error_number < 0) continue;
      EXPECT_EQ(status.error_number(), c.error_number);
      EXPECT_EQ(status.message(), c.reason);
    }
  }
}

TEST(ReadOnlyFileTest, ReadsBlocksToTheEnd) {
  TempDir dir;
  dir.write("data", "0123456789");
  FileDescriptor file;
  ASSERT_TRUE(open_regular_file(AT_FDCWD, dir.at("data"), file).ok());
  std::string read;
  uint8_t block[4];
  for (;;) {
    size_t got = 0;
    ASSERT_TRUE(read_block(file, block, sizeof block, got).ok());
    if (got == 0) break;
    read.append(reinterpret_cast<const char*>(block), got);
  }
  EXPECT_EQ(read, "0123456789");

  FileDescriptor folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  size_t got = 0;
  const Status status = read_block(folder, block, sizeof block, got);
  EXPECT_EQ(status.error_number(), EISDIR);
}

TEST(ReadOnlyFileTest, ReadsFromAnOffsetAndTellsTheSize) {
  TempDir dir;
  dir.write("data", "0123456789");
  FileDescriptor file;
  uint64_t size = 0;
  ASSERT_TRUE(open_regular_file(AT_FDCWD, dir.at("data"), file, size).ok());
  EXPECT_EQ(size, 10u);
  uint64_t now = 0;
  ASSERT_TRUE(file_size(file, now).ok());
  EXPECT_EQ(now, 10u);
  struct Case {
    uint64_t offset;
    size_t wanted;
    std::string read;
  };
  for (const Case& c : {Case{0, 4, "0123"}, Case{7, 4, "789"}, Case{3, 2, "34"}, Case{10, 4, ""}, Case{99, 4, ""}}) {
    uint8_t block[4];
    size_t got = 99;
    ASSERT_TRUE(read_block_at(file, c.offset, block, c.wanted, got).ok());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), got), c.read) << "from " << c.offset;
  }
  // Reading from an offset leaves the file's own position alone.
  uint8_t block[4];
  size_t got = 0;
  ASSERT_TRUE(read_block(file, block, sizeof block, got).ok());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), got), "0123");
}

}  // namespace
}  // namespace kestrino
