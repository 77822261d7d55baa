// The count behind the window's "Run": over a folder tree, entry for entry
// what the command line's -r counts; at its end the word tally handed over
// whole, and the dictionary report, which a stop gives up whenever it comes.
#include "ui/run_feed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/progress_line.h"
#include "temp_dir.h"
#include "unprivileged.h"

namespace kestrino {
namespace {

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Takes what the feed gives until it says the work in hand is over.
void take_all(RunFeed& feed) {
  std::deque<FeedItem> items;
  while (!feed.take(items)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(feed.failure());
}

class RunFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.path() + "/a.pas", "one two one\n");
    write_file(dir_.path() + "/dico.txt", "one\ntwo\n");
    RunSettings settings;
    settings.folder = dir_.path();
    settings.mask = "*.pas";
    settings.dictionary = dir_.path() + "/dico.txt";
    settings.words = true;
    settings.jobs = 2;
    feed_ = std::make_unique<RunFeed>(settings, nullptr);
    feed_->start();
    take_all(*feed_);
  }

  void report() {
    feed_->startReport(report_, "folder", "*.pas", "dico.txt");
    take_all(*feed_);
  }

  TempDir dir_;
  std::string report_ = dir_.path() + "/out.htm";
  std::unique_ptr<RunFeed> feed_;
};

