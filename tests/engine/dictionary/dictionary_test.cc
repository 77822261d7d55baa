#include "engine/dictionary/dictionary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/dictionary/dictionary_automaton.h"
#include "engine/dictionary/dictionary_listing.h"
#include "engine/dictionary/dictionary_runs.h"
#include "engine/dictionary/line_starts.h"
#include "platform/io_error.h"
#include "substring_counts.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

// The counting rule in its plainest form: each line searched on its own
// from the left over the whole stream, resuming just past every occurrence.
std::vector<int64_t> reference_counts(const std::vector<std::string>& lines, const std::string& stream) {
  std::vector<int64_t> counts;
  for (const std::string& line : lines) {
    int64_t n = 0;
    for (size_t at = stream.find(line); at != std::string::npos; at = stream.find(line, at + line.size())) ++n;
    counts.push_back(n);
  }
  return counts;
}

// The line rules in their plainest form: a CR is never kept, LF ends a
// line, Ctrl-Z ends the file, empty and repeated lines make no entry.
std::vector<std::string> reference_lines(const std::string& file) {
  std::vector<std::string> lines;
  std::set<std::string> seen;
  std::string line;
  auto end_line = [&] {
    if (!line.empty() && seen.insert(line).second) lines.push_back(line);
    line.clear();
  };
  for (const char c : file) {
    if (c == 26) break;
    if (c == '\n') {
      end_line();
    } else if (c != '\r') {
      line += c;
    }
  }
  end_line();
  return lines;
}

std::vector<std::string> words_of(const DictionaryList& list) {
  std::vector<std::string> words;
  for (size_t i = 0; i < list.size(); ++i) words.emplace_back(list.line(i));
  return words;
}

std::vector<int64_t> counts_of(const DictionaryList& list) {
  std::vector<int64_t> counts;
  for (size_t i = 0; i < list.size(); ++i) counts.push_back(list.count(i));
  return counts;
}

struct Loaded {
  DictionaryStatus status;
  DictionaryList list;
  int lines = 0;
};

// The file read both ways, whole and by blocks, which must agree line for
// line and call for call.
Loaded load_bytes(const std::string& bytes, DictionaryOptions options = {}) {
  TempDir dir;
  const std::string path = dir.write("dico.txt", bytes);
  Loaded whole{DictionaryStatus::missing, DictionaryList(), 0};
  whole.status = Lecture_du_dictionnaire(path, whole.list, [&] { ++whole.lines; }, options);
  options.whole_up_to = 0;
  Loaded by_blocks{DictionaryStatus::missing, DictionaryList(), 0};
  by_blocks.status = Lecture_du_dictionnaire(path, by_blocks.list, [&] { ++by_blocks.lines; }, options);
  EXPECT_EQ(whole.status, by_blocks.status);
  EXPECT_EQ(whole.lines, by_blocks.lines);
  for (size_t i = 0; i < std::min(whole.list.size(), by_blocks.list.size()); ++i) {
    EXPECT_EQ(whole.list.line(i), by_blocks.list.line(i)) << "entry " << i;
  }
  EXPECT_EQ(whole.list.size(), by_blocks.list.size());
  return by_blocks;
}

// Every kind of matcher, forced, and the one chosen while the lines are
// still being listed on a thread of their own.
struct Kind {
  const char* name;
  MatcherKind kind;
  bool listed_apart;
};
constexpr Kind kKinds[] = {
    {"automaton", MatcherKind::automaton, false},
    {"runs", MatcherKind::runs, false},
    {"chosen while listed apart", MatcherKind::automatic, true},
};

// The counts of every line of `file` in `entries`, fed one after the
// other, by the matcher of kind `kind`; the lines go to `lines`.
std::vector<int64_t> counts_by_kind(const std::string& file, const std::vector<std::string>& entries, const Kind& kind,
                                    std::vector<std::string>* lines = nullptr) {
  DictionaryList list;
  std::unique_ptr<DictionaryListing> listing;
  if (kind.listed_apart) {
    ByteBuffer bytes;
    bytes.resize(file.size());
    if (!file.empty()) std::memcpy(bytes.data(), file.data(), file.size());
    listing = std::make_unique<DictionaryListing>(list, std::move(bytes), DictionaryOptions{});
  } else {
    TempDir dir;
    Lecture_du_dictionnaire(dir.write("dico.txt", file), list, {});
  }
  {
    DictionaryMatcher matcher(list, listing.get(), kind.kind);
    for (const std::string& entry : entries) matcher.feed(reinterpret_cast<const uint8_t*>(entry.data()), entry.size());
    matcher.sync_entries();
    if (kind.kind != MatcherKind::automatic) EXPECT_EQ(matcher.kind(), kind.kind);
  }
  if (listing) listing->wait();
  std::vector<int64_t> counts;
  for (size_t i = 0; i < list.size(); ++i) {
    counts.push_back(list.count(i));
    if (lines != nullptr) lines->emplace_back(list.line(i));
  }
  return counts;
}

