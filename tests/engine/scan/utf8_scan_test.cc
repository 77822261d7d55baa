// The UTF-8 mode: the class of characters of many scripts, words that are
// the same whatever their case, ill-formed bytes, and the counter fed in
// any pieces, on one thread or several, against a plain reference.
#include "engine/count/entry_counter.h"
#include "engine/count/entry_open.h"
#include "engine/scan/utf8_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/words/caseless.h"
#include "engine/count/counter.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

// ---------------------------------------------------------------------------
// The reference: decodes by the definition of a well-formed sequence (the
// value fits the length, is no surrogate, is at most U+10FFFF), any other
// byte standing alone; words are runs of word characters, the same word when
// their caseless forms are equal.

struct RefChar {
  // The byte offset of the character in the decoded text, its length in bytes, and its class bits.
  // A byte that starts no well-formed sequence has length 1 and class 0, so it is neither
  // significant nor part of a word.
  size_t begin, len;
  uint8_t cls;
};

// The decoder walks from the first byte. It takes the length from the lead byte's high bits and
// builds the code point from the low six bits of each continuation byte. Only then does it check
// every condition of well-formedness together. A failure of any kind uses up exactly one byte, so
// decoding goes on at the very next byte, which may itself start a good sequence.
std::vector<RefChar> reference_decode(const std::string& s) {
  std::vector<RefChar> out;
  const auto byte = [&s](size_t i) { return static_cast<uint8_t>(s[i]); };
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = byte(i);
    // Lead patterns 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx give lengths 1 to 4. A continuation
    // byte 10xxxxxx or a byte F8 to FF gives 0, which marks it ill-formed. Example: 0xE2 >> 4 is
    // 14, so the length is 3.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // A sequence that runs past the end of the text is ill-formed, as in "ok\xe2\x82", where the
    // two trailing bytes count as two characters.
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      // Every byte after the lead must be 10xxxxxx. The loop stops at the first byte that is not,
      // leaving ok false.
      ok = (byte(i + k) >> 6) == 2;
      cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // This is the smallest code point each length may carry; a value below it is overlong.
    // Example: C0 AF builds 0x2F, which is under 0x80, so both bytes stand alone.
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // F4 90 80 80 builds 0x110000, above the last code point, and ED A0 80 builds 0xD800, a
    // surrogate. Both are rejected here.
    ok = ok && cp >= kLeast[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    // In E2 82 E2 82 AC the first two bytes fail and become one character each. E2 82 AC still
    // decodes as one character, which gives the 3 characters the "good after bad" case expects.
    if (!ok) len = 1;
    out.push_back({i, len, ok ? utf8_char_class(cp) : uint8_t{0}});
    i += len;
  }
  return out;
}

// Keys each word by its caseless form. The first spelling seen becomes the row, and later
// spellings with the same key only raise its count. Rows stay in order of first appearance because
// new keys are appended to the end of the vectors.
struct RefTally {
  std::vector<std::string> spelling;
  std::vector<int64_t> count;
  std::map<std::string, size_t> by_key;

  void add(const std::string& w) {
    std::string key;
    caseless_form(w, key);
    // The map holds the row index. emplace leaves an existing key as it is, so it->second is the
    // earlier row for a repeat and the new row for a fresh key.
    const auto [it, fresh] = by_key.emplace(key, spelling.size());
    if (fresh) {
      spelling.push_back(w);
      count.push_back(0);
    }
    ++count[it->second];
  }
};

struct RefCounts {
  int64_t chars = 0, significant = 0, lf = 0, cr = 0, words = 0;
};

// Words are maximal runs of characters that have the word bit. A word closes at the first
// character without it, ill-formed bytes included, since their class is 0. Every decoded character
// counts once, whatever its length.
void reference_count(const std::string& s, RefCounts& c, RefTally& tally) {
  std::string word;
  for (const RefChar& ch : reference_decode(s)) {
    ++c.chars;
    c.significant += (ch.cls & kUtf8Significant) != 0;
    // Only the first byte of each character is compared. A lead byte of a longer sequence is never
    // below 0x80, so only the one-byte characters '\n' and '\r' can match.
    c.lf += s[ch.begin] == '\n';
    c.cr += s[ch.begin] == '\r';
    if (ch.cls & kUtf8Word) {
      // The bytes are kept as they stand, so the tally records the text's own spelling and
      // caseless_form builds the key from it.
      word.append(s, ch.begin, ch.len);
    } else if (!word.empty()) {
      tally.add(word);
      ++c.words;
      word.clear();
    }
  }
  if (!word.empty()) {  // the last word of the entry counts too
    tally.add(word);
    ++c.words;
  }
}

