// The UTF-8 mode's counter and word cutter, fed the bytes cut into random
// blocks, gives what a plain decoding of the whole input gives: the same
// characters, classes and line ends, and the same words, first spellings
// and counts, in order. Raw bytes are mostly ill-formed; so that the inner
// loop also meets long runs of well-formed characters of every length,
// crossing its 64-byte chunks and the blocks, half of the inputs spell their
// text from a table of characters and a few ill-formed sequences.
//
// The automatic mode, reading the same input as a file in blocks of the
// first cut size, gives what the reference gives for the whole input
// decoded at once: as UTF-8 when it is well-formed, else as Windows-1252.
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/words/caseless.h"
#include "engine/count/entry_counter.h"
#include "engine/count/entry_open.h"
#include "engine/scan/utf8_scan.h"
#include <sys/mman.h>
#include <unistd.h>
#include "engine/count/auto_text.h"
#include "engine/scan/windows_1252.h"
#include "fuzz_support.h"

namespace kestrino::fuzz {
namespace {

struct Outcome {
  RunCounters counters;
  std::vector<std::string> rows;  // spelling=count, in order of first appearance
};

// A sequence is well-formed when its length fits its lead byte, its value
// fits its length (no overlong form), and the value is a scalar value.
size_t well_formed_length(const std::string& s, size_t i, char32_t& cp) {
  const auto byte = [&s](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b = byte(i);
  const size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 1 ? b : b & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

const char* const kSpelling[] = {
    "a", "Z", "7", ".", "_", " ", "\n", "\r", ",", "\t", "\u00e9", "\u00c9", "\u00bb", "\u00a0", "\u00df",
    "\u03a3", "\u03c2", "\u0416", "\u0663", "\u00b2", "\u0301", "\u2014", "\u20ac", "\u4e2d", "\ud55c",
    "\ufeff", "\U0001f600", "\U00010400", "\xc3", "\x80", "\xe2\x82", "\xf0\x9f\x98", "\xc0\xaf",
    "\xed\xa0\x80", "\xf4\x90\x80\x80", "\u017f", "\u212a", "\u0130"};

std::string spelled(const std::string& picks) {
  std::string out;
  for (const char c : picks) out += kSpelling[static_cast<uint8_t>(c) % std::size(kSpelling)];
  return out;
}

Outcome reference_count(const std::string& bytes, bool words) {
  Outcome out;
  std::vector<std::pair<std::string, int64_t>> tally;
  std::map<std::string, size_t> index;  // by caseless form
  std::string word;
  const auto end_word = [&] {
    if (word.empty()) return;
    ++out.counters.nb_mot;
    std::string key;
    caseless_form(word, key);
    const auto [at, added] = index.emplace(key, tally.size());
    if (added) tally.emplace_back(word, 0);
    ++tally[at->second].second;
    word.clear();
  };
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const size_t len = well_formed_length(bytes, i, cp);
    const uint8_t cls = len > 0 ? utf8_char_class(cp) : 0;
    ++out.counters.num_car;
    out.counters.car_significatif += (cls & kUtf8Significant) != 0;
    out.counters.num_LF += bytes[i] == '\n';
    out.counters.num_CR += bytes[i] == '\r';
    const size_t taken = len > 0 ? len : 1;
    if (words && (cls & kUtf8Word)) {
      word.append(bytes, i, taken);
    } else if (words) {
      end_word();
    }
    i += taken;
  }
  end_word();
  for (const auto& [w, count] : tally) out.rows.push_back(w + "=" + std::to_string(count));
  return out;
}

Outcome count_in_blocks(ScanLevel level, const std::string& bytes, const std::vector<size_t>& blocks, bool words) {
  Outcome out;
  Tlist_Mot list;
  {
    EntryCounter counter(out.counters, words ? &list : nullptr, nullptr, level, TextMode::utf_8);
    size_t done = 0;
    for (const size_t block : blocks) {
      // A copy of the block alone, so that reading past its end is caught.
      const std::vector<uint8_t> piece(bytes.begin() + done, bytes.begin() + done + block);
      counter.feed(piece.data(), piece.size());
      done += block;
    }
    counter.end_entry();
  }
  for (size_t i = 0; i < list.size(); ++i) out.rows.push_back(std::string(list.word(i)) + "=" + std::to_string(list.count(i)));
  return out;
}

bool well_formed(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const size_t len = well_formed_length(bytes, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// The input as a file, read by the automatic mode's counter of one thread.
Outcome count_auto(const std::string& bytes, size_t block_size, bool words, TextMode& encoding) {
  Outcome out;
  Tlist_Mot list;
  const int fd = ::memfd_create("utf8_scan_fuzzer", MFD_CLOEXEC);
  check(fd >= 0, "memfd_create");
  const FileDescriptor file(fd);
  check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
  check(::lseek(fd, 0, SEEK_SET) == 0, "lseek");
  std::vector<uint8_t> buffer(block_size);
  const EntryOutcome outcome = count_entry_auto(file, buffer.data(), block_size, out.counters,
                                                words ? &list : nullptr, nullptr, {}, nullptr, encoding);
  check(outcome.readable, "read");
  for (size_t i = 0; i < list.size(); ++i) out.rows.push_back(std::string(list.word(i)) + "=" + std::to_string(list.count(i)));
  return out;
}

void expect_same(const Outcome& a, const Outcome& b) {
  check(a.counters.num_car == b.counters.num_car, "total characters");
  check(a.counters.car_significatif == b.counters.car_significatif, "significant characters");
  check(a.counters.num_LF == b.counters.num_LF, "line feeds");
  check(a.counters.num_CR == b.counters.num_CR, "carriage returns");
  check(a.counters.nb_mot == b.counters.nb_mot, "words");
  check(a.rows == b.rows, "word list");
}

}  // namespace
}  // namespace kestrino::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrino;
  using namespace kestrino::fuzz;
  FuzzedDataProvider input(data, size);
  const bool words = input.ConsumeBool();
  const bool spell = input.ConsumeBool();
  std::vector<size_t> cut_sizes;
  for (int i = 0, n = input.ConsumeIntegralInRange(0, 16); i < n; ++i)
    cut_sizes.push_back(input.ConsumeIntegralInRange<size_t>(1, 200));
  const std::string raw = input.ConsumeRemainingBytesAsString();
  const std::string bytes = spell ? spelled(raw) : raw;

  // The cut sizes repeat until the input is used up.
  std::vector<size_t> blocks;
  for (size_t done = 0, i = 0; done < bytes.size(); ++i) {
    const size_t want = cut_sizes.empty() ? bytes.size() : cut_sizes[i % cut_sizes.size()];
    const size_t block = std::min(want, bytes.size() - done);
    blocks.push_back(block);
    done += block;
  }

  const Outcome reference = reference_count(bytes, words);
  for (const ScanLevel level : {ScanLevel::scalar, ScanLevel::ssse3, ScanLevel::avx2}) {
    if (!scan_level_supported(level)) continue;
    expect_same(count_in_blocks(level, bytes, blocks, words), reference);
  }

  const bool utf8 = well_formed(bytes);
  TextMode encoding = TextMode::automatic;
  const Outcome automatic = count_auto(bytes, blocks.empty() ? 1 : blocks.front(), words, encoding);
  check(encoding == (utf8 ? TextMode::utf_8 : TextMode::windows_1252), "the entry's encoding");
  expect_same(automatic, utf8 ? reference : reference_count(windows_1252_to_utf8(bytes), words));
  return 0;
}