const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct Expected {
  std::string word;
  int64_t count;
};

TEST(DictionaryTest, CountsEachLineFromTheLeftWithoutOverlap) {
  const struct {
    const char* what;
    std::vector<std::string> scanned_entries;
    std::string dictionary;
    std::vector<Expected> entries;
  } cases[] = {
      {"aa in aaaa", {"aaaa"}, "aa\n", {{"aa", 2}}},
      {"aa in aaa", {"aaa"}, "aa\n", {{"aa", 1}}},
      {"ab in aab", {"aab"}, "ab\n", {{"ab", 1}}},
      {"abc in ababc", {"ababc"}, "abc\n", {{"abc", 1}}},
      {"le in belle nouvelle", {"belle nouvelle"}, "le\n", {{"le", 2}}},
      {"le in elle le", {"elle le"}, "le\n", {{"le", 2}}},
      {"never found counts 0", {"belle nouvelle elle"}, "le\nzz\n", {{"le", 3}, {"zz", 0}}},
      {"case tells lines apart", {"Le le le"}, "Le\nle\n", {{"Le", 1}, {"le", 2}}},
      {"case counts exactly", {"Le LE lE"}, "Le\r\nle\r\n", {{"Le", 1}, {"le", 0}}},
      {"a repeated line adds nothing", {"le"}, "le\nle\r\nzz\nle", {{"le", 1}, {"zz", 0}}},
      {"inside words", {"table lettre"}, "le\n", {{"le", 2}}},
      {"lines overlap each other", {"abcab"}, "ab\nabc\nb\nbca\n", {{"ab", 2}, {"abc", 1}, {"b", 2}, {"bca", 1}}},
      {"a line inside another", {"aaaaa"}, "aaa\na\naa\n", {{"aaa", 1}, {"a", 5}, {"aa", 2}}},
      {"split over two entries", {"say hel", "lo there"}, "hello\n", {{"hello", 1}}},
      {"split over three entries", {"he", "l", "lo"}, "hello\n", {{"hello", 1}}},
      {"overlap over an entry's end", {"aa", "a", "a"}, "aa\n", {{"aa", 2}}},
      {"nothing scanned", {}, "ab\n", {{"ab", 0}}},
      {"trailing space", {"le le"}, "le \n", {{"le ", 1}}},
      {"CR-only file", {"abcd ab cd"}, "ab\rcd\r", {{"abcd", 1}}},
      {"Ctrl-Z after line 1", {"ab cd"}, std::string("ab\n\x1a") + "cd\n", {{"ab", 1}}},
      {"Ctrl-Z mid-line", {"ab"}, std::string("ab\x1a") + "cd", {{"ab", 1}}},
      {"empty lines", {"x"}, "\n\r\n\r\r\nx\n\n", {{"x", 1}}},
      {"no last line end", {"bc"}, "a\nbc", {{"a", 0}, {"bc", 1}}},
      {"empty file", {"anything"}, "", {}},
      {"bytes above 127", {"\xe9t\xe9 \xc9T\xc9"}, "\xe9t\xe9\n", {{"\xe9t\xe9", 1}}},
      {"NUL and tab kept", {std::string("a\0b\ta\0b\t", 8)}, std::string("a\0b\t\n", 5),
       {{std::string("a\0b\t", 4), 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded d = load_bytes(c.dictionary);
    ASSERT_EQ(d.status, DictionaryStatus::loaded);
    std::string stream;
    for (const std::string& entry : c.scanned_entries) stream += entry;
    std::vector<std::string> words;
    std::vector<int64_t> counts;
    for (const Expected& e : c.entries) {
      words.push_back(e.word);
      counts.push_back(e.count);
    }
    EXPECT_EQ(words_of(d.list), words);
    for (const Kind& kind : kKinds) {
      std::vector<std::string> lines;
      EXPECT_EQ(counts_by_kind(c.dictionary, c.scanned_entries, kind, &lines), counts) << kind.name;
      EXPECT_EQ(lines, words) << kind.name;
    }
    // The table and the plain rule agree.
    EXPECT_EQ(reference_lines(c.dictionary), words);
    EXPECT_EQ(reference_counts(words, stream), counts);
  }
}

TEST(DictionaryTest, AfterLineRunsForEveryLineEmptyOrNot) {
  const struct {
    std::string bytes;
    int lines;
  } cases[] = {
      {"", 0},        {"a", 1},       {"a\n", 1},     {"a\n\nb", 3},
      {"a\r\n\r\n", 2}, {"\r", 1},    {"\r\r\n", 1},  {std::string("a\n\x1a" "b\n"), 1},
      {std::string("\x1a" "a\n"), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load_bytes(c.bytes).lines, c.lines) << c.bytes;
  }
}

TEST(DictionaryTest, ByteOrderMarkIsLeftOutOnlyWhenAskedAndOnlyAtTheStart) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::string bytes;
    bool skip;
    std::vector<std::string> words;
  } cases[] = {
      {bom + "ab\ncd", true, {"ab", "cd"}},
      {bom + "ab\ncd", false, {bom + "ab", "cd"}},
      {bom + "\r\nab", true, {"ab"}},
      {bom, true, {}},
      {"ab\n" + bom + "cd", true, {"ab", bom + "cd"}},
      {bom + bom + "x", true, {bom + "x"}},
      {"\xEF\xBB", true, {"\xEF\xBB"}},
      {"\xEF\xBBx\n", true, {"\xEF\xBBx"}},
      {"\xEF\n", true, {"\xEF"}},
      {std::string("\xEF\xBB\x1a" "x"), true, {"\xEF\xBB"}},
  };
  for (const auto& c : cases) {
    Loaded d = load_bytes(c.bytes, DictionaryOptions{c.skip});
    EXPECT_EQ(words_of(d.list), c.words) << c.bytes << (c.skip ? " skipped" : " kept");
  }
}

TEST(DictionaryTest, MissingFileOrFolderIsMissing) {
  TempDir dir;
  DictionaryList list;
  int lines = 0;
  auto count = [&] { ++lines; };
  EXPECT_EQ(Lecture_du_dictionnaire(dir.path() + "/absent.txt", list, count), DictionaryStatus::missing);
  EXPECT_EQ(Lecture_du_dictionnaire(dir.path(), list, count), DictionaryStatus::missing);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(lines, 0);
}

TEST(DictionaryTest, ReadErrorThrows) {
  // Exists as a regular file, but reading it fails with EIO.
  DictionaryList list;
  EXPECT_THROW(Lecture_du_dictionnaire("/proc/self/mem", list, nullptr), IoError);
}

TEST(DictionaryTest, LinesHaveNoLengthLimit) {
  std::string word(3 * 1024 * 1024 + 7, 'x');
  word[70000] = 'y';  // a line spanning several read blocks
  Loaded d = load_bytes(word + "\r\nshort\n" + word);
  ASSERT_EQ(d.list.size(), 2u);
  EXPECT_EQ(d.list.line(0), word);
  EXPECT_EQ(d.list.line(1), "short");
  const std::string scanned = "short" + word + word.substr(0, 100);
  for (const Kind& kind : kKinds) {
    EXPECT_EQ(counts_by_kind(word + "\r\nshort\n" + word, {scanned}, kind), (std::vector<int64_t>{1, 1})) << kind.name;
  }
}

// Files of many read blocks, where some blocks hold no CR and others do, so
// that lines cross from one kind of block into the other.
TEST(DictionaryTest, FilesOfManyBlocksAgreeWithTheLineRules) {
  std::mt19937 rng(7);
  auto file_of = [&](size_t size, int cr_from, int cr_to) {
    std::string file;
    while (file.size() < size) {
      // Most lines are new, so that a line cut wrong at a block's end
      // shows as a line of its own.
      const int len = static_cast<int>(rng() % 12);
      for (int k = 0; k < len; ++k) file.push_back("abc"[rng() % 3]);
      const int kb = static_cast<int>(file.size() / 1024);
      if (kb >= cr_from && kb < cr_to && rng() % 3 == 0) file += rng() % 2 ? "\r" : "\r\r";
      file.push_back('\n');
    }
    return file;
  };
  auto expected_calls = [](const std::string& file) {
    const std::string read = file.substr(0, std::min(file.find('\x1a'), file.size()));
    const size_t ends = static_cast<size_t>(std::count(read.begin(), read.end(), '\n'));
    return static_cast<int>(ends + (read.empty() || read.back() == '\n' ? 0 : 1));
  };
  std::vector<std::string> files = {file_of(300000, 0, 0), file_of(300000, 100, 140), file_of(300000, 0, 1000)};
  files.push_back(files[1] + "abcab");
  files.push_back(files[0] + "ab\r");
  files.push_back(files[0].substr(0, 200003) + '\x1a' + "zz\n");
  files.push_back(files[1].substr(0, 131075) + '\x1a');
  for (const std::string& file : files) {
    const Loaded d = load_bytes(file);
    EXPECT_EQ(words_of(d.list), reference_lines(file)) << file.size();
    EXPECT_EQ(d.lines, expected_calls(file)) << file.size();
  }
}

// Lines of every length up to past two words, told apart by one byte
// anywhere, or alike.
TEST(DictionaryTest, SameLineLooksAtEveryByte) {
  for (size_t n = 0; n <= 40; ++n) {
    std::string a(n, 'a');
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<char>('a' + i % 26);
    EXPECT_TRUE(dictionary_hash::same_line(a, std::string(a))) << n;
    EXPECT_FALSE(dictionary_hash::same_line(a, a + "x")) << n;
    for (size_t at = 0; at < n; ++at) {
      std::string b = a;
      b[at] = '\xff';
      EXPECT_FALSE(dictionary_hash::same_line(a, b)) << n << " at " << at;
    }
  }
}

// A 32-bit build hashes lines through the product put together from four
// 32-bit products; it must give the hashes of the 128-bit one.
#if defined(__SIZEOF_INT128__)
TEST(DictionaryTest, ProductInHalvesFoldsAsTheWholeOne) {
  std::vector<std::pair<uint64_t, uint64_t>> cases = {
      {0, 0}, {1, 1}, {~0ull, ~0ull}, {~0ull, 1}, {0xFFFFFFFFull, 0xFFFFFFFFull},
      {0x100000000ull, 0x100000000ull}, {dictionary_hash::kMix0, dictionary_hash::kMix1}};
  std::mt19937_64 random(39);
  for (int i = 0; i < 1000; ++i) cases.emplace_back(random(), random());
  for (const auto& [a, b] : cases) {
    const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
    const uint64_t whole = static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
    EXPECT_EQ(dictionary_hash::multiply_fold_in_halves(a, b), whole) << a << " * " << b;
  }
}
#endif

TEST(DictionaryTest, ManyLinesKeepTheirOrderAndTheirBytes) {
  DictionaryList list;
  std::vector<std::string> expected;
  for (int i = 0; i < 100000; ++i) {
    const std::string w = "w" + std::to_string(i * 7919 % 100000);
    EXPECT_TRUE(list.add_line(w));
    EXPECT_FALSE(list.add_line(w));
    expected.push_back(w);
    std::string upper = w;
    upper[0] = 'W';
    EXPECT_TRUE(list.add_line(upper));
    expected.push_back(upper);
  }
  EXPECT_EQ(words_of(list), expected);
}

// Offsets kept by their low bits alone come back whole past every wrap,
// a jump over several wraps at once included: here 8 bits stand for 32.
TEST(DictionaryTest, LineStartsComeBackWholePastTheirLowBits) {
  LineStarts<uint8_t> starts;
  std::vector<uint64_t> expected;
  uint64_t at = 0;
  for (const uint64_t step : {0, 1, 200, 55, 1, 0, 255, 256, 257, 700, 3, 0, 1024, 9, 65536, 1, 255}) {
    at += step;
    starts.push_back(at);
    expected.push_back(at);
  }
  ASSERT_EQ(starts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(starts[i], expected[i]) << i;
}

std::string random_text(std::mt19937& rng, const std::string& alphabet, size_t max_len) {
  std::uniform_int_distribution<size_t> len(1, max_len);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string w(len(rng), '\0');
  for (char& c : w) c = alphabet[pick(rng)];
  return w;
}

std::string byte_range(int from, int to) {
  std::string s;
  for (int b = from; b <= to; ++b) s.push_back(static_cast<char>(b));
  return s;
}

// Random lines, often a prefix, an extension or a repeat of an earlier one.
std::vector<std::string> random_lines(std::mt19937& rng, const std::string& alphabet, int most) {
  std::uniform_int_distribution<int> lines(1, most), coin(0, 3);
  std::vector<std::string> made;
  const int n = lines(rng);
  for (int i = 0; i < n; ++i) {
    std::string w = random_text(rng, alphabet, 6);
    if (!made.empty() && coin(rng) == 0) {
      const std::string& base = made[rng() % made.size()];
      w = coin(rng) < 2 ? base.substr(0, 1 + rng() % base.size()) : base + w.substr(0, 2);
    }
    made.push_back(w);
  }
  return made;
}

// A line repeated among the first lines of a file, which are listed in
// one batch while the index is still small: w0 ... w(n-1), then one of
// them again, listed once, and the file's every line read once. Then
// random lists whose repeat lies anywhere in the first batches.
TEST(DictionaryTest, LineRepeatedInTheFirstBatchIsListedOnce) {
  std::vector<std::string> files;
  for (int n = 17; n <= 64; ++n) {
    std::string file;
    for (int i = 0; i < n; ++i) file += "w" + std::to_string(i) + "\n";
    files.push_back(file + "w5\n");
    files.push_back(file + "w" + std::to_string(n - 1) + "\nw0");
  }
  std::mt19937 rng(33);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> lines;
    std::set<std::string> seen;
    const size_t n = 17 + rng() % 200;
    while (lines.size() < n) {
      const std::string w = random_text(rng, "abcdefghijklmnopqrstuvwxyz", 9);
      if (seen.insert(w).second) lines.push_back(w);
    }
    const size_t at = 17 + rng() % (n - 16);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[rng() % at]);
    std::string file;
    for (const std::string& w : lines) file += w + "\n";
    files.push_back(file);
  }
  for (const std::string& file : files) {
    Loaded d = load_bytes(file);
    const std::vector<std::string> lines = reference_lines(file);
    ASSERT_EQ(words_of(d.list), lines) << file;
    // Every matcher over them is built, and counts each line once.
    for (const Kind& kind : kKinds) {
      EXPECT_EQ(counts_by_kind(file, {file}, kind), reference_counts(lines, file)) << kind.name;
    }
  }
}

