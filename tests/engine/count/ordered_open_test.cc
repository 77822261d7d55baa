// Entries opened and read ahead on several lanes come back in order, with
// the bytes and outcomes of opening and reading them one by one.
#include "engine/count/ordered_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <fcntl.h>
#include <string>
#include <vector>

#include "engine/base/thread_start.h"
#include "engine/count/entry_read.h"
#include "engine/count/run_control.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

// Everything a counter reads from an entry: its outcome, then its bytes
// and how the reads ended.
std::string read_whole(OpenedEntry& entry, const EntryReader& reader) {
  if (!entry.is_open()) return "unreadable: " + entry.outcome.reason;
  std::string bytes;
  uint8_t buffer[5];  // smaller than most entries: reads resume mid-way
  for (;;) {
    size_t got = 0;
    const Status status = read_entry_block(reader, entry, buffer, sizeof buffer, got);
    if (!status.ok()) return bytes + "|failed: " + status.message();
    if (got == 0) return bytes + "|end";
    bytes.append(reinterpret_cast<const char*>(buffer), got);
  }
}

// Every read fails, as on a disk gone bad.
class FailingReader final : public EntryReader {
 public:
  Status read(const FileDescriptor&, uint8_t*, size_t, size_t&) const override { return eio(); }
  Status read_at(const FileDescriptor&, uint64_t, uint8_t*, size_t, size_t&) const override { return eio(); }

 private:
  static Status eio() { return Status::failure(EIO, std::strerror(EIO)); }
};

class OrderedOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Empty, short, longer than what is read ahead, missing, a folder, a FIFO.
    for (int i = 0; i < 300; ++i) {
      const std::string name = "e" + std::to_string(i);
      switch (i % 6) {
        case 0: write(name, ""); break;
        case 1: write(name, "word " + std::to_string(i)); break;
        case 2: write(name, std::string(100 + i, 'a' + i % 26)); break;
        case 3: break;  // missing
        case 4: std::filesystem::create_directory(at(name)); break;
        case 5: ASSERT_EQ(::mkfifo(at(name).c_str(), 0644), 0); break;
      }
      names_.push_back(name);
    }
  }
  void TearDown() override { set_thread_start_hook(nullptr); }

  void write(const std::string& name, const std::string& text) { std::ofstream(at(name), std::ios::binary) << text; }
  std::string at(const std::string& name) const { return dir_.path() + "/" + name; }

  // Every entry opened and read on the caller's thread alone.
  std::vector<std::string> read_one_by_one(const EntryReader& reader = system_entry_reader()) {
    std::vector<std::string> read;
    for (const std::string& name : names_) {
      OpenedEntry entry = open_entry(AT_FDCWD, at(name));
      read.push_back(read_whole(entry, reader));
    }
    return read;
  }

  // Every entry through an OrderedOpen of `lanes`; takes are checked to
  // come in order and one at a time, and, when `ahead` keeps files open,
  // each file opened to be still open when handed over.
  std::vector<std::string> read_ordered(unsigned lanes, ReadAheadOptions ahead, unsigned* started = nullptr) {
    std::atomic<int> taking{0};
    size_t expected = 0;
    OrderedOpen open(
        lanes,
        [&](size_t index) {
          EXPECT_EQ(taking.fetch_add(1), 0) << "two takes at once";
          EXPECT_EQ(index, expected++);
          taking.fetch_sub(1);
          return index < names_.size();
        },
        [&](size_t index) { return open_entry(AT_FDCWD, at(names_[index])); }, ahead);
    std::vector<std::string> read;
    OpenedEntry entry;
    while (open.next(entry)) {
      if (ahead.keep_open && entry.is_open()) EXPECT_TRUE(entry.file.is_open()) << names_[read.size()];
      read.push_back(read_whole(entry, *ahead.reader));
      entry = OpenedEntry{};
    }
    EXPECT_FALSE(open.next(entry)) << "once over, it stays over";
    if (started) *started = open.lanes_started();
    return read;
  }

  TempDir dir_;
  std::vector<std::string> names_;
};

TEST_F(OrderedOpenTest, EveryLaneCountGivesTheEntriesOfOneByOne) {
  const std::vector<std::string> expected = read_one_by_one();
  // What is read ahead: nothing of a file, a few bytes, every file whole;
  // files read whole closed or kept open.
  for (const size_t bytes : {size_t{0}, size_t{7}, kReadAheadBytes}) {
    for (const bool keep_open : {false, true}) {
      for (const unsigned lanes : {1u, 2u, 3u, 8u, 16u}) {
        SCOPED_TRACE(testing::Message() << lanes << " lanes, " << bytes << " bytes ahead, keep open " << keep_open);
        ReadAheadOptions ahead;
        ahead.bytes = bytes;
        ahead.keep_open = keep_open;
        unsigned started = 0;
        EXPECT_EQ(read_ordered(lanes, ahead, &started), expected);
        EXPECT_EQ(started, lanes == 1 ? 0u : lanes);
      }
    }
  }
}

