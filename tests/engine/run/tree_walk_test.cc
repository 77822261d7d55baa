// TreeWalk on as many jobs as asked gives the entries, their counts, the
// folders that failed and the words in the order of the walk on one
// thread: one table of trees, each counted on 1, 2, 3, 8 and 16 jobs.
#include "engine/run/tree_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/run/scan_run.h"
#include "temp_dir.h"
#include "word_list_rows.h"

namespace kestrino {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Text of `size` bytes whose words depend on `seed`, so that a word's first
// appearance tells which entry came first.
std::string text_of(int seed, size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += "w" + std::to_string((seed * 7 + i) % 97) + (i % 9 ? " " : "\r\n");
  return text;
}

// What a count of the walk gave, as text: a line per failed folder, then
// per entry, in the order they came, then the word rows.
std::string count_walk(const std::string& top, bool recursive, unsigned jobs) {
  ScanRun run;
  TreeWalk walk(top, "*.txt", recursive, jobs);
  std::string record;
  run.count_entries(
      walk.source(), true, jobs,
      [&](size_t, const CountedEntry& counted) {
        WalkedEntry& walked = walk.front();
        for (const Status& failed : walked.failed_folders) record += "! " + failed.message() + "\n";
        record += walked.below + (counted.outcome.readable ? " ok " : " unreadable ") +
                  std::to_string(counted.counters.num_car) + " " + std::to_string(counted.counters.nb_mot) + "\n";
        walk.pop();
      },
      {});
  for (const Status& failed : walk.failed_at_end()) record += "! " + failed.message() + "\n";
  for (const std::string& row : word_list_rows(run.list_mots())) record += row + ",";
  return record;
}

// The steps of the walk itself, stepped through on this thread.
std::string walk_steps(const std::string& top, bool recursive) {
  std::string steps;
  FolderWalk walk(top, "*.txt", recursive);
  WalkStep step;
  while (walk.next(step)) steps += (step.status.ok() ? step.below : "! " + step.status.message()) + "\n";
  return steps;
}

TEST(TreeWalkTest, EveryJobCountGivesTheWalkOrderOfOneThread) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
  } trees[] = {
      {"empty", [](const fs::path&) {}},
      {"many small files in a few folders",
       [](const fs::path& top) {
         for (int d = 0; d < 5; ++d) {
           fs::create_directory(top / ("d" + std::to_string(d)));
           for (int f = 0; f < 120; ++f) {
             write(top / ("d" + std::to_string(d)) / ("f" + std::to_string(f) + ".txt"),
                   text_of(d * 1000 + f, 50 + (f * 37) % 3000));
           }
         }
       }},
      {"files of every size between the folders",
       [](const fs::path& top) {
         fs::create_directories(top / "a" / "b");
         write(top / "first.txt", text_of(1, 10));
         write(top / "a" / "large.txt", text_of(2, 300'000));  // more than is read ahead
         write(top / "a" / "empty.txt", "");
         write(top / "a" / "b" / "block.txt", text_of(3, 256 * 1024));
         write(top / "Z.txt", text_of(4, 70'000));
       }},
      {"entries that cannot be read, links and a folder nobody may read",
       [](const fs::path& top) {
         fs::create_directories(top / "sub" / "deep");
         fs::create_directory(top / "locked");
         write(top / "locked" / "x.txt", "never read");
         write(top / "a.txt", text_of(5, 100));
         write(top / "sub" / "y.txt", text_of(6, 100));
         ASSERT_EQ(::mkfifo((top / "sub" / "fifo.txt").c_str(), 0644), 0);
         fs::create_symlink("a.txt", top / "link.txt");
         fs::create_symlink("missing", top / "dangling.txt");
         fs::create_symlink("sub", top / "folder-link.txt");
         write(top / "sub" / "deep" / "z.txt", text_of(7, 5000));
         fs::permissions(top / "locked", fs::perms::none);
       }},
  };
  for (const auto& tree : trees) {
    const TempDir temp;
    tree.make(temp.path());
    for (const bool recursive : {true, false}) {
      SCOPED_TRACE(testing::Message() << tree.name << (recursive ? ", -r" : ""));
      const std::string one = count_walk(temp.path(), recursive, 1);
      // The entries in the walk's own order, each once.
      std::string entries;
      for (size_t at = 0; at < one.size();) {
        const size_t end = one.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = one.substr(at, end - at);
        entries += (line[0] == '!' ? line : line.substr(0, line.find(' '))) + "\n";
        at = end + 1;
      }
      EXPECT_EQ(entries, walk_steps(temp.path(), recursive));
      for (const unsigned jobs : {2u, 3u, 8u, 16u}) {
        EXPECT_EQ(count_walk(temp.path(), recursive, jobs), one) << jobs << " jobs";
      }
    }
  }
}

}  // namespace
}  // namespace kestrino
