#include "engine/count/part_count.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "engine/scan/byte_classes.h"
#include "engine/count/entry_counter.h"
#include "engine/count/entry_read.h"
#include "engine/count/run_control.h"
#include "engine/base/thread_start.h"
#include "engine/scan/utf8_scan.h"
#include "engine/words/tally_join.h"
#include "engine/count/auto_text.h"

namespace kestrino {
namespace {

// Without words a part needs no tally of its own, so the entry is cut finer
// and the threads take the parts in turn: a thread held up by other work on
// the machine then leaves more of them to the others.
constexpr unsigned kPartsPerThreadWithoutWords = 4;

// A part is read in blocks of its own size, smaller than the pipeline's:
// each thread's block stays in its cache beside the hot end of its tally,
// and 15 threads hold 3 MiB less. "--words, 256 MB" at 15 jobs
// (bench/engine.sh): peak 66 MiB with blocks of 256 KiB, 62 with 64 KiB.
constexpr size_t kPartBlock = 64 * 1024;

struct Part {
  uint64_t begin = 0;
  uint64_t end = 0;   ///< not for the last part, which reads on to the end of the file
  bool last = false;
  RunCounters counters;
  Tlist_Mot* words = nullptr;  ///< the run's own list for the first part
  std::unique_ptr<Tlist_Mot> own_words;
  Status failure;
  std::exception_ptr thrown;
  std::atomic<uint64_t> counted{0};
};

// Where a part meant to start at `from` (> 0) starts: just after the first
// byte at or after from - 1 that is not a word byte, so that the word going
// through `from` stays whole in the part before; the end of the file when
// there is none. False when the file cannot be read there.
bool word_boundary_from(const EntryReader& reader, const FileDescriptor& file, uint64_t from, Reading reading,
                        uint64_t& boundary) {
  const auto ends_words = [reading](uint8_t b) {
    return reading != Reading::windows_1252_bytes ? utf8_part_cut_after(b) : !Is_word_char(b);
  };
  uint8_t bytes[4096];
  for (uint64_t at = from - 1;;) {
    size_t got = 0;
    if (!reader.read_at(file, at, bytes, sizeof bytes, got).ok()) return false;
    const uint8_t* stop = std::find_if(bytes, bytes + got, ends_words);
    if (got == 0 || stop != bytes + got) {
      boundary = at + static_cast<uint64_t>(stop - bytes) + (got == 0 ? 0 : 1);
      return true;
    }
    at += got;
  }
}

// Where each of `parts` parts of the file begins; a single part when the
// file cannot be measured or read where it would be cut.
std::vector<uint64_t> part_begins(const EntryReader& reader, const FileDescriptor& file, unsigned parts,
                                  Reading reading) {
  std::vector<uint64_t> begins{0};
  uint64_t size = 0;
  if (!file_size(file, size).ok()) return begins;
  for (unsigned k = 1; k < parts; ++k) {
    uint64_t boundary = 0;
    if (!word_boundary_from(reader, file, size / parts * k, reading, boundary)) return {0};
    begins.push_back(std::max(boundary, begins.back()));
  }
  return begins;
}

void count_part(const EntryReader& reader, const FileDescriptor& file, Part& part, Reading reading,
                const std::function<void()>& after_block, RunControl* control, std::atomic<bool>* ill_formed) {
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kPartBlock]);
  PassCounter counter(part.counters, part.words, nullptr, reading);
  for (uint64_t at = part.begin; part.last || at < part.end;) {
    if (control && !control->checkpoint()) {
      counter.end_entry(false);
      return;
    }
    const size_t wanted = part.last ? kPartBlock : std::min<uint64_t>(kPartBlock, part.end - at);
    size_t got = 0;
    part.failure = reader.read_at(file, at, buffer.get(), wanted, got);
    if (!part.failure.ok()) {  // the word in progress was not read whole
      counter.end_entry(false);
      return;
    }
    if (got == 0) break;
    counter.feed(buffer.get(), got);
    if (ill_formed) {  // the trial is over once any part is ill-formed
      if (counter.take_ill_formed()) ill_formed->store(true, std::memory_order_relaxed);
      if (ill_formed->load(std::memory_order_relaxed)) return;
    }
    at += got;
    part.counted.store(at - part.begin, std::memory_order_relaxed);
    if (after_block) after_block();
  }
  // A part other than the last ends after a byte that is no word byte, so
  // only the last part can end in a word: the entry's last one.
  counter.end_entry(true);
  if (ill_formed && counter.take_ill_formed()) ill_formed->store(true, std::memory_order_relaxed);
}

