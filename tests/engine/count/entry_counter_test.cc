
/*
 * Tests Count_ce_fichier, which counts one entry's bytes, words, CR and LF into RunCounters, can
 * list its words in a Tlist_Mot, calls back as blocks are read, and returns an EntryOutcome saying
 * whether the entry was readable. Each test writes files into its own TempDir through the
 * fixture's write helper and then checks the counters and the outcome. The cases cover words
 * crossing kReadBlock boundaries, a last word with no separator after it, empty files, symlinks,
 * kinds that are not regular files, and missing read permission.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "count_file.h"
#include "engine/count/entry_open.h"
#include "temp_dir.h"
#include "unprivileged.h"

namespace kestrino {
namespace {

namespace fs = std::filesystem;

class EntryCounterTest : public ::testing::Test {
 protected:
  // The stream truncates, so writing an existing name replaces its bytes; the full path is
  // returned for Count_ce_fichier.
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  TempDir temp_;
  // Initialised from temp_, so temp_ must stay declared above it to be constructed first.
  fs::path dir_ = temp_.path();
};

TEST_F(EntryCounterTest, WordsCrossReadBlocksAndTheLastEndsTheEntry) {
  // A word straddles the first read boundary; the entry ends inside a word.
  std::string bytes(kReadBlock - 3, ' ');
  // The kReadBlock - 3 spaces leave only "str" in the first block; "last" has nothing after it, so
  // only the end of the file ends it.
  bytes += "straddle rest\r\nlast";
  const std::string path = write("f.txt", bytes);
  RunCounters counters;
  Tlist_Mot words;
  int blocks = 0;
  const EntryOutcome out = Count_ce_fichier(path, counters, &words, nullptr, [&](uint64_t) { ++blocks; });
  EXPECT_TRUE(out.readable);
  EXPECT_EQ(counters.num_car, static_cast<int64_t>(bytes.size()));
  // The single "\r\n" separates rest from last and adds one to each of num_CR and num_LF.
  EXPECT_EQ(counters.nb_mot, 3);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words.word(0), "straddle");
  EXPECT_EQ(words.word(1), "rest");
  EXPECT_EQ(words.word(2), "last");
  EXPECT_EQ(counters.num_CR, 1);
  EXPECT_EQ(counters.num_LF, 1);
  EXPECT_GE(blocks, 2);  // told at least once per block read
  EXPECT_EQ(counters.file_count, 0);
}

TEST_F(EntryCounterTest, TheLastWordCountsWithOrWithoutASeparatorAfterIt) {
  const struct {
    std::string bytes;
    int64_t words;
    std::string last;
  } cases[] = {
      {"hello world", 2, "world"},
      {"hello world\n", 2, "world"},
      {"hello world.", 2, "world."},  // the full stop belongs to the word
      {"x", 1, "x"},
      {std::string(kReadBlock, 'w'), 1, std::string(kReadBlock, 'w')},  // ends a full block
      {std::string(kReadBlock - 2, ' ') + "across", 1, "across"},             // crosses a block
      {" \n", 0, ""},
  };
  for (const auto& c : cases) {
    RunCounters counters;
    Tlist_Mot words;
    // Every case reuses the name "w"; the write truncates, so no bytes from an earlier case
    // remain.
    ASSERT_TRUE(Count_ce_fichier(write("w", c.bytes), counters, &words, nullptr, nullptr).readable);
    EXPECT_EQ(counters.nb_mot, c.words) << c.bytes.substr(0, 20);
    // " \n" lists no words, and size() - 1 on an empty list would wrap around.
    if (c.words > 0) {
      EXPECT_EQ(words.word(words.size() - 1), c.last);
    }
  }
}

TEST_F(EntryCounterTest, EmptyFileCountsNothing) {
  RunCounters counters;
  Tlist_Mot words;
  EXPECT_TRUE(Count_ce_fichier(write("e", ""), counters, &words, nullptr, nullptr).readable);
  EXPECT_EQ(counters.num_car, 0);
  EXPECT_TRUE(words.empty());
}

TEST_F(EntryCounterTest, SymlinkToRegularFileIsFollowed) {
  const std::string target = write("t.txt", "ab cd ");
  fs::create_symlink(target, dir_ / "link");
  RunCounters counters;
  EXPECT_TRUE(Count_ce_fichier((dir_ / "link").string(), counters, nullptr, nullptr, nullptr).readable);
  EXPECT_EQ(counters.num_car, 6);
}

TEST_F(EntryCounterTest, UnreadableKindsAreReportedAndNotRead) {
  fs::create_directory(dir_ / "sub");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);  // opening it would block
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (dir_ / "sock").string();
  // sun_path has a fixed size; a deep temp path may not fit, and then the socket case is skipped.
  const bool have_socket = sock_path.size() < sizeof(addr.sun_path);
  if (have_socket) {
    // Copying at most size - 1 bytes keeps the zeroed last byte of addr as the terminator.
    sock_path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  }
  // "." and ".." are directories and "missing" is never created; each must be refused without
  // counting a byte.
  for (const char* name : {"sub", "fifo", "dangling", "missing", ".", "..", "sock"}) {
    if (std::string(name) == "sock" && !have_socket) continue;
    RunCounters counters;
    const EntryOutcome out =
        Count_ce_fichier((dir_ / name).string(), counters, nullptr, nullptr, nullptr);
    EXPECT_FALSE(out.readable) << name;
    EXPECT_FALSE(out.reason.empty()) << name;
    EXPECT_EQ(counters.num_car, 0) << name;
  }
  ::close(sock);
  RunCounters counters;
  // /dev/null is a device rather than a regular file, so it is refused too.
  EXPECT_FALSE(Count_ce_fichier("/dev/null", counters, nullptr, nullptr, nullptr).readable);
}

TEST_F(EntryCounterTest, NoReadPermission) {
  const std::string path = write("locked", "secret words ");
  fs::permissions(path, fs::perms::none);
  // The file has no permissions, but others_exec on the folder still lets the unprivileged user
  // reach it, so the open fails on the file itself.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_exec);
  // Root reads every file: the count runs as an ordinary user.
  const int outcome = run_unprivileged([&] {
    RunCounters counters;
    const EntryOutcome out = Count_ce_fichier(path, counters, nullptr, nullptr, nullptr);
    // Each failed check sets its own bit; for example, reading anyway and counting bytes gives 1 |
    // 2 = 3.
    return (out.readable ? 1 : 0) | (counters.num_car != 0 ? 2 : 0) |
           (out.reason != std::strerror(EACCES) ? 4 : 0);
  });
  EXPECT_EQ(outcome, 0) << "1: read anyway, 2: bytes counted, 4: another reason";
}

}  // namespace
}  // namespace kestrino
