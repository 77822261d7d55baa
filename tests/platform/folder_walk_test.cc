// FolderWalk on its own: the steps of a tree walk, the same whether the
// listing tells each entry's kind or leaves it to be looked up, and a walk
// that runs out of file descriptors part of the way down.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/directory_search.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

namespace fs = std::filesystem;

// A step as text: "below" for an entry, "!path errno" for a failure.
std::vector<std::string> walk(const std::string& folder, const std::string& mask, bool recursive) {
  std::vector<std::string> steps;
  FolderWalk w(folder, mask, recursive);
  WalkStep step;
  while (w.next(step)) {
    if (step.status.ok()) {
      EXPECT_EQ(step.path, folder + "/" + step.below);
      EXPECT_NE(step.folder, nullptr);
      steps.push_back(step.below);
    } else {
      EXPECT_EQ(step.folder, nullptr);
      steps.push_back("!" + step.path.substr(folder.size()) + " " + std::to_string(step.status.error_number()));
    }
  }
  return steps;
}

class UnknownEntryKinds {
 public:
  UnknownEntryKinds() { set_entry_kinds_unknown_for_testing(true); }
  ~UnknownEntryKinds() { set_entry_kinds_unknown_for_testing(false); }
};

class FolderWalkTest : public ::testing::Test {
 protected:
  // Files, sub-folders (one whose name matches the mask), a link to a
  // folder, to a file, a dangling link, a link loop and a FIFO.
  void SetUp() override {
    for (const char* folder : {"/b.txt", "/sub", "/sub/deep", "/Sub2"}) fs::create_directory(root_ + folder);
    for (const char* file : {"/a.txt", "/Z.txt", "/notes.md", "/b.txt/in.txt", "/sub/y.TXT", "/sub/deep/z.txt",
                             "/Sub2/w.txt"}) {
      std::ofstream(root_ + file) << "x";
    }
    fs::create_symlink("sub", root_ + "/dirlink.txt");
    fs::create_symlink("a.txt", root_ + "/filelink.txt");
    fs::create_symlink("missing", root_ + "/dangling.txt");
    fs::create_symlink("loop.txt", root_ + "/loop.txt");
    ASSERT_EQ(::mkfifo((root_ + "/sub/fifo.txt").c_str(), 0644), 0);
  }

  TempDir temp_;
  std::string root_ = temp_.path();
};

TEST_F(FolderWalkTest, EntriesFirstThenSubFoldersDepthFirst) {
  const std::vector<std::string> expected = {
      "a.txt",   "dangling.txt",     "filelink.txt", "loop.txt",     "Z.txt",  "b.txt/in.txt",
      "sub/fifo.txt", "sub/y.TXT", "sub/deep/z.txt", "Sub2/w.txt",
  };
  EXPECT_EQ(walk(root_, "*.txt", true), expected);
  // Flat: every kind of entry of the one folder, sub-folders and links too.
  EXPECT_EQ(walk(root_, "*.txt", false),
            (std::vector<std::string>{"a.txt", "b.txt", "dangling.txt", "dirlink.txt", "filelink.txt", "loop.txt",
                                      "Z.txt"}));
}

// Some file systems leave the kind out of the listing: the walk looks each
// name up and must come to the same steps.
TEST_F(FolderWalkTest, UnknownEntryKindsAreLookedUp) {
  for (const bool recursive : {true, false}) {
    for (const char* mask : {"*.txt", "*", "*.md"}) {
      const std::vector<std::string> told = walk(root_, mask, recursive);
      UnknownEntryKinds unknown;
      EXPECT_EQ(walk(root_, mask, recursive), told) << mask << (recursive ? " -r" : "");
    }
  }
}

// Out of descriptors part of the way down: the folder that cannot be opened
// is a failed step that says why, and the walk goes on with the next one.
TEST_F(FolderWalkTest, RunningOutOfFileDescriptorsFailsThatFolderOnly) {
  TempDir deep_temp;
  const std::string top = deep_temp.path();
  std::string folder = top + "/deep";
  for (int depth = 0; depth < 12; ++depth, folder += "/d") {
    fs::create_directories(folder);
    std::ofstream(folder + "/x.txt") << "x";
  }
  fs::create_directory(top + "/z");
  std::ofstream(top + "/z/x.txt") << "x";
  const std::vector<std::string> whole = walk(top, "*.txt", true);
  ASSERT_EQ(whole.size(), 13u);

  // The lowest free descriptor, and a limit a few above it: the walk holds
  // one per folder on the way down, and one more while it lists a folder.
  const int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const rlimit low{static_cast<rlim_t>(lowest_free + 5), saved.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const std::vector<std::string> steps = walk(top, "*.txt", true);
  ::setrlimit(RLIMIT_NOFILE, &saved);

  std::vector<std::string> failures, entries;
  for (const std::string& s : steps) (s[0] == '!' ? failures : entries).push_back(s);
  ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(steps);
  EXPECT_TRUE(failures[0].find(" " + std::to_string(EMFILE)) != std::string::npos) << failures[0];
  EXPECT_EQ(failures[0].rfind("!/deep/d", 0), 0u) << failures[0];
  // What lies above the failed folder is walked, and so is the folder after it.
  ASSERT_GE(entries.size(), 2u);
  EXPECT_LT(entries.size(), whole.size());
  EXPECT_EQ(entries.back(), "z/x.txt");
  entries.pop_back();
  EXPECT_EQ(entries, std::vector<std::string>(whole.begin(), whole.begin() + entries.size()));
}

}  // namespace
}  // namespace kestrino
