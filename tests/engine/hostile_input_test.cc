// The engine under input that changes or grows while it works: files that
// grow or shrink during the read, entries that change between the listing
// and their opening, a folder of 100,000 entries and a sparse file of 5 GiB.
// In every case the run goes on and counts what it could read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include <functional>
#include <string>

#include "count_file.h"
#include "engine/count/entry_open.h"
#include "output/row_format.h"
#include "engine/run/scan_run.h"
#include "scan_run_steps.h"
#include "temp_dir.h"
#include "word_list_rows.h"

namespace kestrino {
namespace {

namespace fs = std::filesystem;

class HostileInputTest : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return temp_.at(name); }
  void write(const std::string& name, const std::string& bytes) const { temp_.write(name, bytes); }

  TempDir temp_;
  const std::string dir_ = temp_.path();
};

int64_t count_of(const std::string& bytes, char c) { return std::count(bytes.begin(), bytes.end(), c); }

// The file changes right after the first block is read: the counter reads
// on to the end it finds then, so it counts the first block as it was and
// the rest as the file holds it now, and the entry stays readable.
TEST_F(HostileInputTest, FileGrowingOrShrinkingWhileRead) {
  std::string original;
  while (original.size() < 3 * kReadBlock + 100) original += "some words\n";
  const struct {
    const char* name;
    size_t truncate_to;    // the file's size after the first block (npos: not cut)
    std::string appended;  // added after the first block
  } cases[] = {
      {"grows", std::string::npos, std::string(kReadBlock + 7, '\n')},
      {"shrinks inside the second block", kReadBlock + 5, ""},
      {"shrinks below what was read", 10, ""},
      {"emptied", 0, ""},
      {"emptied then grows again", 0, std::string(3 * kReadBlock, '\r')},
  };
  for (const auto& c : cases) {
    write("f.txt", original);
    bool changed = false;
    const BlockProgress change_once = [&](uint64_t) {
      if (changed) return;
      changed = true;
      if (c.truncate_to != std::string::npos) fs::resize_file(at("f.txt"), c.truncate_to);
      std::ofstream(at("f.txt"), std::ios::binary | std::ios::app) << c.appended;
    };
    std::string now = original.substr(0, std::min(original.size(), c.truncate_to)) + c.appended;
    // What the reads deliver: the first block, then the file from there on.
    const std::string delivered =
        original.substr(0, kReadBlock) + (now.size() > kReadBlock ? now.substr(kReadBlock) : "");

    RunCounters counters;
    const EntryOutcome out = Count_ce_fichier(at("f.txt"), counters, nullptr, nullptr, change_once);
    EXPECT_TRUE(out.readable) << c.name;
    EXPECT_EQ(counters.num_car, static_cast<int64_t>(delivered.size())) << c.name;
    EXPECT_EQ(counters.num_LF, count_of(delivered, '\n')) << c.name;
    EXPECT_EQ(counters.num_CR, count_of(delivered, '\r')) << c.name;
  }
}

// Between the search and the opening an entry goes away or becomes
// something that must not be read: it is reported unreadable, counted in
// file_count, and the entries after it are counted as usual.
TEST_F(HostileInputTest, EntryChangedBetweenListingAndOpening) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"removed", [](const std::string& p) { fs::remove(p); }},
      {"replaced by a folder", [](const std::string& p) { fs::remove(p), fs::create_directory(p); }},
      {"replaced by a FIFO", [](const std::string& p) { fs::remove(p), ::mkfifo(p.c_str(), 0644); }},
      {"replaced by a dangling link", [](const std::string& p) { fs::remove(p), fs::create_symlink("gone", p); }},
  };
  for (const auto& c : cases) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      fs::remove_all(at(name));
      write(name, "one two\n");
    }
    ScanRun run;
    run.search(dir_, "*.txt");
    ASSERT_EQ(run.entries(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"})) << c.name;
    c.change(at("b.txt"));
    std::vector<std::string> unreadable;
    for (const std::string& name : run.entries()) {
      const EntryOutcome out = count_entry(run, name, true);
      if (!out.readable) {
        unreadable.push_back(name);
        EXPECT_FALSE(out.reason.empty()) << c.name;
      }
    }
    EXPECT_EQ(unreadable, std::vector<std::string>{"b.txt"}) << c.name;
    EXPECT_EQ(run.counters().file_count, 3) << c.name;
    EXPECT_EQ(run.counters().num_car, 16) << c.name;
    EXPECT_EQ(run.counters().nb_mot, 4) << c.name;
  }
}

TEST_F(HostileInputTest, FolderOfAHundredThousandEntries) {
  constexpr int kEntries = 100000;
  for (int i = 0; i < kEntries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/e%06d.txt", i);
    const int fd = ::open((dir_ + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, i % 2 ? "Odd " : "even\n", i % 2 ? 4 : 5), i % 2 ? 4 : 5);
    ::close(fd);
  }
  ScanRun run;
  run.search(dir_, "*.TXT");
  ASSERT_EQ(run.entries().size(), static_cast<size_t>(kEntries));
  EXPECT_EQ(run.entries().front(), "e000000.txt");
  EXPECT_EQ(run.entries().back(), "e099999.txt");
  EXPECT_TRUE(std::is_sorted(run.entries().begin(), run.entries().end()));
  for (const std::string& name : run.entries()) ASSERT_TRUE(count_entry(run, name, true).readable) << name;
  const RunCounters& c = run.counters();
  EXPECT_EQ(c.file_count, kEntries);
  EXPECT_EQ(c.num_car, kEntries / 2 * 9);
  EXPECT_EQ(c.num_LF, kEntries / 2);
  EXPECT_EQ(c.nb_mot, kEntries);
  EXPECT_EQ(word_list_rows(run.list_mots()), (std::vector<std::string>{"even (50000)", "Odd (50000)"}));
}

// Counters are 64-bit: a 5 GiB file (sparse, so it costs no disk) counts
// exactly and shows with a full stop between groups of three digits.
TEST(HostileFileTest, SparseFileOfFiveGiB) {
  constexpr int64_t kSize = 5LL << 30;
  const TempDir memory(TempDir::Place::memory);
  const std::string big = memory.at("big.bin");
  {
    std::ofstream out(big, std::ios::binary);
    out << "a\r\n";
    out.seekp(kSize - 5);
    out << "end.\n";
  }
  ASSERT_EQ(static_cast<int64_t>(fs::file_size(big)), kSize);
  RunCounters counters;
  Tlist_Mot words;
  EXPECT_TRUE(Count_ce_fichier(big, counters, &words, nullptr, nullptr).readable);
  EXPECT_EQ(counters.num_car, kSize);
  EXPECT_EQ(Format_thousands(counters.num_car), "5.368.709.120");
  EXPECT_EQ(counters.num_CR, 1);
  EXPECT_EQ(counters.num_LF, 2);
  EXPECT_EQ(counters.car_significatif, 5);
  EXPECT_EQ(word_list_rows(words), (std::vector<std::string>{"a (1)", "end. (1)"}));
}

}  // namespace
}  // namespace kestrino
