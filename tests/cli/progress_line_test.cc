#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kestrino::cli {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand and a sink that keeps every write.
struct Terminal {
  ProgressLine::Clock::time_point now{};
  std::vector<std::string> writes;

  ProgressLine line(bool enabled, size_t width = 80) {
    return ProgressLine(
        enabled, width, [this](std::string_view text) { writes.emplace_back(text); },
        [this] { return now; });
  }
};

TEST(ProgressLineTest, QuietForHalfASecondThenAtMostTenTimesASecond) {
  Terminal term;
  ProgressLine line = term.line(true);
  line.start_entry("a.pas");
  term.now += 400ms;
  line.update(1'000'000);
  EXPECT_TRUE(term.writes.empty());

  term.now += 200ms;
  line.update(3'000'000);
  ASSERT_EQ(term.writes.size(), 1u);
  EXPECT_EQ(term.writes[0], "\r\033[K0 entries, 3.0 MB, 5.0 MB/s, a.pas");

  term.now += 50ms;
  line.update(3'500'000);
  EXPECT_EQ(term.writes.size(), 1u);
  term.now += 60ms;
  line.end_entry();
  line.start_entry("b.pas");
  EXPECT_EQ(term.writes.size(), 2u);
  EXPECT_NE(term.writes[1].find("1 entries, 3.5 MB"), std::string::npos) << term.writes[1];

  line.clear();
  EXPECT_EQ(term.writes.back(), "\r\033[K");
  line.clear();  // nothing shown any more: nothing to erase
  EXPECT_EQ(term.writes.size(), 3u);
}

TEST(ProgressLineTest, DisabledOrShortRunsWriteNothing) {
  Terminal term;
  ProgressLine off = term.line(false);
  off.start_entry("a.pas");
  term.now += 5s;
  off.update(1);
  off.clear();
  ProgressLine short_run = term.line(true);
  short_run.start_entry("a.pas");
  short_run.end_entry();
  short_run.clear();
  EXPECT_TRUE(term.writes.empty());
}

TEST(ProgressLineTest, LineNeverWrapsTheTerminal) {
  Terminal term;
  ProgressLine line = term.line(true, 30);
  term.now += 1s;
  line.start_entry(std::string(100, 'n'));
  ASSERT_EQ(term.writes.size(), 1u);
  EXPECT_EQ(term.writes[0].size(), std::string("\r\033[K").size() + 29);
}

// The line is erased with a carriage return: a control byte in a name must
// not move the cursor, and a cut must not split a character in two.
TEST(ProgressLineTest, NamesAreEscapedAndCutByColumns) {
  Terminal term;
  const std::string prefix = "0 entries, 0.0 MB, 0.0 MB/s, ";
  ProgressLine line = term.line(true, prefix.size() + 8);
  term.now += 1s;
  line.start_entry("\033[2J\n\xe6\x97\xa5\xe6\x9c\xac.txt");
  ASSERT_EQ(term.writes.size(), 1u);
  // 7 columns for the name: \033 and [2J fill them.
  EXPECT_EQ(term.writes[0], "\r\033[K" + prefix + "\\033[2J");

  ProgressLine wide = term.line(true, prefix.size() + 4);
  term.now += 1s;
  wide.start_entry("\xe6\x97\xa5\xe6\x9c\xac.txt");
  EXPECT_EQ(term.writes.back(), "\r\033[K" + prefix + "\xe6\x97\xa5");
}

}  // namespace
}  // namespace kestrino::cli