// The counter's own field names map onto the reference's fields in the order they are declared.
void expect_counts(const RunCounters& got, const RefCounts& want) {
  EXPECT_EQ(got.num_car, want.chars);
  EXPECT_EQ(got.car_significatif, want.significant);
  EXPECT_EQ(got.num_LF, want.lf);
  EXPECT_EQ(got.num_CR, want.cr);
  EXPECT_EQ(got.nb_mot, want.words);
}

// Rows must match one by one in the same order, not just as a set. The spelling checked is the
// first one seen.
void expect_rows(const Tlist_Mot& got, const RefTally& want) {
  ASSERT_EQ(got.size(), want.spelling.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got.word(i), want.spelling[i]) << "entry " << i;
    EXPECT_EQ(got.count(i), want.count[i]) << want.spelling[i];
  }
}

const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Counts `text` as one entry, fed in pieces that end at `cuts`.
// `words` null: the totals alone, which take another path.
void count_in_pieces(const std::string& text, const std::vector<size_t>& cuts, RunCounters& counters,
                     Tlist_Mot* words, ScanLevel level = best_scan_level()) {
  // Pieces are fed in order, so each cut falls between two feed calls. A cut may land inside a
  // sequence or a word, and the counter has to carry that state into the next call. The cuts must
  // be non-decreasing and no greater than the text size.
  EntryCounter counter(counters, words, nullptr, level, TextMode::utf_8);
  size_t at = 0;
  for (size_t cut : cuts) {
    counter.feed(bytes_of(text) + at, cut - at);
    at = cut;
  }
  // The last piece runs from the final cut to the end and is empty when a cut equals the size.
  // end_entry then closes any word still open, as the reference's last-word rule expects.
  counter.feed(bytes_of(text) + at, text.size() - at);
  counter.end_entry();
}

// ---------------------------------------------------------------------------

TEST(Utf8ClassTest, CharactersOfManyScripts) {
  struct Case {
    const char* what;
    const char* text;  // one character
    bool significant, word;
  };
  const Case cases[] = {
      {"Latin e acute", "\u00e9", true, true},         {"Latin capital E acute", "\u00c9", true, true},
      {"German sharp s", "\u00df", true, true},        {"Greek final sigma", "\u03c2", true, true},
      {"Turkish dotted capital I", "\u0130", true, true}, {"Turkish dotless i", "\u0131", true, true},
      {"Cyrillic zhe", "\u0416", true, true},          {"CJK ideograph", "\u4e2d", true, true},
      {"Hangul syllable", "\ud55c", true, true},       {"combining acute", "\u0301", true, true},
      {"Arabic-Indic three", "\u0663", true, true},    {"superscript two", "\u00b2", true, false},
      {"vulgar half", "\u00bd", true, false},          {"Roman numeral twelve", "\u216b", true, false},
      {"math bold A (plane 1)", "\U0001d400", true, true}, {"emoji", "\U0001f600", false, false},
      {"byte-order mark", "\ufeff", false, false},     {"no-break space", "\u00a0", false, false},
      {"guillemet", "\u00ab", false, false},           {"euro sign", "\u20ac", false, false},
      {"em dash", "\u2014", false, false},             {"ASCII full stop", ".", true, true},
      {"ASCII hyphen", "-", true, false},              {"ASCII space", " ", false, false},
      {"micro sign", "\u00b5", true, true},            {"right single quote", "\u2019", false, false},
  };
  // A single character makes a word exactly when it has the word bit, because end_entry closes
  // that one-character run. So nb_mot is 1 or 0 for each case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunCounters counters;
    Tlist_Mot words;
    count_in_pieces(c.text, {}, counters, &words);
    EXPECT_EQ(counters.num_car, 1);
    EXPECT_EQ(counters.car_significatif, c.significant ? 1 : 0);
    EXPECT_EQ(counters.nb_mot, c.word ? 1 : 0);
  }
}

