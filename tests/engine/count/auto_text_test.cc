// The automatic mode against a plain reference that decodes each entry
// whole: UTF-8 when the entry is well-formed UTF-8, else Windows-1252, and
// counts the characters, classes and words of the UTF-8 mode. Every way of
// counting (one thread, the block pipeline, the parts of a large entry,
// with and without a dictionary) must give the reference's encodings,
// counters and rows, whatever the block and part sizes and the jobs.
#include "engine/count/auto_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/words/caseless.h"
#include "engine/dictionary/dictionary.h"
#include "engine/count/counter.h"
#include "engine/scan/utf8_kernel.h"
#include "engine/scan/utf8_scan.h"
#include "engine/scan/windows_1252.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

// One test entry: a label for failure traces, its raw bytes (written to a file named by its index
// in the table), and the encoding the whole-entry check is expected to pick.
struct Entry {
  const char* name;
  std::string bytes;
  // reference() asserts this against is_utf8_text on the whole bytes, so a wrong table row fails
  // there and not as a counter mismatch.
  TextMode encoding;  // as the reference decides it
};

// Repeats `text` until `size` bytes are reached, whole copies only.
std::string repeated(const std::string& text, size_t size) {
  // Because only whole copies are appended, the result can pass `size` by up to one copy less a
  // byte, and a multibyte character is never cut at the end.
  std::string out;
  while (out.size() < size) out += text;
  return out;
}

// Two-, three- and four-byte UTF-8 sequences, CRLF and LF line ends, and one word in several
// capitalisations, so that rows keyed by caseless form must keep the first spelling seen.
const std::string kFrench =
    "L\u2019\u00e9t\u00e9 dernier, l\u2019\u00c9cole fran\u00e7aise a re\u00e7u \u00ab na\u00efve \u00bb "
    "Zo\u00eb et Fran\u00e7ois.\r\n\u00c9t\u00e9, \u00e9t\u00e9, \u00c9T\u00c9. \u00c7a co\u00fbte 3,50 "
    "\u20ac \u2014 d\u00e9j\u00e0 vu. \u0416\u0443\u043a \u03a3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2 "
    "\u4e2d\u6587 \U0001f600 Stra\u00dfe STRASSE\n";

// Every accented capital of Windows-1252, and the small letters, in words;
// the euro sign, quotes and the five bytes the code page leaves undefined.
std::string windows_1252_text() {
  std::string words;
  // b + 0x20 gives the small letter of each capital, e.g. 0xC9 with 0xE9, so each word pairs both
  // cases of one letter.
  for (int b = 0xC0; b <= 0xDE; ++b) {
    if (b == 0xD7) continue;  // the multiplication sign
    words += static_cast<char>(b);
    words += "t";
    words += static_cast<char>(b + 0x20);
    words += ' ';
  }
  // Bytes from 0x80 to 0x9F, including the five undefined ones, appear alone; none of them can
  // start or continue well-formed UTF-8 here, so the whole text is told as Windows-1252.
  return words + "\x8Aa\x9A \x8C\x9C \x8E\x9E \x9F\xFF \x80 \x93x\x94 \x81\x8D\x8F\x90\x9D \xAA\xBA\xB2\xB5 "
                 "co\xFBte \xC9l\xE9ment \xE9l\xE9ment o\xF9 \xE2ge.\n";
}

std::vector<Entry> entries_table() {
  // Past the first block and past a part boundary of the counts below.
  const std::string long_utf8 = repeated(kFrench, 90000);
  // One bad byte 40 bytes before the end: the first 90000-odd bytes are valid UTF-8, yet the whole
  // entry must count as Windows-1252.
  std::string bad_near_end = long_utf8;
  bad_near_end.insert(bad_near_end.size() - 40, "\xFF");
  std::string bad_early = long_utf8;
  bad_early.insert(300, "\xE9");
  return {
      {"ascii", "Begin end. begin_2 3.14\r\n(x+y);\n", TextMode::utf_8},
      {"utf-8", kFrench, TextMode::utf_8},
      {"utf-8 with a byte-order mark", "\xEF\xBB\xBF" + kFrench, TextMode::utf_8},
      {"windows-1252", windows_1252_text(), TextMode::windows_1252},
      {"long utf-8", long_utf8, TextMode::utf_8},
      {"long utf-8, a bad byte near its end", bad_near_end, TextMode::windows_1252},
      {"long utf-8, a bad byte early", bad_early, TextMode::windows_1252},
      {"long windows-1252", repeated(windows_1252_text(), 70000), TextMode::windows_1252},
      {"empty", "", TextMode::utf_8},
      {"utf-8 cut at its end", "d\u00e9j\u00e0 \xC3", TextMode::windows_1252},
      {"utf-8 ending in a word", "fin \u00e9t\u00e9", TextMode::utf_8},
  };
}