// A file read whole, then listed, here or on a thread of its own, gives the
// very lines that reading it by blocks gives; the bytes the listing says
// lines hold are those its lines hold.
TEST(DictionaryTest, FilesReadWholeListTheSameLines) {
  std::mt19937 rng(31);
  const std::string bom = "\xEF\xBB\xBF";
  std::vector<std::string> files = {"", "\n\n", "ab", "ab\r\ncd\rx\n\x1a" "ef\n", bom + "ab\nab\n", "\xEF\xBB",
                                    bom + "\xEF\xBB\xBF\n", "z\x1a", std::string(5, '\0') + "\n\xff"};
  for (int k = 0; k < 6; ++k) {
    std::string file;
    while (file.size() < 200000) file += random_text(rng, "ab\r\n\x80 ", 12) + "\n";
    if (k % 2 == 1) file.insert(rng() % file.size(), 1, '\x1a');
    files.push_back(k % 3 == 2 ? bom + file : file);
  }
  for (const std::string& file : files) {
    for (const bool skip : {false, true}) {
      SCOPED_TRACE(testing::Message() << file.size() << (skip ? " skipped" : " kept"));
      const DictionaryOptions options{skip};
      const std::vector<std::string> expected = words_of(load_bytes(file, options).list);
      ByteBuffer bytes;
      bytes.resize(file.size());
      if (!file.empty()) std::memcpy(bytes.data(), file.data(), file.size());
      // Into a list that holds lines already, and into an empty one, which
      // moves them down within the file's bytes.
      DictionaryList here;
      here.add_line("\x01");
      ByteBuffer copy;
      copy.resize(bytes.size());
      if (!bytes.empty()) std::memcpy(copy.data(), bytes.data(), bytes.size());
      list_whole_file(std::move(copy), here, {}, options);
      std::vector<std::string> after_first = words_of(here);
      after_first.erase(after_first.begin());
      EXPECT_EQ(after_first, expected);

      // The watcher sees every entry once, in order, each as it stands.
      DictionaryList apart;
      std::vector<std::string> watched;
      {
        DictionaryListing listing(apart, std::move(bytes), options);
        EXPECT_GE(listing.most_lines(), expected.size());
        listing.watch([&](size_t from, size_t to) {
          EXPECT_EQ(from, watched.size());
          for (size_t i = from; i < to; ++i) watched.emplace_back(apart.line(i));
        });
        listing.wait();
        EXPECT_EQ(watched, expected);
        bool held[256] = {};
        for (const std::string& w : expected) {
          for (const char c : w) held[static_cast<uint8_t>(c)] = true;
        }
        for (int b = 0; b < 256; ++b) EXPECT_EQ(listing.holds(static_cast<uint8_t>(b)), held[b]) << b;
        // A watcher given once the lines are listed sees them all at once.
        size_t seen = 0;
        listing.watch([&](size_t from, size_t to) { seen += to - from; });
        EXPECT_EQ(seen, expected.size());
      }
      EXPECT_EQ(words_of(apart), expected);
    }
  }
}