TEST_F(RunFeedTest, TheReportIsWrittenWhenNothingStopsIt) {
  report();
  std::ifstream in(report_, std::ios::binary);
  const std::string html((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(html.find("<tr><td>one</td><td>2</td></tr>"), std::string::npos) << html;
}

// The window closed after the count: no report.
TEST_F(RunFeedTest, AStopBeforeTheReportWritesNone) {
  feed_->stop();
  report();
  EXPECT_FALSE(std::filesystem::exists(report_));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);  // no temporary file
}

// A box holds the writing; the window closed meanwhile: no report, and the
// writing does not wait for the box to be answered.
TEST_F(RunFeedTest, AStopWhileTheReportIsHeldWritesNone) {
  feed_->hold();
  feed_->startReport(report_, "folder", "*.pas", "dico.txt");
  feed_->stop();
  take_all(*feed_);
  EXPECT_FALSE(std::filesystem::exists(report_));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

TEST_F(RunFeedTest, TheWordTallyIsHandedOverWhole) {
  Tlist_Mot words = feed_->run().take_list_mots();
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words.word(0), "one");
  EXPECT_EQ(words.count(0), 2);
  EXPECT_EQ(words.word(1), "two");
  EXPECT_TRUE(feed_->run().list_mots().empty());
}

// One line per entry and per folder that failed, in the order given, then
// the totals: what the window lists and shows against what the command
// line prints.
std::string feedLines(RunFeed& feed) {
  std::ostringstream out;
  std::deque<FeedItem> items;
  bool over = false;
  while (!over) {
    over = feed.take(items);
    for (const FeedItem& item : items) {
      if (item.kind == FeedItem::Kind::folderUnreadable) {
        out << "folder " << item.name << ": " << item.reason << "\n";
      } else {
        const RunCounters& c = item.counted.counters;
        out << item.name << (item.counted.outcome.readable ? "" : " unread") << " " << c.num_car << " "
            << c.car_significatif << " " << c.num_LF << " " << c.num_CR << " " << c.nb_mot << "\n";
      }
      if (item.held) feed.release();  // as the window does once the box is closed
    }
    items.clear();
    if (!over) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const RunCounters& t = feed.run().counters();
  out << "totals " << t.file_count << " " << t.num_car << " " << t.car_significatif << " " << t.num_LF << " "
      << t.num_CR << " " << t.nb_mot << "\n";
  return out.str();
}

std::string cliLines(const cli::CliOptions& options) {
  std::ostringstream out;
  cli::ProgressLine progress(false, 80, [](std::string_view) {});
  const cli::RunResult result = cli::run_scan(options, progress);
  for (const cli::EntryResult& e : result.entries) {
    const RunCounters& c = e.counters;
    out << e.path.substr(options.folder.size() + 1) << (e.outcome.readable ? "" : " unread") << " " << c.num_car
        << " " << c.car_significatif << " " << c.num_LF << " " << c.num_CR << " " << c.nb_mot << "\n";
  }
  const RunCounters& t = result.counters;
  out << "totals " << t.file_count << " " << t.num_car << " " << t.car_significatif << " " << t.num_LF << " "
      << t.num_CR << " " << t.nb_mot << "\n";
  return out.str();
}

// A tree with files at each level, a folder whose name matches the mask,
// links to a file and to a folder, a folder nobody may read and a FIFO,
// walked by the feed and by kestrino-cli -r's own code as an ordinary user.
TEST(RunFeedTreeTest, WalksTheTreeAsTheCommandLineDoes) {
  TempDir temp;
  ::chmod(temp.path().c_str(), 0755);
  const std::string s = temp.path() + "/scan";
  for (const char* folder : {"", "/dir.txt", "/locked", "/sub", "/sub/deep", "/other"}) {
    ASSERT_EQ(::mkdir((s + folder).c_str(), 0755), 0);
  }
  write_file(s + "/a.txt", "alpha beta\n");
  write_file(s + "/B.txt", "Beta\r\ngamma ");
  write_file(s + "/notes.md", "not matched\n");
  write_file(s + "/dir.txt/inner.txt", "inner\n");
  write_file(s + "/locked/x.txt", "never read\n");
  write_file(s + "/sub/y.txt", "why\n");
  write_file(s + "/sub/deep/z.txt", "zed zed\n");
  write_file(s + "/other/w.txt", "w\n");
  ASSERT_EQ(::mkfifo((s + "/sub/deep/fifo.txt").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("sub/y.txt", (s + "/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (s + "/linkdir.txt").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (s + "/linkdir").c_str()), 0);
  ASSERT_EQ(::chmod((s + "/locked").c_str(), 0), 0);

  // Where the ordinary user writes what each side found.
  const std::string out = temp.path() + "/out";
  ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
  ::chmod(out.c_str(), 0777);
  const std::string window = out + "/window", command = out + "/cli";
  const int outcome = run_unprivileged([&] {
    RunSettings settings;
    settings.folder = s;
    settings.mask = "*.txt";
    settings.words = true;
    settings.subFolders = true;
    settings.jobs = 3;
    RunFeed feed(settings, nullptr);
    feed.start();
    std::ofstream(window) << feedLines(feed);
    cli::CliOptions options;
    options.folder = s;
    options.mask = "*.txt";
    options.recursive = true;
    options.words = true;
    options.jobs = 3;
    std::ofstream(command) << cliLines(options);
    return 0;
  });
  ::chmod((s + "/locked").c_str(), 0755);
  ASSERT_EQ(outcome, 0);
  std::ifstream windowIn(window), commandIn(command);
  const std::string shown((std::istreambuf_iterator<char>(windowIn)), {});
  const std::string printed((std::istreambuf_iterator<char>(commandIn)), {});
  // The folder that failed is told in its place among the entries.
  EXPECT_EQ(shown,
            "a.txt 11 9 1 0 2\n"
            "B.txt 12 9 1 1 2\n"
            "link.txt 4 3 1 0 1\n"
            "dir.txt/inner.txt 6 5 1 0 1\n"
            "folder " + s + "/locked: Permission denied\n"
            "other/w.txt 2 1 1 0 1\n"
            "sub/y.txt 4 3 1 0 1\n"
            "sub/deep/fifo.txt unread 0 0 0 0 0\n"
            "sub/deep/z.txt 8 6 1 0 2\n"
            "totals 8 47 36 7 1 10\n");
  std::string entriesOnly;
  std::istringstream lines(shown);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("folder ", 0) != 0) entriesOnly += line + "\n";
  }
  EXPECT_EQ(entriesOnly, printed);
}

// What the feed gives, one line an item, each box answered as it comes:
// held items released, or, with `stopAtBox`, the run stopped at the first.
std::string itemLines(RunFeed& feed, bool stopAtBox) {
  std::ostringstream out;
  std::deque<FeedItem> items;
  bool over = false;
  while (!over) {
    over = feed.take(items);
    for (; !items.empty(); items.pop_front()) {
      const FeedItem& item = items.front();
      out << (item.kind == FeedItem::Kind::entry ? "" : "folder ") << item.name << " "
          << (item.counted.outcome.readable ? std::to_string(item.counted.counters.num_car) : "unread")
          << (item.held ? " box" : "") << "\n";
      if (!item.held) continue;
      if (stopAtBox) {
        feed.stop();
        stopAtBox = false;
      }
      feed.release();
    }
    if (!over) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return out.str();
}

// More entries than the lanes take at once, with unreadable ones among
// them, in one folder and through sub-folders one of which cannot be read:
// on many jobs the window is told the same items, each box in its entry's
// turn, as on one; stopped at the first box, the same up to it.
TEST(RunFeedLanesTest, ManyJobsTellWhatOneTells) {
  TempDir temp;
  const std::string s = temp.path();
  ASSERT_EQ(::mkdir((s + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((s + "/sub/gone").c_str(), 0755), 0);
  for (int i = 0; i < 120; ++i) {
    const std::string name = "/e" + std::to_string(1000 + i) + ".txt";
    if (i % 17 == 5) {
      ASSERT_EQ(::mkfifo((s + name).c_str(), 0644), 0);
    } else {
      write_file(s + name, std::string(static_cast<size_t>(i), 'a') + " w" + std::to_string(i % 9) + "\n");
    }
    if (i % 3 == 0) write_file(s + "/sub" + name, "sub " + std::to_string(i) + "\n");
  }
  write_file(s + "/sub/gone/x.txt", "x\n");
  write_file(s + "/dico.txt", "w1\nw2\n");
  // A folder gone between the listing and its walk would do the same; as
  // root a folder of mode 0 is read all the same.
  const bool locked = ::chmod((s + "/sub/gone").c_str(), 0) == 0 && ::access((s + "/sub/gone").c_str(), R_OK) != 0;
  for (const bool tree : {false, true}) {
    for (const bool dictionary : {false, true}) {
      for (const bool stopAtBox : {false, true}) {
        SCOPED_TRACE(testing::Message() << (tree ? "tree" : "flat") << (dictionary ? ", dictionary" : "")
                                        << (stopAtBox ? ", stopped at the first box" : ""));
        std::string seen[2];
        for (const unsigned jobs : {1u, 8u}) {
          RunSettings settings;
          settings.folder = s;
          settings.mask = "*.txt";
          settings.words = true;
          settings.subFolders = tree;
          settings.jobs = jobs;
          if (dictionary) settings.dictionary = s + "/dico.txt";
          RunFeed feed(settings, nullptr);
          feed.start();
          seen[jobs == 1 ? 0 : 1] = itemLines(feed, stopAtBox);
          ASSERT_FALSE(feed.failure());
        }
        if (stopAtBox) {
          // Entries counted before the stop came may follow; the window
          // shows none past the box.
          const size_t box = seen[0].find(" box\n");
          ASSERT_NE(box, std::string::npos);
          EXPECT_EQ(seen[1].substr(0, box + 5), seen[0].substr(0, box + 5));
        } else {
          EXPECT_EQ(seen[1], seen[0]);
          EXPECT_NE(seen[0].find("e1119.txt"), std::string::npos);
          if (tree && locked) EXPECT_NE(seen[0].find("folder " + s + "/sub/gone"), std::string::npos);
        }
      }
    }
  }
  ::chmod((s + "/sub/gone").c_str(), 0755);
}

}  // namespace
}  // namespace kestrino