// A read that fails is told in its entry's turn, as when the counter makes
// the reads itself, whether the lanes read ahead or not.
TEST_F(OrderedOpenTest, AReadThatFailsIsToldInItsTurn) {
  const FailingReader failing;
  const std::vector<std::string> expected = read_one_by_one(failing);
  for (const size_t bytes : {size_t{0}, kReadAheadBytes}) {
    ReadAheadOptions ahead;
    ahead.bytes = bytes;
    ahead.reader = &failing;
    for (const unsigned lanes : {1u, 2u, 8u}) EXPECT_EQ(read_ordered(lanes, ahead), expected) << lanes;
  }
}

// A throw from the walk or the opening comes out in the place of its entry,
// after every entry before it.
TEST_F(OrderedOpenTest, AThrowComesOutInItsPlace) {
  for (const bool in_take : {true, false}) {
    for (const unsigned lanes : {1u, 2u, 8u}) {
      SCOPED_TRACE(testing::Message() << lanes << " lanes, throw in " << (in_take ? "take" : "open"));
      OrderedOpen open(
          lanes,
          [&](size_t index) {
            if (in_take && index == 40) throw std::runtime_error("walk");
            return index < names_.size();
          },
          [&](size_t index) {
            if (!in_take && index == 40) throw std::runtime_error("open");
            return open_entry(AT_FDCWD, at(names_[index]));
          });
      size_t handed = 0;
      OpenedEntry entry;
      try {
        while (open.next(entry)) ++handed;
        ADD_FAILURE() << "no throw";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), in_take ? "walk" : "open");
      }
      EXPECT_EQ(handed, 40u);
    }
  }
}

// As when the system refuses threads: the lanes that start do the work,
// and with none the caller takes and opens each entry itself.
TEST_F(OrderedOpenTest, LanesThatCannotStartChangeNothing) {
  const std::vector<std::string> expected = read_one_by_one();
  static std::atomic<int> starts{0};
  for (const int allowed : {0, 1, 3}) {
    SCOPED_TRACE(testing::Message() << allowed << " threads may start");
    starts = allowed;
    set_thread_start_hook([] { return starts.fetch_sub(1) > 0; });
    unsigned started = 0;
    EXPECT_EQ(read_ordered(8, ReadAheadOptions{}, &started), expected);
    EXPECT_EQ(started, static_cast<unsigned>(allowed));
  }
}

// Bytes through a pipe whose writer stays open: a read past them waits.
class OpenPipe {
 public:
  explicit OpenPipe(const std::string& bytes) {
    EXPECT_EQ(::pipe(fds_), 0);
    EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  OpenPipe(const OpenPipe&) = delete;
  OpenPipe& operator=(const OpenPipe&) = delete;
  ~OpenPipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // An entry on the pipe's reading end, of size 0 as the system gives it.
  OpenedEntry entry() const {
    OpenedEntry opened;
    opened.file = FileDescriptor(::dup(fds_[0]));
    return opened;
  }

 private:
  int fds_[2] = {-1, -1};
};

// A size of 0 says nothing of what is to come: such an entry is read ahead
// as far as one read gives, no further (a pipe would wait), no shorter.
TEST(ReadAheadTest, ASizeOfZeroIsReadAsFarAsOneReadGives) {
  const OpenPipe pipe("one two ");
  OpenedEntry entry = pipe.entry();
  read_ahead(entry, kReadAheadBytes, system_entry_reader(), false);
  ASSERT_NE(entry.ahead, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.ahead->bytes.get()), entry.ahead->size), "one two ");
  EXPECT_FALSE(entry.ahead->at_end);
  EXPECT_TRUE(entry.file.is_open());  // the count reads on

  TempDir dir;
  std::ofstream(dir.path() + "/empty");
  OpenedEntry empty = open_entry(AT_FDCWD, dir.path() + "/empty");
  read_ahead(empty, kReadAheadBytes, system_entry_reader(), false);
  ASSERT_NE(empty.ahead, nullptr);
  EXPECT_EQ(empty.ahead->size, 0u);
  EXPECT_TRUE(empty.ahead->at_end);
  EXPECT_FALSE(empty.file.is_open());
}

// Once the run is stopped the lanes take no more entries, and those taken
// are opened but not read ahead: a lane reading one whose bytes never come
// would hold the run's end. Each entry here is such a pipe.
TEST_F(OrderedOpenTest, AStoppedRunTakesNoMoreAndReadsNothingAhead) {
  const OpenPipe pipe("");
  for (const bool stop_first : {true, false}) {
    for (const unsigned lanes : {2u, 8u}) {
      SCOPED_TRACE(testing::Message() << lanes << " lanes, stopped " << (stop_first ? "first" : "at the first take"));
      RunControl control;
      if (stop_first) control.request_stop();
      ReadAheadOptions ahead;
      ahead.control = &control;
      OrderedOpen open(
          lanes,
          [&](size_t index) {
            control.request_stop();
            return index < 3;
          },
          [&](size_t) { return pipe.entry(); }, ahead);
      size_t handed = 0;
      OpenedEntry entry;
      while (open.next(entry)) {
        EXPECT_TRUE(entry.file.is_open());
        EXPECT_EQ(entry.ahead, nullptr);
        ++handed;
      }
      // Stopped first, nothing is taken; else only the entry whose take
      // stopped the run.
      EXPECT_EQ(handed, stop_first ? 0u : 1u);
    }
  }
}

}  // namespace
}  // namespace kestrino
