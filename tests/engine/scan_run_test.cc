/*
 * Exercises a run over real temporary folders, along with the text helpers that format its
 * results. Each scan test writes files, calls search with a folder and a pattern, then counts
 * entries one call at a time through count_entry, which adds to the run's totals and word list.
 * The checks then read counters, list_mots and search_status. Folder entries such as ".", ".." and
 * "sub" are counted as unreadable yet still raise file_count. Format_thousands, word_list_row and
 * elapsed_text are checked on fixed values.
 */
#include "engine/scan_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/row_format.h"
#include "scan_run_steps.h"
#include "temp_dir.h"
#include "word_list_rows.h"

namespace kestrino {
namespace {

// Dots go every three digits. The cases cover each power-of-ten boundary, a value past 2^31, and
// negatives, which keep the sign in front.
TEST(FormatThousandsTest, Bounds) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},           {999, "999"},         {1000, "1.000"},        {9999, "9.999"},
      {10000, "10.000"},  {99999, "99.999"},    {100000, "100.000"},    {999999, "999.999"},
      {1000000, "1.000.000"}, {9999999, "9.999.999"}, {10000000, "10.000.000"},
      {99999999, "99.999.999"}, {100000000, "100.000.000"}, {2147483648LL, "2.147.483.648"},
      {-5, "-5"}, {-999, "-999"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format_thousands(c.value), c.text) << c.value;
}

TEST(ScanRunTest, RunOverAFixtureFolder) {
  namespace fs = std::filesystem;
  const TempDir temp;
  const fs::path dir = temp.path();
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.txt", std::ios::binary) << "Le le les LE\r\n";
  std::ofstream(dir / "b.pas", std::ios::binary) << "begin le end.\nlast";

  ScanRun run;
  run.search(dir.string(), "*.*");
  // The pattern *.* lists the dot entries and the folder sub too, although sub has no dot.
  ASSERT_EQ(run.entries(), (std::vector<std::string>{".", "..", "a.txt", "b.pas", "sub"}));
  std::vector<std::string> unreadable;
  for (const std::string& name : run.entries()) {
    if (!count_entry(run, name, true).readable) unreadable.push_back(name);
  }
  EXPECT_EQ(unreadable, (std::vector<std::string>{".", "..", "sub"}));
  const RunCounters& c = run.counters();
  EXPECT_EQ(c.file_count, 5);
  // a.txt holds 14 bytes and b.pas holds 18; the three folder entries add none.
  EXPECT_EQ(c.num_car, 14 + 18);
  EXPECT_EQ(c.num_CR, 1);
  EXPECT_EQ(c.num_LF, 2);
  EXPECT_EQ(c.nb_mot, 8);  // "last" ends its entry: a word too
  // Le, le and LE fold into one row under the first spelling, and the le in b.pas makes the count
  // 4. The full stop stays part of "end.".
  EXPECT_EQ(word_list_rows(run.list_mots()),
            (std::vector<std::string>{"Le (4)", "les (1)", "begin (1)", "end. (1)", "last (1)"}));

  // Words are cut only for the entries that ask for it.
  ScanRun plain;
  // *.TXT matches a.txt, so the pattern match ignores case.
  plain.search(dir.string(), "*.TXT");
  ASSERT_EQ(plain.entries(), std::vector<std::string>{"a.txt"});
  count_entry(plain, "a.txt", false);
  EXPECT_EQ(plain.counters().nb_mot, 0);
  EXPECT_TRUE(plain.list_mots().empty());
}

// The folder is opened once: a relative folder text keeps naming the folder
// searched, even when the current folder changes during the run.
TEST(ScanRunTest, ReadsTheFolderItSearchedAfterTheCurrentFolderChanges) {
  namespace fs = std::filesystem;
  const TempDir temp;
  const fs::path root = temp.path();
  for (const char* side : {"one", "two"}) {
    fs::create_directories(root / side / "data");
    std::ofstream(root / side / "data" / "a.txt", std::ios::binary) << side;
  }
  const fs::path before = fs::current_path();
  fs::current_path(root / "one");
  ScanRun run;
  run.search("data", "*.txt");
  fs::current_path(root / "two");
  const EntryOutcome outcome = count_entry(run, "a.txt", false);
  // The current folder is restored before the checks, so a failing check does not leave the
  // process inside the temporary folder.
  fs::current_path(before);
  EXPECT_TRUE(outcome.readable);
  EXPECT_EQ(run.counters().num_car, 3);  // "one", not "two"
}

TEST(ScanRunTest, AFolderThatCannotBeOpenedGivesNoEntryAndItsReason) {
  ScanRun run;
  run.search("/nonexistent-kestrino-folder", "*");
  EXPECT_TRUE(run.entries().empty());
  // The message carries the folder text as it was given, followed by the system's reason.
  EXPECT_EQ(run.search_status().message(),
            "cannot open folder '/nonexistent-kestrino-folder': No such file or directory");
}

TEST(WordListRowTest, PlainDecimalCount) {
  Tlist_Mot list;
  // Add_mot_times adds a word with its count at once. Counts beyond 32 bits print in full and
  // without the dot separators that Format_thousands uses.
  list.Add_mot_times("Begin", 1500);
  list.Add_mot_times("x", 12345678901);
  EXPECT_EQ(word_list_row(list, 0), "Begin (1500)");
  EXPECT_EQ(word_list_row(list, 1), "x (12345678901)");
  EXPECT_EQ(elapsed_text(12345), "12345 ms");
}

}  // namespace
}  // namespace kestrino