// A short line read with whole loads, its room readable past it, hashes as
// it does read byte by byte: lines listed the one way are found the other.
TEST(DictionaryTest, ShortLinesHashAlikeHoweverTheyAreRead) {
  std::mt19937 rng(3);
  std::string room(64, '\0');
  for (char& c : room) c = static_cast<char>(rng());
  const char* const end = room.data() + room.size();
  for (size_t at = 0; at < 40; ++at) {
    for (size_t n = 0; n <= 20 && at + n <= room.size(); ++n) {
      const std::string_view line(room.data() + at, n);
      EXPECT_EQ(DictionaryList::hash_of(line, end), DictionaryList::hash_of(line)) << at << " " << n;
      // What lies past the line does not count.
      std::string alone(line);
      alone.append(24, static_cast<char>(rng()));
      EXPECT_EQ(DictionaryList::hash_of({alone.data(), n}, alone.data() + alone.size()),
                DictionaryList::hash_of(line))
          << at << " " << n;
    }
  }
}

// A stop asked for while one huge line loads, a file of 1 GiB without a
// line end, is heard after the next block read: by blocks, as a file too
// large to read whole, and whole. The line's bytes read so far are all the
// memory it took.
TEST(DictionaryTest, StopIsHeardAfterEachBlockOfOneHugeLine) {
  struct Stop {};
  TempDir dir;
  const std::string path = dir.write("huge.txt", "");
  {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);  // sparse: reads as NUL bytes
    ::close(fd);
  }
  for (const uint64_t whole_up_to : {uint64_t{64} << 20, uint64_t{2} << 30}) {
    SCOPED_TRACE(whole_up_to);
    int blocks = 0, lines = 0;
    DictionaryOptions options;
    options.whole_up_to = whole_up_to;
    options.after_block = [&] {
      if (++blocks == 3) throw Stop{};
    };
    DictionaryList list;
    EXPECT_THROW(Lecture_du_dictionnaire(path, list, [&] { ++lines; }, options), Stop);
    EXPECT_EQ(blocks, 3);
    EXPECT_EQ(lines, 0);
    EXPECT_TRUE(list.empty());
  }
}