// Filled the same way by reference() and by count(), so expect_same can compare the two field by
// field.
struct Outcome {
  std::vector<TextMode> encodings;
  std::vector<RunCounters> counters;
  RunCounters totals;
  std::vector<std::string> rows;  // word (count), in order of first appearance
  // Each dictionary line as "line (count)", in the list's own order.
  std::vector<std::string> dictionary;
};

// Each entry decoded whole, then counted by the UTF-8 mode's rules.
Outcome reference(const std::vector<Entry>& entries, bool words, DictionaryList* dico) {
  Outcome out;
  // Rows in order of first appearance, each holding the first spelling met; `index` maps a
  // caseless form to its slot here.
  std::vector<std::pair<std::string, int64_t>> tally;
  std::map<std::string, size_t> index;  // by caseless form
  // Raw bytes of every entry, undecoded and run together, because the dictionary matches bytes
  // across entry ends, not the decoded text.
  std::string all_bytes;
  for (const Entry& e : entries) {
    all_bytes += e.bytes;
    const auto* data = reinterpret_cast<const uint8_t*>(e.bytes.data());
    const bool utf8 = is_utf8_text(data, e.bytes.size());
    EXPECT_EQ(utf8 ? TextMode::utf_8 : TextMode::windows_1252, e.encoding) << e.name;
    // From here on the text is UTF-8 whatever the entry was, so every decode below must return a
    // positive length.
    const std::string text = utf8 ? e.bytes : windows_1252_to_utf8(e.bytes);
    RunCounters c;
    std::string word;
    const auto end_word = [&] {
      if (word.empty()) return;
      ++c.nb_mot;
      std::string key;
      caseless_form(word, key);
      // emplace leaves an existing key alone, so a later spelling such as "ÉTÉ" adds to the row of
      // the first one.
      const auto [at, added] = index.emplace(key, tally.size());
      if (added) tally.emplace_back(word, 0);
      ++tally[at->second].second;
      word.clear();
    };
    for (size_t i = 0; i < text.size();) {
      char32_t cp = 0;
      const int len = utf8_decode_at(reinterpret_cast<const uint8_t*>(text.data()) + i, text.size() - i, cp);
      EXPECT_GT(len, 0) << e.name;
      const uint8_t cls = utf8_char_class(cp);
      ++c.num_car;
      c.car_significatif += (cls & kUtf8Significant) != 0;
      c.num_LF += cp == '\n';
      c.num_CR += cp == '\r';
      // With words off nothing is appended, nb_mot stays 0 and no row is made; the character
      // counters are kept either way.
      if (words && (cls & kUtf8Word)) {
        // The word is built from the decoded UTF-8 bytes, so a Windows-1252 word is tallied in its
        // UTF-8 form.
        word.append(text, i, static_cast<size_t>(len));
      } else if (words) {
        end_word();
      }
      i += static_cast<size_t>(len);
    }
    // Flushes a word that runs to the end of the entry; `word` is per entry, so no word reaches
    // across two entries.
    end_word();
    c.file_count = 1;
    add_counters(out.totals, c);
    out.encodings.push_back(e.encoding);
    out.counters.push_back(c);
  }
  for (const auto& [w, count] : tally) out.rows.push_back(w + " (" + std::to_string(count) + ")");
  if (dico) {
    DictionaryMatcher matcher(*dico);
    matcher.feed(reinterpret_cast<const uint8_t*>(all_bytes.data()), all_bytes.size());
    // Counts are only read from the list after sync_entries, as count() also does.
    matcher.sync_entries();
    for (size_t i = 0; i < dico->size(); ++i) {
      out.dictionary.push_back(std::string(dico->line(i)) + " (" + std::to_string(dico->count(i)) + ")");
    }
  }
  return out;
}

void fill_dictionary(DictionaryList& list) {
  // Both "été" in UTF-8 and in Windows-1252 bytes, and the lone byte 0xFF, so raw-byte matches are
  // checked in both encodings.
  for (const char* w : {"\xc3\xa9t\xc3\xa9", "\xe9t\xe9", "co", "\xFF", "ab"}) list.add_line(w);
}

