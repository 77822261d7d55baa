/*
 * Tests ScanRun over temporary folders: search fills the entry list once, then count_entry is
 * called per name, adding to shared RunCounters and, when asked, to the word list. When a
 * dictionary is loaded before counting, its line counts build up too. Other tests check the text
 * forms used for output: thousands grouping, word rows and elapsed time. Each test makes its own
 * TempDir, so its files are gone when it ends.
 */
#include "engine/run/scan_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <vector>

#include "output/row_format.h"
#include "scan_run_steps.h"
#include "substring_counts.h"
#include "temp_dir.h"
#include "word_list_rows.h"

namespace kestrino {
namespace {

// Values sit on each side of every power of ten up to 10^8, where a new '.' group starts.
// 2147483648 is one past the largest 32-bit signed value, so the formatter must take 64-bit input.
// Negatives keep their minus with no group.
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
  // "*.*" matches every name here, and the list keeps ".", ".." and the folder "sub" as well as
  // the files.
  ASSERT_EQ(run.entries(), (std::vector<std::string>{".", "..", "a.txt", "b.pas", "sub"}));
  std::vector<std::string> unreadable;
  for (const std::string& name : run.entries()) {
    // Counting ".", ".." or "sub" fails as unreadable, yet each still adds to file_count: five
    // entries tried give 5, though only two were read.
    if (!count_entry(run, name, true).readable) unreadable.push_back(name);
  }
  EXPECT_EQ(unreadable, (std::vector<std::string>{".", "..", "sub"}));
  const RunCounters& c = run.counters();
  EXPECT_EQ(c.file_count, 5);
  // 14 bytes in a.txt plus 18 in b.pas. The single CR comes from a.txt, and the two LFs are one
  // per file.
  EXPECT_EQ(c.num_car, 14 + 18);
  EXPECT_EQ(c.num_CR, 1);
  EXPECT_EQ(c.num_LF, 2);
  EXPECT_EQ(c.nb_mot, 8);  // "last" ends its entry: a word too
  // Words are matched without regard to case: Le, le and LE of a.txt plus le of b.pas give "Le
  // (4)", spelt as first seen. Rows follow first appearance.
  EXPECT_EQ(word_list_rows(run.list_mots()),
            (std::vector<std::string>{"Le (4)", "les (1)", "begin (1)", "end. (1)", "last (1)"}));

  // Words are cut only for the entries that ask for it.
  ScanRun plain;
  // "*.TXT" matching a.txt shows that the pattern ignores case.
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
  // The previous folder is restored right after the count, so later tests do not run from inside
  // the temporary folder.
  fs::current_path(before);
  EXPECT_TRUE(outcome.readable);
  EXPECT_EQ(run.counters().num_car, 3);  // "one", not "two"
}

TEST(ScanRunTest, AFolderThatCannotBeOpenedGivesNoEntryAndItsReason) {
  ScanRun run;
  run.search("/nonexistent-kestrino-folder", "*");
  EXPECT_TRUE(run.entries().empty());
  // The message quotes the folder text as given and adds the system's text for the open error.
  EXPECT_EQ(run.search_status().message(),
            "cannot open folder '/nonexistent-kestrino-folder': No such file or directory");
}

// A dictionary of many lines is listed while the entries are counted: the
// counts are those of the whole stream all the same, runs too long to look
// up and a run that goes on into the next entry included.
TEST(ScanRunTest, ManyLinesListedWhileTheEntriesAreCounted) {
  // A fixed seed keeps the random dictionary and texts the same on every run.
  std::mt19937 rng(12);
  auto letters = [&](size_t n) {
    std::string w;
    for (size_t i = 0; i < n; ++i) w += "abcdefgh"[rng() % 8];
    return w;
  };
  std::vector<std::string> dictionaries(2);
  std::vector<std::vector<std::string>> lines(2);
  std::set<std::string> seen;
  while (lines[0].size() < 12000) {
    const std::string w = letters(3 + rng() % 7);
    // Only a word's first appearance enters the expected lines, but every draw goes into the
    // dictionary text, ended by LF or, one time in five, CRLF. Loading must therefore drop
    // repeats, keep first order and accept both line ends.
    if (seen.insert(w).second) lines[0].push_back(w);
    dictionaries[0] += w + (rng() % 5 == 0 ? "\r\n" : "\n");
  }
  // As many line ends, but three lines only.
  lines[1] = {"abc", "h", "gha"};
  for (int i = 0; i < 12000; ++i) dictionaries[1] += lines[1][i % 3] + "\n";
  std::string first, second;
  while (first.size() < 300000) first += letters(1 + rng() % 12) + (rng() % 9 == 0 ? letters(40) : "") + " ";
  // first ends in 20 letters with no space, and second starts with 20 letters, so the run at the
  // end of a.txt goes on into b.txt.
  first += letters(20);
  second = letters(20) + "." + first.substr(0, 50000);
  for (size_t d = 0; d < dictionaries.size(); ++d) {
    SCOPED_TRACE(d);
    const TempDir temp;
    const std::string dico = temp.write("dico.dic", dictionaries[d]);
    temp.write("a.txt", first);
    temp.write("b.txt", second);
    ScanRun run;
    ASSERT_EQ(run.load_dictionary(dico, {}), DictionaryStatus::loaded);
    run.search(temp.path(), "*.txt");
    ASSERT_EQ(run.entries(), (std::vector<std::string>{"a.txt", "b.txt"}));
    count_entry(run, "a.txt", false);
    count_entry(run, "b.txt", false);
    const DictionaryList& list = run.list_dico();
    std::vector<std::string> words;
    std::vector<int64_t> counts;
    for (size_t i = 0; i < list.size(); ++i) {
      words.emplace_back(list.line(i));
      counts.push_back(list.count(i));
    }
    EXPECT_EQ(words, lines[d]);
    // Expected counts come from counts_by_substrings over first + second as one text, so the
    // border between entries must not change them.
    EXPECT_EQ(counts, counts_by_substrings(lines[d], first + second, 9));
  }
}

TEST(WordListRowTest, PlainDecimalCount) {
  Tlist_Mot list;
  list.Add_mot_times("Begin", 1500);
  // 12345678901 is beyond 32 bits. word_list_row prints it in plain decimal, without the '.'
  // groups of Format_thousands.
  list.Add_mot_times("x", 12345678901);
  EXPECT_EQ(word_list_row(list, 0), "Begin (1500)");
  EXPECT_EQ(word_list_row(list, 1), "x (12345678901)");
  EXPECT_EQ(elapsed_text(12345), "12345 ms");
}

}  // namespace
}  // namespace kestrino
