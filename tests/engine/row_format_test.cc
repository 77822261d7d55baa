#include "engine/row_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/thread_start.h"

namespace kestrino {
namespace {

// Lines of every length from 1 to 20 bytes, now and then one longer than a
// piece, with counts of one digit and of many.
DictionaryList many_lines(size_t n) {
  DictionaryList list;
  for (size_t i = 0; i < n; ++i) {
    std::string line = std::to_string(i) + std::string(i % 20, 'x');
    if (i % 40000 == 7) line += std::string(kRowPieceSize + 100, 'L');
    list.add_line(line);
  }
  for (size_t i = 0; i < n; ++i) {
    if (i % 3 != 0) list.add_count(i, static_cast<int64_t>(i % 5 == 0 ? i * 1000003 : i % 10));
  }
  return list;
}

std::string rows_one_by_one(const DictionaryList& list, const std::vector<size_t>* rows) {
  std::string out;
  const size_t count = rows ? rows->size() : list.size();
  for (size_t k = 0; k < count; ++k) {
    append_word_list_row(out, list, rows ? (*rows)[k] : k);
    out += "\r\n";
  }
  return out;
}

bool refuse_threads() { return false; }

// A list long enough to be formatted on two threads gives the very bytes
// of one formatted row by row, in list order and in any order asked, and
// when no thread can start; what the sink throws stops it.
TEST(RowFormatTest, RowsOfLongListsComeWholeAndInOrder) {
  const DictionaryList list = many_lines(150001);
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

}  // namespace
}  // namespace kestrino
