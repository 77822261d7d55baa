/*
 * Checks file-name masks and the folder listings built on them. mask_matches takes "*" and "?"
 * wildcards, folds only ASCII letters, treats "[" as an ordinary character and splits ";" into
 * trimmed patterns. FolderWalk yields each entry once even when several patterns match it.
 * find_entries lists an opened folder in a fixed order, and open_folder names the path and the
 * system's reason when it fails.
 */
#include "platform/directory_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace kestrino {
namespace {

namespace fs = std::filesystem;

// "*.*" matches "noext" and "readme.*" matches "README", so a trailing ".*" also takes a name with
// no dot. "?" needs exactly one character, so "?.txt" fails on ".txt" and "a?" fails on "a".
TEST(MaskMatchesTest, Table) {
  const struct {
    const char* mask;
    const char* name;
    bool matches;
  } cases[] = {
      {"*", "anything.txt", true},     {"*", ".", true},
      {"*.pas", "Unit1.pas", true},    {"*.pas", "Unit1.PAS", true},  // letters ignore case
      {"*.pas", "Unit1.pasx", false},  {"*.pas", ".pas", true},
      {"?.txt", "a.txt", true},        {"?.txt", "ab.txt", false},    {"?.txt", ".txt", false},
      {"a*b*c", "aXXbYYc", true},      {"a*b*c", "aXXbYY", false},    {"a**", "a", true},
      {"*.*", "noext", true},          {"*.*", "a.b", true},          {"*.*", ".", true},
      {"*.*", "..", true},             {"readme.*", "README", true},  {"readme.*", "readme2", false},
      {"x.*", "x.", true},             {"\xE9t\xE9", "\xC9t\xE9", false},  // only ASCII letters fold
      {"[ab]", "[ab]", true},          {"[ab]", "a", false},          {"", "", true},
      {"", "a", false},                {"a?", "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_matches(c.mask, c.name), c.matches) << c.mask << " / " << c.name;
}

// Several patterns in one mask, as a person types them into a file dialog.
TEST(MaskMatchesTest, PatternsSeparatedBySemicolons) {
  // Spaces are trimmed only when the mask holds ";", which is why " *.txt" without it needs the
  // leading space in the name. An empty pattern between or after semicolons matches no name, not
  // even "".
  const struct {
    const char* mask;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.txt;*.md", "a.txt", true},      {"*.txt;*.md", "b.MD", true},      {"*.txt;*.md", "c.pas", false},
      {"*.txt; *.md", "b.md", true},      {"  *.txt  ;  *.md  ", "a.txt", true},  // spaces around ignored
      {"*.txt;*", "x.txt", true},         {"a*;*a", "aba", true},            // overlapping: still one match
      {"*.txt;", "a.txt", true},          {"*.txt;", "", false},             // an empty pattern matches nothing
      {";", "", false},                   {" ; ", " ", false},
      {"readme.*;*.md", "README", true},  {"a b;c", "a b", true},            // inner spaces stay
      {" *.txt", " a.txt", true},         {" *.txt", "a.txt", false},        // without ";", exactly as typed
  };
  for (const auto& c : cases) EXPECT_EQ(mask_matches(c.mask, c.name), c.matches) << c.mask << " / " << c.name;
}

// An entry two patterns match is taken once, in its place in the order.
TEST(FolderWalkMaskTest, AnEntryMatchedTwiceIsTakenOnce) {
  kestrino::TempDir temp;
  for (const char* name : {"b.md", "a.txt", "c.txt.md", "d.pas"}) std::ofstream(temp.path() + "/" + name) << "x";
  // "c.txt.md" matches both "*.md" and "*.txt.md", yet appears once, and the names come in their
  // sorted order, not in the order of the patterns.
  FolderWalk walk(temp.path(), "*.txt; *.md;*.txt.md", false);
  std::vector<std::string> names;
  WalkStep step;
  while (walk.next(step)) names.push_back(step.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.md", "c.txt.md"}));
}

class FindEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every name starts as a file; "sub" is then replaced by a folder, so the listing holds one
    // folder among the files.
    for (const char* name : {"b.txt", "B.txt", "a.TXT", "_x.txt", "Zed.txt", "sub", "noext"}) {
      std::ofstream(dir_ / name) << "x";
    }
    fs::remove(dir_ / "sub");
    fs::create_directory(dir_ / "sub");
  }
  TempDir temp_;
  fs::path dir_ = temp_.path();

  std::vector<std::string> entries(const std::string& mask) {
    FolderRef folder;
    // Both open_folder and find_entries must succeed; the names come back in find_entries' order.
    EXPECT_TRUE(open_folder(dir_.string(), folder).ok());
    std::vector<std::string> names;
    EXPECT_TRUE(find_entries(*folder, dir_.string(), mask, names).ok());
    return names;
  }
};

// "a.TXT" comes before "B.txt" because 'A' (65) is below 'B' (66) once folded. "noext" and "sub"
// match "*.*" but not "*.txt", and "*.txt" never lists "." or "..".
TEST_F(FindEntriesTest, OrderDotsFirstThenFoldedBytesThenPlainBytes) {
  // "_" (95) sorts after the folded letters (65-90); "B" before "b" on a tie.
  const std::vector<std::string> expected = {".", "..", "a.TXT", "B.txt", "b.txt", "noext", "sub",
                                             "Zed.txt", "_x.txt"};
  EXPECT_EQ(entries("*.*"), expected);
  EXPECT_EQ(entries("*.txt"), (std::vector<std::string>{"a.TXT", "B.txt", "b.txt", "Zed.txt", "_x.txt"}));
  EXPECT_TRUE(entries("*.pas").empty());
}

TEST_F(FindEntriesTest, AFolderThatCannotBeOpenedSaysWhy) {
  const struct {
    std::string path;
    int error_number;
    const char* reason;
  } cases[] = {
      {(dir_ / "missing").string(), ENOENT, "No such file or directory"},
      {(dir_ / "b.txt").string(), ENOTDIR, "Not a directory"},
  };
  // The message is "cannot open folder '<path>': " followed by the system's text for the error
  // number, here ENOENT for a missing path and ENOTDIR for a file.
  for (const auto& c : cases) {
    FolderRef folder;
    const Status status = open_folder(c.path, folder);
    EXPECT_FALSE(status.ok()) << c.path;
    EXPECT_EQ(status.error_number(), c.error_number);
    EXPECT_EQ(status.message(), "cannot open folder '" + c.path + "': " + c.reason);
  }
}

}  // namespace
}  // namespace kestrino