class AutoTextTest : public ::testing::Test {
 protected:
  // Each entry is written once per fixture, to a file named by its index, and read back through
  // open_entry by count().
  AutoTextTest() : entries_(entries_table()) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      std::ofstream(path(i), std::ios::binary) << entries_[i].bytes;
    }
  }

  std::string path(size_t i) const { return temp_.path() + "/" + std::to_string(i); }

  // Counts the files listed in `which`, in that order, with a fresh word list and dictionary, so
  // its Outcome lines up with reference() over the same entries.
  Outcome count(const std::vector<size_t>& which, unsigned jobs, size_t block_size, uint64_t part_size,
                bool words, bool dico) const {
    Outcome out;
    Tlist_Mot list;
    DictionaryList dictionary;
    if (dico) fill_dictionary(dictionary);
    DictionaryMatcher matcher(dictionary);
    Counter counter(out.totals, words ? &list : nullptr, dico ? &matcher : nullptr, jobs, block_size,
                            part_size);
    counter.set_text_mode(TextMode::automatic);
    size_t next = 0;
    counter.run(
        [&](OpenedEntry& entry) {
          // Returning false tells the run that no entry is left.
          if (next == which.size()) return false;
          entry = open_entry(AT_FDCWD, path(which[next++]));
          return true;
        },
        [&](size_t, const CountedEntry& counted) {
          EXPECT_TRUE(counted.outcome.readable) << counted.outcome.reason;
          out.encodings.push_back(counted.encoding);
          out.counters.push_back(counted.counters);
        });
    // The dictionary counts are read only after this sync, once the run has returned.
    matcher.sync_entries();
    for (size_t i = 0; i < list.size(); ++i) {
      out.rows.push_back(std::string(list.word(i)) + " (" + std::to_string(list.count(i)) + ")");
    }
    for (size_t i = 0; i < dictionary.size(); ++i) {
      out.dictionary.push_back(std::string(dictionary.line(i)) + " (" + std::to_string(dictionary.count(i)) + ")");
    }
    return out;
  }

  TempDir temp_;
  std::vector<Entry> entries_;
};

void expect_same(const RunCounters& a, const RunCounters& b) {
  EXPECT_EQ(a.num_car, b.num_car);
  EXPECT_EQ(a.car_significatif, b.car_significatif);
  EXPECT_EQ(a.num_LF, b.num_LF);
  EXPECT_EQ(a.num_CR, b.num_CR);
  EXPECT_EQ(a.file_count, b.file_count);
  EXPECT_EQ(a.nb_mot, b.nb_mot);
}

void expect_same(const Outcome& got, const Outcome& want, const std::vector<Entry>& entries,
                 const std::vector<size_t>& which) {
  // Asserted first so that indexing by k below stays within both outcomes.
  ASSERT_EQ(got.encodings.size(), which.size());
  for (size_t k = 0; k < which.size(); ++k) {
    SCOPED_TRACE(entries[which[k]].name);
    EXPECT_EQ(got.encodings[k], want.encodings[k]);
    expect_same(got.counters[k], want.counters[k]);
  }
  expect_same(got.totals, want.totals);
  EXPECT_EQ(got.rows, want.rows);
  EXPECT_EQ(got.dictionary, want.dictionary);
}

TEST_F(AutoTextTest, EachEntryIsCountedAsTheWholeEntryDecodedGives) {
  struct Case {
    unsigned jobs;
    size_t block_size;
    uint64_t part_size;  // small: the long entries are counted in parts
  };
  // Default block and part sizes, small blocks, and parts of 20000 or 30000 bytes, under the size
  // of the long entries so they are counted in several parts; 61-byte blocks end inside multibyte
  // sequences.
  const Case cases[] = {{1, kReadBlock, kParallelPartSize}, {1, 4096, kParallelPartSize},
                        {4, 4096, kParallelPartSize},          {3, 1000, 20000},
                        {6, 16384, 30000},                    {2, 61, kParallelPartSize}};
  std::vector<size_t> all;
  for (size_t i = 0; i < entries_.size(); ++i) all.push_back(i);
  for (const bool words : {true, false}) {
    for (const bool dico : {false, true}) {
      DictionaryList dictionary;
      if (dico) fill_dictionary(dictionary);
      // Each entry alone, then the folder mixing them all: one tally.
      std::vector<std::vector<size_t>> runs;
      for (size_t i = 0; i < entries_.size(); ++i) runs.push_back({i});
      // The last run holds every entry in table order, so rows and dictionary counts gather across
      // all of them.
      runs.push_back(all);
      for (const std::vector<size_t>& which : runs) {
        std::vector<Entry> picked;
        for (const size_t i : which) picked.push_back(entries_[i]);
        DictionaryList fresh;
        // A fresh list per run, so the reference's dictionary counts start from zero like
        // count()'s.
        if (dico) fill_dictionary(fresh);
        const Outcome want = reference(picked, words, dico ? &fresh : nullptr);
        for (const Case& c : cases) {
          SCOPED_TRACE(testing::Message() << "words " << words << ", dictionary " << dico << ", "
                                          << which.size() << " entries, jobs " << c.jobs << ", blocks of "
                                          << c.block_size << ", parts of " << c.part_size);
          expect_same(count(which, c.jobs, c.block_size, c.part_size, words, dico), want, entries_, which);
        }
      }
    }
  }
}

