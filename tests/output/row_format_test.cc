#include "output/row_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/thread_start.h"

namespace kestrino {
namespace {

// Lines of every length from 1 to 20 bytes, now and then one longer than a
// piece, or than a piece and its margin, with counts of one digit and of
// many.
std::string line_of(size_t i) {
  std::string line = std::to_string(i) + std::string(i % 20, 'x');
  if (i % 40000 == 7) line += std::string(kRowPieceSize + 100, 'L');
  if (i % 40000 == 9) line += std::string(kRowPieceSize + 5000, 'M');
  return line;
}
int64_t count_of(size_t i) {
  if (i % 3 == 0) return 0;
  return static_cast<int64_t>(i % 5 == 0 ? i * 1000003 : i % 10);
}

void fill(DictionaryList& list, size_t n) {
  for (size_t i = 0; i < n; ++i) list.add_line(line_of(i));
  for (size_t i = 0; i < n; ++i) {
    if (count_of(i) != 0) list.add_count(i, count_of(i));
  }
}

// A word tally counts every word at least once.
void fill(Tlist_Mot& list, size_t n) {
  for (size_t i = 0; i < n; ++i) list.Add_mot_times(line_of(i), count_of(i) + 1);
}

template <typename List>
std::string rows_one_by_one(const List& list, const std::vector<size_t>* rows) {
  std::string out;
  const size_t count = rows ? rows->size() : list.size();
  for (size_t k = 0; k < count; ++k) {
    append_word_list_row(out, list, rows ? (*rows)[k] : k);
    out += "\r\n";
  }
  return out;
}

bool refuse_threads() { return false; }

template <typename List>
class RowFormatTest : public testing::Test {};
using Lists = testing::Types<DictionaryList, Tlist_Mot>;
TYPED_TEST_SUITE(RowFormatTest, Lists);

// A list long enough to be formatted in chunks, on two threads where its
// words are not copied whole, gives the very bytes of one formatted row by
// row, in list order and in any order asked, and when no thread can start;
// what the sink throws stops it.
TYPED_TEST(RowFormatTest, RowsOfLongListsComeWholeAndInOrder) {
  TypeParam list;
  fill(list, 150001);
  std::vector<size_t> backwards;
  for (size_t i = list.size(); i-- > 0;) {
    if (i % 7 != 3) backwards.push_back(i);
  }
  for (const bool threads : {true, false}) {
    set_thread_start_hook(threads ? nullptr : &refuse_threads);
    const std::vector<size_t>* const orders[] = {nullptr, &backwards};
    for (const std::vector<size_t>* rows : orders) {
      std::string out;
      size_t pieces = 0;
      put_word_list_rows(list, rows, "\r\n", [&](std::string_view piece) {
        out += piece;
        ++pieces;
      });
      const std::string expected = rows_one_by_one(list, rows);
      // Megabytes of rows: a difference is told by where it begins.
      const auto differ = std::mismatch(out.begin(), out.end(), expected.begin(), expected.end());
      EXPECT_TRUE(differ.first == out.end() && differ.second == expected.end())
          << "threads " << threads << ", first difference at byte " << (differ.first - out.begin()) << " of "
          << out.size() << " and " << expected.size();
      EXPECT_GT(pieces, 10u);
    }
    size_t pieces = 0;
    EXPECT_THROW(put_word_list_rows(list, nullptr, "\n",
                                    [&](std::string_view) {
                                      if (++pieces == 5) throw std::runtime_error("disk full");
                                    }),
                 std::runtime_error);
    EXPECT_EQ(pieces, 5u);
  }
  set_thread_start_hook(nullptr);
}

// Short lines copied whole bring no byte past their end into the rows,
// the last line of the room included, whatever lies beyond it.
TEST(RowFormatWholeCopyTest, ShortLinesBringNothingFromBeyondTheirEnd) {
  for (const size_t n : {size_t{1}, size_t{2}, size_t{17}, size_t{5000}}) {
    DictionaryList list;
    std::string expected;
    for (size_t i = 0; i < n; ++i) {
      const std::string line = std::string(1 + i % 16, static_cast<char>('a' + i % 26));
      list.add_line(line + std::to_string(i));
      expected += line + std::to_string(i) + " (0)\n";
    }
    std::string out;
    put_word_list_rows(list, nullptr, "\n", [&](std::string_view piece) { out += piece; });
    EXPECT_EQ(out, expected) << n << " lines";
  }
}

}  // namespace
}  // namespace kestrino
