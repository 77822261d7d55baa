// The count behind the window's "Run" at its end: the word tally handed over
// whole, and the dictionary report, which a stop gives up whenever it comes.
#include "ui/run_feed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include "temp_dir.h"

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

}  // namespace
}  // namespace kestrino