// The reader alone chooses how a file is listed: a file of many lines
// read whole, into an empty list, is handed to a listing of its own
// thread when one is asked for; fewer lines, a list that holds lines
// already, or a file too large to read whole, are listed here.
TEST(DictionaryTest, ManyLinesReadWholeAreListedApart) {
  std::string many, few = "a\nb\n";
  for (size_t i = 0; i < kRunMatcherLines; ++i) many += "w" + std::to_string(i) + "\n";
  TempDir dir;
  const struct {
    const char* what;
    std::string file;
    bool empty_list;
    uint64_t whole_up_to;
    bool apart;
  } cases[] = {
      {"many lines", many, true, uint64_t{64} << 20, true},
      {"few lines", few, true, uint64_t{64} << 20, false},
      {"a list that holds lines", many, false, uint64_t{64} << 20, false},
      {"too large to read whole", many, true, 1000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DictionaryList list;
    if (!c.empty_list) list.add_line("first");
    std::unique_ptr<DictionaryListing> listing;
    DictionaryOptions options;
    options.whole_up_to = c.whole_up_to;
    ASSERT_EQ(Lecture_du_dictionnaire(dir.write("dico.txt", c.file), list, {}, options, &listing),
              DictionaryStatus::loaded);
    EXPECT_EQ(listing != nullptr, c.apart);
    if (listing) listing->wait();
    std::vector<std::string> expected = reference_lines(c.file);
    if (!c.empty_list) expected.insert(expected.begin(), "first");
    EXPECT_EQ(words_of(list), expected);
  }
}

// A thread that waits for the listing from the start shows the watcher
// every entry while more are listed, its idle work running meanwhile: even
// where the first lines, short, promise far more lines than come.
TEST(DictionaryTest, WaitingThreadShowsEntriesWhileTheListingGoesOn) {
  std::string file;
  std::vector<std::string> expected;
  for (int i = 0; i < 30000; ++i) expected.push_back("s" + std::to_string(i));
  for (int i = 0; i < 4000; ++i) expected.push_back(std::string(300, 'L') + std::to_string(i));
  for (const std::string& line : expected) file += line + "\n";
  ByteBuffer bytes;
  bytes.resize(file.size());
  std::memcpy(bytes.data(), file.data(), file.size());
  DictionaryList list;
  std::vector<std::string> watched;
  size_t idle_calls = 0;
  {
    DictionaryListing listing(list, std::move(bytes), {});
    EXPECT_EQ(listing.most_lines(), expected.size() + 1);
    listing.watch([&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) watched.emplace_back(list.line(i));
    });
    listing.wait([&] { return ++idle_calls < 1000; });
    EXPECT_TRUE(listing.done());
  }
  EXPECT_EQ(watched, expected);
  EXPECT_EQ(words_of(list), expected);
}

