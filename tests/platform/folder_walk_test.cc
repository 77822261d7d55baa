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

// Out of descriptors part of the way down: the walk gives up the folders
// above and opens them again on its way back, so nothing is lost, down to
// a limit that leaves room for no more than a folder and its listing.
TEST_F(FolderWalkTest, RunningOutOfFileDescriptorsLosesNothing) {
  TempDir deep_temp;
  const std::string top = deep_temp.path();
  std::string folder = top + "/deep";
  for (int depth = 0; depth < 12; ++depth, folder += "/d") {
    fs::create_directories(folder);
    std::ofstream(folder + "/x.txt") << "x";
    fs::create_directory(folder + "/e");  // walked after "d": reached again through its parent
    std::ofstream(folder + "/e/y.txt") << "y";
  }
  fs::create_directory(top + "/z");
  std::ofstream(top + "/z/x.txt") << "x";
  const std::vector<std::string> whole = walk(top, "*.txt", true);
  ASSERT_EQ(whole.size(), 25u);

  // The lowest free descriptor, and limits a few above it: the walk would
  // hold one per folder on the way down, and one more while it lists one.
  const int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const int room : {3, 5, 11}) {
    const rlimit low{static_cast<rlim_t>(lowest_free + room), saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::vector<std::string> steps = walk(top, "*.txt", true);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(steps, whole) << room;
  }
}

// Folders moved while the walk had given up the one above: ".." of the
// moved one no longer leads back, but the names do; a folder put in place
// of the one given up is not walked as if it were that one.
TEST_F(FolderWalkTest, AFolderGivenUpIsFoundAgainByItsNamesOrNotAtAll) {
  const struct {
    const char* name;
    bool replace_c;
    std::vector<std::string> after_f;
  } cases[] = {
      {"d moved away", false, {"a/b/c/x/g.txt", "z/h.txt"}},
      {"d moved away and c replaced", true, {"!/a/b/c", "z/h.txt"}},
  };
  for (const auto& c : cases) {
    TempDir deep_temp;
    const std::string top = deep_temp.path();
    fs::create_directories(top + "/a/b/c/d/e");
    fs::create_directories(top + "/a/b/c/x");
    fs::create_directories(top + "/z");
    std::ofstream(top + "/a/b/c/d/e/f.txt") << "f";
    std::ofstream(top + "/a/b/c/x/g.txt") << "g";
    std::ofstream(top + "/z/h.txt") << "h";
    // Walked once with room to spare. This also lets the sanitizers see the
    // walk's types first where they may: they check a type through a pipe
    // the first time they meet it, which a walk out of descriptors denies.
    ASSERT_EQ(walk(top, "*.txt", true), (std::vector<std::string>{"a/b/c/d/e/f.txt", "a/b/c/x/g.txt", "z/h.txt"}));
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const rlimit low{static_cast<rlim_t>(lowest_free + 3), saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<std::string> steps;
    {
      FolderWalk w(top, "*.txt", true);
      WalkStep step;
      while (w.next(step)) {
        steps.push_back(step.status.ok() ? step.below : "!" + step.path.substr(top.size()));
        if (step.below != "a/b/c/d/e/f.txt") continue;
        fs::rename(top + "/a/b/c/d", top + "/d-moved");
        if (!c.replace_c) continue;
        fs::rename(top + "/a/b/c", top + "/c-old");
        fs::create_directories(top + "/a/b/c/x");
        std::ofstream(top + "/a/b/c/x/g.txt") << "g";
      }
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    std::vector<std::string> expected{"a/b/c/d/e/f.txt"};
    expected.insert(expected.end(), c.after_f.begin(), c.after_f.end());
    EXPECT_EQ(steps, expected) << c.name;
  }
}

}  // namespace
}  // namespace kestrino
