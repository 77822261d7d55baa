/*
 * Checks write_word_list_file. The file gets a header line naming the folder and mask, then one
 * "word (count)" row ending in CRLF per tally entry, written over an older, longer file. A long
 * tally streamed straight from a Tlist_Mot must give the same bytes as writing the rows from
 * strings looked up by index. ScratchFileTest provides path_, put and bytes.
 */
#include "output/word_list_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "output/row_format.h"
#include "scratch_file.h"
#include "word_list_rows.h"

namespace kestrino {
namespace {

class WordListFileTest : public ScratchFileTest {
 protected:
  WordListFileTest() : ScratchFileTest("mots.txt") {}
};

TEST_F(WordListFileTest, WrittenStraightFromTheTally) {
  const struct {
    std::vector<std::pair<std::string, int64_t>> added;
    std::string rows;
  } cases[] = {
      {{}, ""},
      {{{"Le", 1}, {"le", 2}, {"\xe9t\xe9", 1}}, "Le (3)\r\n\xe9t\xe9 (1)\r\n"},
      {{{"x", 12345678901}}, "x (12345678901)\r\n"},
      {{{std::string("a\0b", 3), 1}}, std::string("a\0b (1)\r\n", 9)},
  };
  for (const auto& c : cases) {
    Tlist_Mot list;
    for (const auto& [word, times] : c.added) list.Add_mot_times(word, times);
    // The older, longer content means a leftover tail would show up in bytes() if the file were
    // not truncated.
    put("an older, longer file");
    ASSERT_TRUE(write_word_list_file(path_, "c:\\a", "*.pas", list).ok());
    EXPECT_EQ(bytes(), "// Liste des mots du dossier c:\\a extension *.pas\r\n" + c.rows);
  }
}

TEST_F(WordListFileTest, LongListMatchesTheRowsOfTheWindow) {
  // Far more rows than one piece of output, so pieces join mid-list.
  Tlist_Mot list;
  for (int i = 0; i < 50000; ++i) list.Add_mot_times("w" + std::to_string(i * 7919), 1 + i % 13);
  ASSERT_TRUE(write_word_list_file(path_, "/data", "*.txt", list).ok());
  const std::string streamed = bytes();
  const std::vector<std::string> rows = word_list_rows(list);
  ASSERT_TRUE(write_word_list_file(path_, "/data", "*.txt", rows.size(),
                                   [&rows](size_t i) { return std::string_view(rows[i]); })
                  .ok());
  EXPECT_EQ(streamed, bytes());
  // The last entry is i = 49999: 49999 × 7919 = 395942081, and its count is 1 + 49999 % 13 = 2.
  // That gives the 16 bytes "w395942081 (2)\r\n".
  EXPECT_EQ(streamed.substr(streamed.size() - 16), "w395942081 (2)\r\n");
}

}  // namespace
}  // namespace kestrino