// Random dictionaries and data over small alphabets (many repeats and
// partial matches), high bytes and the full byte range; the data fed in
// random cuts, the counts read after every cut. Some rounds give the
// automaton almost no full rows, so that it steps along failure links.
TEST(DictionaryTest, AgreesWithPlainSearchOnRandomInput) {
  const std::string alphabets[] = {"ab", "abc", "aA", "\x80\xff" "a", byte_range(0, 255),
                                   byte_range(200, 255) + "xyz"};
  const size_t dense_cells[] = {DictionaryAutomaton::kAutomatic, 1, 300};
  std::mt19937 rng(20240611);
  for (int round = 0; round < 300; ++round) {
    const std::string& alphabet = alphabets[round % std::size(alphabets)];
    SCOPED_TRACE("round " + std::to_string(round));
    DictionaryList list;
    std::vector<std::string> lines;
    for (const std::string& w : random_lines(rng, alphabet, 60)) {
      if (list.add_line(w)) lines.push_back(w);
    }
    DictionaryAutomaton automaton(list, dense_cells[round / 6 % 3]);
    // Lanes whose parts may be shorter than a line: cut where the caller
    // cuts, each part after the first warmed from the bytes before it.
    automaton.make_lanes(4, 1);
    // Now and then cuts large enough to be walked in several streams at once.
    const bool large = round % 5 == 4;
    const std::string data = random_text(rng, alphabet, large ? 200000 : 4000);
    for (size_t done = 0; done < data.size();) {
      const size_t part = std::min<size_t>(data.size() - done, rng() % (large ? 70000 : 300));
      // Now and then the cut is walked as the lanes would walk it: its first
      // part fed, the others each on a lane of its own from the root a
      // line's length early, joined in stream order.
      const unsigned parts = rng() % 3 == 0 ? 1 + rng() % automaton.lanes() : 1;
      std::vector<size_t> cuts{0, part};
      for (unsigned k = 1; k < parts; ++k) cuts.push_back(rng() % (part + 1));
      std::sort(cuts.begin(), cuts.end());
      automaton.feed(bytes_of(data) + done, cuts[1]);
      std::vector<DictionaryAutomaton::LanePart> walked(parts);
      for (unsigned k = 1; k < parts; ++k) {
        const size_t at = done + cuts[k];
        automaton.walk_part(k, bytes_of(data) + at, std::min(at, automaton.longest()), cuts[k + 1] - cuts[k],
                            walked[k]);
      }
      for (unsigned k = 1; k < parts; ++k) automaton.join_part(walked[k], cuts[k + 1] - cuts[k]);
      done += part;
      automaton.sync_entries();
      ASSERT_EQ(counts_of(list), reference_counts(lines, data.substr(0, done))) << "after " << done;
    }
  }
}

