/*
 * Tests the mask history kept in an INI-style file under a [kestrino] section. As the cases show,
 * Remember_mask writes nothing when the mask already matches one of keys 1..count; otherwise it
 * raises the number key by one and appends a key of that new count. Load_mask_history lists the
 * non-empty values of keys 1..count in key order. Every test works on one file path given by the
 * fixture, except the one that runs several processes and the one that uses the default place
 * under $XDG_CONFIG_HOME.
 */
#include "settings/mask_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scratch_file.h"

namespace kestrino {
namespace {

using Masks = std::vector<std::string>;

// Every test in this fixture works on a file named dalbret3.ini inside a fresh throw-away folder,
// reached through path_.
class MaskHistoryTest : public ScratchFileTest {
 protected:
  MaskHistoryTest() : ScratchFileTest("dalbret3.ini") {}
};

// Each case: the file before (absent when null), the masks remembered in
// turn, the file after (empty: unchanged), and what the next start lists.
TEST_F(MaskHistoryTest, RememberAndLoad) {
  // The gap case shows how the next key is chosen: number=3 with only key 1 present gives the new
  // mask key 3+1=4, and keys 2 and 3 stay missing.
  const struct {
    const char* name;
    const char* before;
    Masks remembered;
    std::string after;
    Masks listed;
  } cases[] = {
      {"first start without a file", nullptr, {}, "", {}},
      {"first mask creates the file", nullptr, {"*.pas"}, "[kestrino]\nnumber=1\n1=*.pas\n", {"*.pas"}},
      {"same mask again writes nothing", "[kestrino]\nnumber=1\n1=*.pas\n", {"*.pas"},
       "[kestrino]\nnumber=1\n1=*.pas\n", {"*.pas"}},
      {"capitals are another mask", "[kestrino]\nnumber=1\n1=*.pas\n", {"*.PAS"},
       "[kestrino]\nnumber=2\n1=*.pas\n2=*.PAS\n", {"*.pas", "*.PAS"}},
      {"count above the keys present: gap skipped, never filled", "[kestrino]\nnumber=3\n1=*.a\n",
       {"*.b"}, "[kestrino]\nnumber=4\n1=*.a\n4=*.b\n", {"*.a", "*.b"}},
      {"empty value skipped when listing", "[kestrino]\nnumber=2\n1=\n2=*.c\n", {}, "", {"*.c"}},
      {"empty mask stored as an empty value", "[kestrino]\nnumber=1\n1=*.a\n", {""},
       "[kestrino]\nnumber=2\n1=*.a\n2=\n", {"*.a"}},
      {"empty mask found in an empty value", "[kestrino]\nnumber=2\n1=\n2=*.a\n", {""},
       "[kestrino]\nnumber=2\n1=\n2=*.a\n", {"*.a"}},
      {"empty mask found in a missing key", "[kestrino]\nnumber=2\n2=*.a\n", {""},
       "[kestrino]\nnumber=2\n2=*.a\n", {"*.a"}},
      {"equal values listed twice", "[kestrino]\nnumber=2\n1=*.a\n2=*.a\n", {}, "", {"*.a", "*.a"}},
      {"keys above the count ignored", "[kestrino]\nnumber=1\n1=*.a\n2=*.b\n", {"*.b"},
       "[kestrino]\nnumber=2\n1=*.a\n2=*.b\n", {"*.a", "*.b"}},
      {"spaces and quotes found again", nullptr, {" \"*.pas\" ", " \"*.pas\" "},
       "[kestrino]\nnumber=1\n1= \"*.pas\" \n", {" \"*.pas\" "}},
      {"corrupt file keeps its valid keys",
       "garbage\x01\x02\n[kestrino]\nnumber=1\nno equals\n\xff\xfe\n1=*.a\n", {"*.b"},
       "garbage\x01\x02\n[kestrino]\nnumber=2\nno equals\n\xff\xfe\n1=*.a\n2=*.b\n", {"*.a", "*.b"}},
      {"count that is not a number counts 0", "[kestrino]\nnumber=abc\n1=*.a\n", {"*.b"},
       "[kestrino]\nnumber=1\n1=*.b\n", {"*.b"}},
      {"other sections kept byte for byte", "[z]\r\nq = 1 \r\n\r\n[kestrino]\nnumber=1\n1=*.a\n\n[y]\n;c\n",
       {"*.b"}, "[z]\r\nq = 1 \r\n\r\n[kestrino]\nnumber=2\n1=*.a\n2=*.b\n\n[y]\n;c\n", {"*.a", "*.b"}},
      // A pasted line break would add keys of its own: such a mask is not kept.
      {"mask with LF keeps nothing", "[kestrino]\nnumber=1\n1=*.a\n", {"*.b\nnumber=99\n7=*.c"}, "",
       {"*.a"}},
      {"mask with CR keeps nothing", "[kestrino]\nnumber=1\n1=*.a\n", {"*.b\r", "*.d"},
       "[kestrino]\nnumber=2\n1=*.a\n2=*.d\n", {"*.a", "*.d"}},
      {"mask with a line break creates no file", nullptr, {"\n[kestrino]"}, "", {}},
      {"keys below 1 or not plain decimal are no masks",
       "[kestrino]\nnumber=3\n-1=*.x\n0=*.y\n+1=*.z\n01=*.w\n2=*.a\n", {"*.x"},
       "[kestrino]\nnumber=4\n-1=*.x\n0=*.y\n+1=*.z\n01=*.w\n2=*.a\n4=*.x\n", {"*.a", "*.x"}},
      {"section name and key in other case", "[KESTRINO]\nNUMBER=1\n1=*.a\n", {"*.b"},
       "[KESTRINO]\nNUMBER=2\n1=*.a\n2=*.b\n", {"*.a", "*.b"}},
  };
  // Removing the file first keeps one case's writes from reaching the next; a null `before` then
  // leaves no file at all.
  for (const auto& c : cases) {
    std::filesystem::remove(path_);
    if (c.before) put(c.before);
    for (const std::string& mask : c.remembered) Remember_mask(mask, path_);
    // An empty `after` means the file stays as it was.
    const std::string expected = c.after.empty() && c.before ? c.before : c.after;
    EXPECT_EQ(bytes(), expected) << c.name;
    EXPECT_EQ(Load_mask_history(path_), c.listed) << c.name;
  }
}

// The second call finds the 5000-character mask at key 1, so the count stays 1 and nothing is
// added.
TEST_F(MaskHistoryTest, VeryLongMaskStoredOnceAndFoundAgain) {
  const std::string mask = "*." + std::string(5000, 'x');
  Remember_mask(mask, path_);
  Remember_mask(mask, path_);
  EXPECT_EQ(bytes(), "[kestrino]\nnumber=1\n1=" + mask + "\n");
  EXPECT_EQ(Load_mask_history(path_), Masks{mask});
}

// With number=4000000000000, the empty mask matches a missing key such as 2 and writes nothing.
// "*.b" then takes key 4000000000001.
TEST_F(MaskHistoryTest, HugeCountCostsNoScanPerKey) {
  put("[kestrino]\nnumber=4000000000000\n1=*.a\n");
  Remember_mask("", path_);  // a missing key in 1..count reads back empty
  Remember_mask("*.b", path_);
  EXPECT_EQ(bytes(), "[kestrino]\nnumber=4000000000001\n1=*.a\n4000000000001=*.b\n");
}

// A folder stands where the file should be, so no write can succeed; both calls must fail quietly,
// and the load returns an empty list.
TEST_F(MaskHistoryTest, UnwritableHistoryIsSilent) {
  std::filesystem::create_directory(path_);
  EXPECT_NO_THROW(Remember_mask("*.pas", path_));
  EXPECT_TRUE(Load_mask_history(path_).empty());
}

// Each process reads the count, adds one and writes it back: without taking
// turns, two of them take the same number and one mask is lost.
TEST_F(MaskHistoryTest, ProcessesRememberingAtOnceKeepEveryMask) {
  TempDir memory(TempDir::Place::memory);  // many renames, no disk to wait for
  const std::string path = memory.at("dalbret3.ini");
  // 3 processes each add 150 masks whose names hold p and i, so all 450 differ: the size check and
  // sort plus unique catch any mask lost or doubled.
  constexpr int kProcesses = 3;
  constexpr int kMasksEach = 150;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // _exit ends the child without running atexit handlers or flushing the stdio buffers it
      // copied from the parent.
      for (int i = 0; i < kMasksEach; ++i) Remember_mask("*." + std::to_string(p) + "_" + std::to_string(i), path);
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    // A child that crashed or exited with a nonzero code fails the test here.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Masks masks = Load_mask_history(path);
  EXPECT_EQ(masks.size(), size_t{kProcesses * kMasksEach});
  std::sort(masks.begin(), masks.end());
  EXPECT_EQ(std::unique(masks.begin(), masks.end()), masks.end());
}

// The history is read before the window first shows: what stands in its
// place must neither hold the start nor be written over.
TEST_F(MaskHistoryTest, FifoInPlaceOfTheHistoryIsAbsentAndKept) {
  // Opening a FIFO for reading waits for a writer, so the load must come back empty without
  // waiting, and the remember must leave the FIFO in place.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_TRUE(Load_mask_history(path_).empty());
  Remember_mask("*.pas", path_);
  EXPECT_TRUE(std::filesystem::is_fifo(path_));
}

TEST_F(MaskHistoryTest, DefaultFileLivesInTheProgramsConfigFolder) {
  // The overloads without a path resolve to $XDG_CONFIG_HOME/kestrino/dalbret3.ini; the variable
  // stays set after this test.
  setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
  Remember_mask("*.pas");
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/config/kestrino/dalbret3.ini"));
  EXPECT_EQ(Load_mask_history(), Masks{"*.pas"});
}

}  // namespace
}  // namespace kestrino