TEST(Utf8ClassTest, IllFormedBytesAreOneCharacterEach) {
  struct Case {
    const char* what;
    std::string text;
    int64_t chars, words;
  };
  // The expected counts follow the one-byte resync rule. In "a\x80b" the stray byte splits the
  // letters into two words. In "\xe9t\xe9" the lone bytes still leave 't' as one word.
  const Case cases[] = {
      {"stray continuation", "a\x80" "b", 3, 2},
      {"truncated sequence", "\xe2\x82" "A", 3, 1},
      {"truncated at the end", "ok\xe2\x82", 4, 1},
      {"overlong slash", "\xc0\xaf", 2, 0},
      {"overlong three bytes", "\xe0\x80\x80", 3, 0},
      {"surrogate", "\xed\xa0\x80", 3, 0},
      {"past U+10FFFF", "\xf4\x90\x80\x80", 4, 0},
      {"bytes F5 to FF", "\xf5\xff", 2, 0},
      {"good after bad", "\xe2\x82\xe2\x82\xac", 3, 0},
      {"Windows-1252 accents", "\xe9t\xe9", 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunCounters counters;
    Tlist_Mot words;
    count_in_pieces(c.text, {}, counters, &words);
    EXPECT_EQ(counters.num_car, c.chars);
    EXPECT_EQ(counters.nb_mot, c.words);
    // Besides the fixed numbers, every field is checked against the reference decoder, which also
    // tests the reference itself on these edge cases.
    RefCounts ref;
    RefTally tally;
    reference_count(c.text, ref, tally);
    expect_counts(counters, ref);
  }
}

TEST(CaselessTest, WordsEqualWhateverTheirCase) {
  struct Case {
    std::string text;
    std::vector<std::string> rows;  // "spelling (count)"
  };
  const Case cases[] = {
      {"\u00e9t\u00e9 \u00c9t\u00e9 \u00c9T\u00c9", {"\u00e9t\u00e9 (3)"}},
      {"Stra\u00dfe STRASSE strasse", {"Stra\u00dfe (3)"}},
      {"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3 \u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2",
       {"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3 (2)"}},
      {"caf\u00e9 cafe\u0301 CAFE\u0301", {"caf\u00e9 (3)"}},
      {"\u017ftop STOP stop", {"\u017ftop (3)"}},            // long s folds to s
      {"STOP \u017ftop", {"STOP (2)"}},                      // ASCII first, then its caseless twin
      {"\u212aelvin kelvin", {"\u212aelvin (2)"}},           // Kelvin sign folds to k
      {"\u0130stanbul istanbul ISTANBUL", {"\u0130stanbul (1)", "istanbul (2)"}},
      {"\u0131 i I", {"\u0131 (1)", "i (2)"}},
      {"\u00e9t\u00e9 ete \u00c9T\u00c9.", {"\u00e9t\u00e9 (1)", "ete (1)", "\u00c9T\u00c9. (1)"}},
      {"\u0416\u0443\u043a \u0436\u0443\u043a \u0416\u0423\u041a", {"\u0416\u0443\u043a (3)"}},
      // Spellings that differ only in a-z, then long ones that share their
      // first 16 bytes and differ after them.
      {"\u00c9t\u00e9 \u00c9T\u00e9 \u00c9t\u00e9", {"\u00c9t\u00e9 (3)"}},
      {"aaaaaaaaaaaaaaaaaa\u00e9 aaaaaaaaaaaaaaaaaa\u00e8 AAAAAAAAAAAAAAAAAA\u00c9",
       {"aaaaaaaaaaaaaaaaaa\u00e9 (2)", "aaaaaaaaaaaaaaaaaa\u00e8 (1)"}},
      // New words of both kinds, mixed, keep the order they first appear in.
      {"zz \u00e9t\u00e9 aa \u00c9T\u00c9 bb \u00e8 zz", {"zz (2)", "\u00e9t\u00e9 (2)", "aa (1)", "bb (1)", "\u00e8 (1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RunCounters counters;
    Tlist_Mot words;
    count_in_pieces(c.text, {}, counters, &words);
    // Building "spelling (count)" strings lets one comparison check order, spellings and counts
    // together.
    std::vector<std::string> rows;
    for (size_t i = 0; i < words.size(); ++i) {
      rows.push_back(std::string(words.word(i)) + " (" + std::to_string(words.count(i)) + ")");
    }
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(CaselessTest, SortKeyIsTheCaselessForm) {
  Tlist_Mot words;
  RunCounters counters;
  count_in_pieces("Zo\u00eb \u00e9t\u00e9 Apple \u00c9cole banana", {}, counters, &words);
  // Code points of the caseless forms: apple, banana, e\u0301cole, e\u0301te\u0301, zoe\u0308.
  std::vector<size_t> order(words.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorting is stable on the stored keys. "Apple" comes before "banana" despite its capital.
  // "École" comes before "été" because both fold to e and a combining acute, and the next code
  // points are c then t.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return caseless_key_before(words.key(a), words.key(b)); });
  std::vector<std::string> sorted;
  for (size_t i : order) sorted.emplace_back(words.word(i));
  EXPECT_EQ(sorted, (std::vector<std::string>{"Apple", "banana", "\u00c9cole", "\u00e9t\u00e9", "Zo\u00eb"}));
}

// ---------------------------------------------------------------------------

const char* const kTokens[] = {
    "\u00e9t\u00e9", "\u00c9T\u00c9", "Stra\u00dfe", "STRASSE", "\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2",
    "\u4e2d\u6587", "\ud55c\uad6d", "cafe\u0301", "caf\u00e9", "\u0663\u0664", "\u00b2", "\U0001f600",
    "\ufeff", "\u00a0", "word", "WORD", "x.y", "_k", " ", "  ", "\r\n", "\n", "\t", ";", "\xe9", "\x80",
    "\xe2\x82", "\xf0\x9f", "\xc0\xaf", "\xed\xa0\x80", "\u017ftop", "\u212a"};

// At about one step in 60 the builder adds a run of 1 to long_word characters, each é or a, so
// long words cross pieces and blocks. Otherwise, about one step in 8 adds a run of 1 to 100 copies
// of one ASCII byte. The remaining steps add a token from kTokens, which holds good and broken
// sequences, line ends and spaces. The result may overshoot size by one token or run. long_word
// must be at least 1.
std::string random_utf8_text(std::mt19937& rng, size_t size, size_t long_word) {
  std::string out;
  while (out.size() < size) {
    if (rng() % 60 == 0) {
      for (size_t n = 1 + rng() % long_word; n > 0; --n) out += rng() % 2 ? "\u00e9" : "a";
    } else if (rng() % 8 == 0) {
      // The literal holds 11 bytes, so rng() % 11 picks any of them, the space and comma included.
      out.append(1 + rng() % 100, "abcdefgh. ,"[rng() % 11]);  // ASCII stretches for the vector kernels
    } else {
      out += kTokens[rng() % std::size(kTokens)];
    }
  }
  return out;
}

TEST(Utf8CutterTest, EverySplitGivesTheReference) {
  std::mt19937 rng(20);
  const std::string text = random_utf8_text(rng, 400, 10);
  RefCounts want;
  RefTally tally;
  reference_count(text, want, tally);
  // The test tries every cut from 0 to the size, both ends included (where one piece is empty), at
  // each scan level the machine supports.
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    for (ScanLevel level : {ScanLevel::scalar, ScanLevel::ssse3, ScanLevel::avx2}) {
      if (!scan_level_supported(level)) continue;
      SCOPED_TRACE(testing::Message() << "cut at " << cut << ", " << scan_level_name(level));
      RunCounters counters;
      Tlist_Mot words;
      count_in_pieces(text, {cut}, counters, &words, level);
      expect_counts(counters, want);
      expect_rows(words, tally);
      // With no word list the counter takes its totals-only path, which must leave nb_mot at 0. So
      // the reference word count is cleared for this comparison only.
      RunCounters totals;
      count_in_pieces(text, {cut}, totals, nullptr, level);
      RefCounts want_totals = want;
      want_totals.words = 0;
      expect_counts(totals, want_totals);
      // The test stops at the first failing split, so one fault does not print hundreds of traces.
      if (HasFailure()) return;
    }
  }
}

TEST(Utf8CutterTest, RandomPiecesGiveTheReference) {
  std::mt19937 rng(21);
  for (int round = 0; round < 200; ++round) {
    const std::string text = random_utf8_text(rng, rng() % 3000, 40);
    std::vector<size_t> cuts;
    for (size_t at = 0; text.size() > 0;) {
      // Odd rounds cut every 1 to 7 bytes, putting cuts inside most multi-byte sequences; even
      // rounds cut every 1 to 700 bytes. Cuts always stay below the size, so the last piece is
      // never empty here. An empty text gets no cuts.
      at += 1 + rng() % (round % 2 ? 7 : 700);
      if (at >= text.size()) break;
      cuts.push_back(at);
    }
    RefCounts want;
    RefTally tally;
    reference_count(text, want, tally);
    for (ScanLevel level : {ScanLevel::scalar, ScanLevel::ssse3, ScanLevel::avx2}) {
      if (!scan_level_supported(level)) continue;
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << scan_level_name(level));
      RunCounters counters;
      Tlist_Mot words;
      count_in_pieces(text, cuts, counters, &words, level);
      expect_counts(counters, want);
      expect_rows(words, tally);
      RunCounters totals;
      count_in_pieces(text, cuts, totals, nullptr, level);
      RefCounts want_totals = want;
      want_totals.words = 0;
      expect_counts(totals, want_totals);
      if (HasFailure()) return;
    }
  }
}

// Text whose only non-ASCII characters are two-byte sequences takes the
// counters' short way for whole 64-byte chunks; shifting it byte by byte
// puts each sequence, and each broken one, across every chunk edge.
TEST(Utf8CutterTest, TwoByteTextGivesTheReferenceAtEveryShift) {
  // The broken sequences lie a chunk apart, so that each is alone in its chunk.
  const std::string gap(70, ' ');
  // The broken pieces are a lone C3 lead, C3 before a good C3 A9, a stray A9, an overlong C0 80,
  // and DF BF as the highest two-byte value. The 70-space gaps keep each in a chunk of its own.
  const std::string body =
      "caf\u00e9 \u00c9T\u00c9 na\u00efve \u00d7 \u00b2 \u00b5 \u00bd \u03c3\u03bf\u03c6\u03af\u03b1 "
      "\u0434\u0430 \u00a0\u00bb\u00ab x\u00e9\u00e8\u00e0\u00e7\u00e9\u00e8\u00e0\u00e7y" +
      gap + "\xc3 lone" + gap + "\xc3\xc3\xa9 lead lead" + gap + "\xa9 stray" + gap + "\xc0\x80 overlong" + gap +
      "\xdf\xbf end";
  // Prefixing 0 to 63 'a' bytes moves every sequence through each offset of a 64-byte chunk. Three
  // copies of the body make the text span several chunks.
  for (size_t shift = 0; shift < 64; ++shift) {
    std::string text(shift, 'a');
    for (int copy = 0; copy < 3; ++copy) text += body;
    RefCounts want;
    RefTally tally;
    reference_count(text, want, tally);
    // Only the totals-only path runs below, so the expected word count is 0.
    want.words = 0;
    for (ScanLevel level : {ScanLevel::scalar, ScanLevel::ssse3, ScanLevel::avx2}) {
      if (!scan_level_supported(level)) continue;
      SCOPED_TRACE(testing::Message() << "shift " << shift << ", " << scan_level_name(level));
      // There are three ways to feed the text: whole, with a one-byte last piece, and with a cut
      // inside the second chunk that moves with the shift.
      for (const std::vector<size_t>& cuts : {std::vector<size_t>{}, {text.size() - 1}, {64 + shift / 2}}) {
        RunCounters totals;
        count_in_pieces(text, cuts, totals, nullptr, level);
        expect_counts(totals, want);
      }
      if (HasFailure()) return;
    }
  }
}

TEST(Utf8CutterTest, CutPointEndsACharacterOutsideWords) {
  std::mt19937 rng(22);
  for (int round = 0; round < 300; ++round) {
    // Without ASCII breaks now and then, so that the decoding fallback runs.
    std::string text;
    // Tokens 0 to 13 are letters, ideographs, digits or non-ASCII marks and spaces. The first
    // token with ASCII bytes only, "word", is index 14.
    if (round % 3 == 0) {
      while (text.size() < 200) text += kTokens[rng() % 14];
    } else {
      text = random_utf8_text(rng, 300, 20);
    }
    const bool words = round % 2 == 0;
    const size_t from = 0;
    const size_t size = rng() % (text.size() + 1);
    // The cut is asked for within the first size bytes, from offset 0 in every round. With words
    // set, it must also fall outside any word.
    const size_t cut = utf8_cut_point(bytes_of(text), from, size, words);
    ASSERT_LE(cut, size);
    // A cut equal to from gives an empty prefix with no last character to check, so the round is
    // skipped.
    if (cut == from) continue;
    // Decoding the prefix alone and the whole text agree up to the cut, and
    // the character before it is whole and outside words.
    const std::vector<RefChar> whole = reference_decode(text);
    // A cut inside a sequence would make the prefix decode its first bytes as lone characters.
    // Their lengths would then differ from the whole text's decoding.
    const std::vector<RefChar> prefix = reference_decode(text.substr(0, cut));
    ASSERT_LE(prefix.size(), whole.size());
    for (size_t i = 0; i < prefix.size(); ++i) {
      ASSERT_EQ(prefix[i].len, whole[i].len) << "round " << round;
    }
    if (words) {
      // The last character of the prefix must lack the word bit, so no word straddles the cut.
      EXPECT_EQ(prefix.back().cls & kUtf8Word, 0) << "round " << round;
    }
  }
}

// ---------------------------------------------------------------------------

class Utf8ParallelTest : public ::testing::Test {
 protected:
  // Entry files are named by their index, which lets the open callback reach entry next by number.
  std::string path(size_t i) const { return temp_.path() + "/" + std::to_string(i); }

  TempDir temp_;
};

TEST_F(Utf8ParallelTest, BlocksAndPartsGiveWhatOneThreadGives) {
  struct Case {
    unsigned jobs;
    size_t block_size;
    uint64_t part_size;
  };
  // The cases run from one-byte blocks to one-byte parts, so block and part edges fall everywhere,
  // inside sequences and words included.
  const Case cases[] = {{1, 1, kParallelPartSize}, {2, 3, kParallelPartSize}, {2, 17, kParallelPartSize},
                        {3, 256, kParallelPartSize}, {2, 64, 1}, {2, 4096, 100}, {4, 300, 777}};
  std::mt19937 rng(23);
  for (const Case& c : cases) {
    for (int round = 0; round < 4; ++round) {
      // Round 3 of each case runs without a word list, which checks the totals-only path of the
      // pipeline.
      const bool words = round != 3;
      SCOPED_TRACE(testing::Message() << "jobs " << c.jobs << ", blocks of " << c.block_size << ", parts of "
                                      << c.part_size << ", round " << round);
      const size_t count = 1 + rng() % 6;
      std::vector<std::string> texts;
      for (size_t i = 0; i < count; ++i) {
        // Long words reach up to three blocks, capped at 600 bytes, so they cross block edges.
        texts.push_back(random_utf8_text(rng, rng() % 20000, 3 * std::min<uint64_t>(c.block_size, 200)));
        std::ofstream(path(i), std::ios::binary) << texts.back();
      }
      // One thread, entry after entry.
      RunCounters want_totals;
      Tlist_Mot want_words;
      std::vector<RunCounters> want_entries;
      for (const std::string& text : texts) {
        RunCounters entry;
        // The expected result is the one-thread counter. All texts feed one shared word list in
        // entry order, which the pipeline's joined list must match.
        count_in_pieces(text, {}, entry, &want_words);
        // Without words the pipeline reports no word count, so each expected entry is cleared
        // before it joins the totals.
        if (!words) entry.nb_mot = 0;
        close_entry(want_totals, entry);
        want_entries.push_back(entry);
      }
      // The pipeline and the parts.
      RunCounters totals;
      Tlist_Mot got_words;
      std::vector<RunCounters> entries;
      Counter counter(totals, words ? &got_words : nullptr, nullptr, c.jobs, c.block_size, c.part_size);
      counter.set_text_mode(TextMode::utf_8);
      size_t next = 0;
      // The first callback hands out files in order and returns false once all are given. The
      // second collects each entry's counters, and the checks below expect them in entry order.
      counter.run(
          [&](OpenedEntry& entry) {
            if (next == count) return false;
            entry = open_entry(AT_FDCWD, path(next++));
            return true;
          },
          [&](size_t, const CountedEntry& e) { entries.push_back(e.counters); });
      ASSERT_EQ(entries.size(), want_entries.size());
      for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].num_car, want_entries[i].num_car) << "entry " << i;
        EXPECT_EQ(entries[i].car_significatif, want_entries[i].car_significatif) << "entry " << i;
        EXPECT_EQ(entries[i].num_LF, want_entries[i].num_LF) << "entry " << i;
        EXPECT_EQ(entries[i].nb_mot, want_entries[i].nb_mot) << "entry " << i;
      }
      // Of the totals, only characters and words are compared.
      EXPECT_EQ(totals.num_car, want_totals.num_car);
      EXPECT_EQ(totals.nb_mot, want_totals.nb_mot);
      if (words) {
        ASSERT_EQ(got_words.size(), want_words.size());
        for (size_t i = 0; i < got_words.size(); ++i) {
          EXPECT_EQ(got_words.word(i), want_words.word(i)) << "entry " << i;
          EXPECT_EQ(got_words.count(i), want_words.count(i)) << want_words.word(i);
        }
      }
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kestrino