// The text cut into runs at the bytes no line holds: short runs tallied and
// looked up, long ones walked by an automaton. Tiny bounds send runs both
// ways, turn open runs long midway, and make the tally full again and
// again; the counts are read after every cut, often inside a run.
TEST(DictionaryTest, RunsLookedUpAgreeWithPlainSearch) {
  const std::string alphabets[] = {"ab ", "abc.", "aAb\n", "\x80\xff" "a-", byte_range(1, 255)};
  std::mt19937 rng(20261216);
  for (int round = 0; round < 200; ++round) {
    const std::string& alphabet = alphabets[round % std::size(alphabets)];
    SCOPED_TRACE("round " + std::to_string(round));
    DictionaryList list;
    std::vector<std::string> lines;
    // Lines of every byte but the alphabet's last, which splits the text.
    for (const std::string& w : random_lines(rng, alphabet.substr(0, alphabet.size() - 1), 60)) {
      if (list.add_line(w)) lines.push_back(w);
    }
    const size_t short_runs[] = {1, 3, 8, 9, 32};
    const size_t kept_bytes[] = {0, 20, DictionaryRunMatcher::kKeptBytes};
    // Short lines read from a table, all, some, or none of them.
    const size_t direct_cells[] = {DictionaryRunMatcher::kDirectCells, 30, 0};
    DictionaryAutomaton automaton(list);
    DictionaryRunMatcher runs(
        list, [&](const uint8_t* data, size_t size) { automaton.feed(data, size); },
        short_runs[round % std::size(short_runs)], kept_bytes[round / 5 % std::size(kept_bytes)],
        direct_cells[round / 15 % std::size(direct_cells)]);
    ASSERT_TRUE(runs.splits_stream());
    const std::string data = random_text(rng, alphabet, round % 4 == 3 ? 20000 : 3000);
    for (size_t done = 0; done < data.size();) {
      const size_t part = std::min<size_t>(data.size() - done, rng() % 40);
      runs.feed(bytes_of(data) + done, part);
      done += part;
      if (rng() % 4 != 0) continue;
      runs.sync_entries();
      automaton.sync_entries();
      ASSERT_EQ(counts_of(list), reference_counts(lines, data.substr(0, done))) << "after " << done;
    }
    runs.sync_entries();
    automaton.sync_entries();
    ASSERT_EQ(counts_of(list), reference_counts(lines, data));
  }
}

// Lines that hold every byte leave nothing to split the text at: the run
// matcher, even forced, gives way to the automaton, which counts them.
TEST(DictionaryTest, LinesHoldingEveryByteLeaveNoRuns) {
  const std::string every = byte_range(0, 255);
  DictionaryList list;
  list.add_line(every);
  DictionaryRunMatcher runs(list, [](const uint8_t*, size_t) {});
  EXPECT_FALSE(runs.splits_stream());
  EXPECT_FALSE(DictionaryRunMatcher::leaves_a_byte_out(list, nullptr));
  DictionaryMatcher matcher(list, nullptr, MatcherKind::runs);
  const std::string scanned = every + every;
  matcher.feed(bytes_of(scanned), scanned.size());
  matcher.sync_entries();
  EXPECT_EQ(matcher.kind(), MatcherKind::automaton);
  EXPECT_EQ(list.count(0), 2);
}

// The choice: the automaton for a few thousand lines, the run matcher from
// kRunMatcherLines on or while the lines are being listed, unless the
// lines hold every byte.
TEST(DictionaryTest, ChoiceFollowsTheNumberOfLinesAndTheirBytes) {
  DictionaryList few, many;
  for (size_t i = 0; i + 1 < kRunMatcherLines; ++i) few.add_line("w" + std::to_string(i));
  for (size_t i = 0; i < kRunMatcherLines; ++i) many.add_line("w" + std::to_string(i));
  EXPECT_EQ(choose_matcher(few, nullptr), MatcherKind::automaton);
  EXPECT_EQ(choose_matcher(many, nullptr), MatcherKind::runs);
  many.add_line(byte_range(0, 255));
  EXPECT_EQ(choose_matcher(many, nullptr), MatcherKind::automaton);
  DictionaryList listed;
  ByteBuffer bytes;
  bytes.resize(2);
  std::memcpy(bytes.data(), "a\n", 2);
  DictionaryListing listing(listed, std::move(bytes), {});
  EXPECT_EQ(choose_matcher(listed, &listing), MatcherKind::runs);
  listing.wait();
}