// Adds the parts up in order as far as the first that failed, which stops
// the count where reading the file whole would have stopped.
EntryOutcome gather(Part* parts, size_t count, RunCounters& counters, Tlist_Mot* list_mots, unsigned threads) {
  EntryOutcome outcome;
  std::vector<Tlist_Mot*> words;
  for (size_t k = 0; k < count; ++k) {
    add_counters(counters, parts[k].counters);
    if (parts[k].own_words) words.push_back(parts[k].own_words.get());
    if (!parts[k].failure.ok()) {
      outcome = EntryOutcome{false, parts[k].failure.message()};
      break;
    }
  }
  if (list_mots) join_tallies(*list_mots, words, threads);
  return outcome;
}

}  // namespace

unsigned parts_worth(uint64_t size, unsigned jobs, uint64_t part_size) {
  if (part_size == 0) return 1;
  return static_cast<unsigned>(std::clamp<uint64_t>(size / part_size, 1, std::max(jobs, 1u)));
}

EntryOutcome count_in_parts(const FileDescriptor& file, unsigned threads, RunCounters& counters,
                            Tlist_Mot* list_mots, const std::function<void(uint64_t)>& progress,
                            RunControl* control, bool require_helper, TextMode mode, TextMode* encoding,
                            const EntryReader& reader) {
  if (mode == TextMode::automatic) {
    TextMode found = TextMode::utf_8;
    const EntryOutcome outcome =
        count_in_parts_auto(file, threads, counters, list_mots, progress, control, require_helper, found, reader);
    if (encoding) *encoding = found;
    return outcome;
  }
  if (encoding) *encoding = mode;
  return count_parts_as(file, threads, counters, list_mots, progress, control, require_helper, first_reading(mode),
                        nullptr, reader);
}

EntryOutcome count_parts_as(const FileDescriptor& file, unsigned threads, RunCounters& counters,
                            Tlist_Mot* list_mots, const std::function<void(uint64_t)>& progress,
                            RunControl* control, bool require_helper, Reading reading,
                            std::atomic<bool>* ill_formed, const EntryReader& reader) {
  threads = std::max(threads, 1u);
  const std::vector<uint64_t> begins =
      part_begins(reader, file, list_mots ? threads : threads * kPartsPerThreadWithoutWords, reading);
  const size_t count = begins.size();
  const std::unique_ptr<Part[]> part(new Part[count]);
  for (size_t k = 0; k < count; ++k) {
    part[k].begin = begins[k];
    part[k].last = k + 1 == count;
    if (!part[k].last) part[k].end = begins[k + 1];
    // A trial's words wait apart, the first part's too, until it is known
    // to count.
    if (list_mots && (k > 0 || ill_formed)) part[k].own_words = std::make_unique<Tlist_Mot>();
    part[k].words = part[k].own_words ? part[k].own_words.get() : list_mots;
  }
  std::atomic<size_t> next_part{0};
  const auto count_parts = [&](const std::function<void()>& after_block) {
    for (size_t k; (k = next_part.fetch_add(1)) < count;) {
      try {
        count_part(reader, file, part[k], reading, after_block, control, ill_formed);
      } catch (...) {
        part[k].thrown = std::current_exception();
      }
    }
  };
  // The parts are taken in turn, so the threads that start share them all.
  std::vector<std::thread> helpers;
  const size_t wanted = std::min<size_t>(threads, count) - 1;
  try {
    while (helpers.size() < wanted) helpers.push_back(start_thread([&] { count_parts({}); }));
  } catch (const ThreadStartError&) {
    if (require_helper && helpers.empty()) throw;
  }
  count_parts([&] {
    uint64_t bytes = 0;
    for (size_t k = 0; k < count; ++k) bytes += part[k].counted.load(std::memory_order_relaxed);
    if (progress) progress(bytes);
  });
  for (std::thread& t : helpers) t.join();
  for (size_t k = 0; k < count; ++k) {
    if (part[k].thrown) std::rethrow_exception(part[k].thrown);
  }
  if (ill_formed && ill_formed->load(std::memory_order_relaxed)) return {};
  const EntryOutcome outcome = gather(part.get(), count, counters, list_mots, threads);
  // Bytes, not characters: the progress of every mode counts bytes read.
  uint64_t bytes = 0;
  for (size_t k = 0; k < count; ++k) bytes += part[k].counted.load(std::memory_order_relaxed);
  if (progress) progress(bytes);
  return outcome;
}

}  // namespace kestrino