// The progress of an entry counts its bytes read, never its characters,
// and never goes back, even where an entry is counted a second time.
TEST_F(AutoTextTest, ProgressCountsBytesInEveryMode) {
  const struct {
    unsigned jobs;
    uint64_t part_size;
    bool dico;
  } cases[] = {{1, kParallelPartSize, false}, {4, kParallelPartSize, false}, {3, 20000, false}, {3, 20000, true}};
  for (const TextMode mode : {TextMode::windows_1252, TextMode::utf_8, TextMode::automatic}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", jobs " << c.jobs << ", parts of "
                                      << c.part_size << ", dictionary " << c.dico);
      RunCounters totals;
      Tlist_Mot list;
      DictionaryList dictionary;
      fill_dictionary(dictionary);
      DictionaryMatcher matcher(dictionary);
      Counter counter(totals, &list, c.dico ? &matcher : nullptr, c.jobs, 4096, c.part_size);
      counter.set_text_mode(mode);
      // The highest byte count reported for each entry; it starts at 0, which is also what an
      // empty entry must end with.
      std::vector<uint64_t> last(entries_.size(), 0);
      size_t next = 0;
      counter.run(
          [&](OpenedEntry& entry) {
            if (next == entries_.size()) return false;
            entry = open_entry(AT_FDCWD, path(next++));
            return true;
          },
          [&](size_t i, const CountedEntry&) { EXPECT_EQ(last[i], entries_[i].bytes.size()) << entries_[i].name; },
          [&](size_t i, uint64_t bytes) {
            // Progress may repeat a value but never drop below it, nor pass the file size.
            EXPECT_GE(bytes, last[i]) << entries_[i].name;
            EXPECT_LE(bytes, entries_[i].bytes.size()) << entries_[i].name;
            last[i] = bytes;
          });
    }
  }
}

TEST(AutoText, ToldFromTheWholeText) {
  const struct {
    const char* bytes;
    bool utf8;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xEF\xBB\xBF\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xE9t\xE9", false},
      {"\xC3", false},              // cut by the end
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"0123456789abcdef0123456789abcdef\x80", false},
  };
  for (const auto& c : cases) {
    const std::string s = c.bytes;
    EXPECT_EQ(is_utf8_text(reinterpret_cast<const uint8_t*>(s.data()), s.size()), c.utf8) << s;
  }
}

TEST(Windows1252, EveryByteIsOneCodePoint) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // All 256 byte values, then the first 77 again, so the conversion is checked past a first pass
  // over the table.
  const std::string utf8 = windows_1252_to_utf8(all + all.substr(0, 77));
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  size_t at = 0;
  for (int k = 0; k < 256 + 77; ++k) {
    const auto b = static_cast<uint8_t>(k % 256);
    char32_t cp = 0;
    // Each input byte must decode to exactly one code point equal to windows_1252_code_point of
    // that byte.
    const int len = utf8_decode_at(p + at, utf8.size() - at, cp);
    ASSERT_GT(len, 0) << k;
    EXPECT_EQ(cp, windows_1252_code_point(b)) << k;
    at += static_cast<size_t>(len);
  }
  // No byte is left over, so no input byte produced more than one code point.
  EXPECT_EQ(at, utf8.size());
  EXPECT_EQ(windows_1252_code_point(0x80), U'\u20AC');
  EXPECT_EQ(windows_1252_code_point(0x9F), U'\u0178');
  EXPECT_EQ(windows_1252_code_point(0xE9), U'\u00E9');
  for (const uint8_t undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    // Each of the five undefined bytes maps to the code point of the same value.
    EXPECT_EQ(windows_1252_code_point(undefined), char32_t{undefined});
  }
}

}  // namespace
}  // namespace kestrino