TEST(DictionaryTest, ByteByByteAgreesWithPlainSearch) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::string file;
    for (const std::string& w : random_lines(rng, "abca ", 60)) file += w + "\n";
    const std::string data = random_text(rng, "abca ", 2000);
    std::vector<std::string> bytes;
    for (const char c : data) bytes.emplace_back(1, c);
    for (const Kind& kind : kKinds) {
      EXPECT_EQ(counts_by_kind(file, bytes, kind), reference_counts(reference_lines(file), data)) << kind.name;
    }
  }
}

// Thousands of lines, where most states have no full row.
TEST(DictionaryTest, LargeDictionaryAgreesWithPlainSearch) {
  std::mt19937 rng(99);
  DictionaryList list;
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    const std::string w = random_text(rng, "abcd", 9);
    if (list.add_line(w)) lines.push_back(w);
  }
  for (size_t cells : {size_t{64}, DictionaryAutomaton::kAutomatic}) {
    DictionaryList copy;
    for (const std::string& w : lines) copy.add_line(w);
    DictionaryAutomaton automaton(copy, cells);
    if (cells == 64) {
      EXPECT_LT(automaton.dense_states(), automaton.states());
    } else {
      EXPECT_EQ(automaton.dense_states(), automaton.states());
    }
    const std::string data = random_text(rng, "abcd ", 100000);
    automaton.feed(bytes_of(data), data.size());
    automaton.sync_entries();
    EXPECT_EQ(counts_of(copy), reference_counts(lines, data));
  }
}

// A dictionary of 200,000 lines through the matcher the counters use, fed
// in blocks of every size: the text's runs looked up, and the few long
// ones walked by the automaton.
TEST(DictionaryTest, VeryLargeDictionaryAgreesWithPlainSearch) {
  std::mt19937 rng(5);
  DictionaryList list;
  std::vector<std::string> lines;
  while (list.size() < 200000) {
    std::string w = random_text(rng, "abcdefgh", 9);
    if (w.size() < 3) w += "aa";
    if (list.add_line(w)) lines.push_back(w);
  }
  const std::string data = random_text(rng, "abcdefgh ", 300000);
  const std::vector<int64_t> expected = counts_by_substrings(lines, data, 9);
  // Tens of thousands of distinct runs: the lanes share their lookups.
  for (const unsigned lanes : {2u, 8u}) {
    SCOPED_TRACE(testing::Message() << lanes << " lanes");
    DictionaryList fresh;
    for (const std::string& w : lines) fresh.add_line(w);
    DictionaryMatcher matcher(fresh);
    matcher.set_lanes(lanes);
    for (size_t done = 0; done < data.size();) {
      const size_t part = std::min<size_t>(data.size() - done, rng() % 40000);
      matcher.feed(bytes_of(data) + done, part);
      done += part;
    }
    matcher.sync_entries();
    EXPECT_EQ(counts_of(fresh), expected);
  }
}

// A text whose runs seldom repeat: once the tally is full, the rest of it
// goes to the automaton, and counts go on where the tally left them.
TEST(DictionaryTest, TextThatSeldomRepeatsGoesToTheAutomaton) {
  std::mt19937 rng(11);
  DictionaryList list;
  std::vector<std::string> lines;
  while (list.size() < 2000) {
    const std::string w = random_text(rng, "abcdefghij", 5);
    if (list.add_line(w)) lines.push_back(w);
  }
  // Runs of 9 to 12 bytes, held apart from the tally's slots, which
  // bytes a quarter of a megabyte fill.
  std::string data;
  while (data.size() < 1000000) {
    data += random_text(rng, "abcdefghij", 4) + random_text(rng, "abcdefghij", 8).append(8, 'a').substr(0, 8);
    data += rng() % 2 ? " " : "\n";
  }
  DictionaryAutomaton automaton(list);
  size_t walked = 0;
  DictionaryRunMatcher runs(
      list,
      [&](const uint8_t* bytes, size_t size) {
        automaton.feed(bytes, size);
        walked += size;
      },
      DictionaryRunMatcher::kShortRun, size_t{1} << 18);
  for (size_t done = 0; done < data.size(); done += 65536) {
    runs.feed(bytes_of(data) + done, std::min<size_t>(65536, data.size() - done));
  }
  runs.sync_entries();
  automaton.sync_entries();
  EXPECT_GT(walked, data.size() / 2);
  EXPECT_EQ(counts_of(list), counts_by_substrings(lines, data, 5));
}

}  // namespace
}  // namespace kestrino
