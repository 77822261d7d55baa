// One entry counted in parts against EntryCounter fed it whole: parts cut
// next to words that run over the cut, into the end of the file, or fill it.
#include "engine/count/entry_counter.h"
#include "engine/count/entry_open.h"
#include "engine/count/part_count.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace kestrino {
namespace {

class PartCountTest : public ::testing::Test {
 protected:
  FileDescriptor write_file(const std::string& bytes) {
    const std::string path = temp_.path() + "/entry";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    FileDescriptor file;
    EXPECT_TRUE(open_regular_file(AT_FDCWD, path, file).ok());
    return file;
  }

  TempDir temp_;
};

TEST_F(PartCountTest, HowManyPartsAnEntryIsWorth) {
  struct Case {
    size_t size;
    unsigned jobs;
    uint64_t part_size;
    unsigned parts;
  };
  for (const Case c : {Case{0, 4, 10, 1}, Case{19, 4, 10, 1}, Case{20, 4, 10, 2}, Case{39, 4, 10, 3},
                       Case{1000, 4, 10, 4}, Case{1000, 1, 10, 1}, Case{1000, 4, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.jobs << " jobs");
    EXPECT_EQ(parts_worth(c.size, c.jobs, c.part_size), c.parts);
  }
}

TEST_F(PartCountTest, GivesWhatCountingTheEntryWholeGives) {
  const std::string phrase = "Ab ab; x.y\r\n3.14 AB \xe9t\xe9 _k\tend.\n";
  std::string many;
  for (int i = 0; i < 40; ++i) many += phrase;
  const std::string texts[] = {
      std::string(300, 'a'),                   // one word: every cut falls inside it
      std::string(300, 'a') + " b",            // the word runs over the cuts
      "b " + std::string(300, 'a'),            // the last word runs into the end
      std::string(300, ' '),                   // no word at all
      many,                                    // words cut everywhere
      many + std::string(500, 'B') + many,     // a word longer than a part in between
  };
  for (const std::string& text : texts) {
    for (const bool words : {false, true}) {
      for (const unsigned threads : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(testing::Message() << text.substr(0, 20) << "..., words " << words << ", threads "
                                        << threads);
        RunCounters expected;
        Tlist_Mot expected_words;
        expected_words.Add_mot("ab");  // an earlier entry's word keeps its place and spelling
        {
          EntryCounter counter(expected, words ? &expected_words : nullptr, nullptr);
          counter.feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
          counter.finish();
        }
        RunCounters got;
        Tlist_Mot got_words;
        got_words.Add_mot("ab");
        std::vector<uint64_t> progress;
        const EntryOutcome outcome = count_in_parts(write_file(text), threads, got, words ? &got_words : nullptr,
                                                    [&](uint64_t bytes) { progress.push_back(bytes); });
        EXPECT_TRUE(outcome.readable);
        EXPECT_EQ(got.num_car, expected.num_car);
        EXPECT_EQ(got.car_significatif, expected.car_significatif);
        EXPECT_EQ(got.num_LF, expected.num_LF);
        EXPECT_EQ(got.num_CR, expected.num_CR);
        EXPECT_EQ(got.nb_mot, expected.nb_mot);
        ASSERT_EQ(got_words.size(), expected_words.size());
        for (size_t i = 0; i < got_words.size(); ++i) {
          EXPECT_EQ(got_words.word(i), expected_words.word(i));
          EXPECT_EQ(got_words.count(i), expected_words.count(i));
        }
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), text.size());
      }
    }
  }
}

TEST_F(PartCountTest, AnyThreadsGiveWhatOneGivesInEveryMode) {
  // Words met in every part under several spellings, and words met only
  // here and there, so that later parts bring words of their own; UTF-8
  // letters of two bytes and more, words past 16 bytes, and in one text a
  // byte of no UTF-8 sequence near the end, which the automatic mode reads
  // as Windows-1252.
  static const char* const kWords[] = {"ab", "AB", "Ab", "\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89",
                                       "stra\xc3\x9f" "e", "STRASSE", "\xce\xb1\xce\xb2", "\xce\x91\xce\x92",
                                       "x.y", "_k", "a_word_longer_than_sixteen", "A_WORD_LONGER_THAN_SIXTEEN"};
  static const char* const kGaps[] = {" ", "  ", "\r\n", "; ", "\t", ", "};
  std::mt19937 rng(35);
  std::string text;
  while (text.size() < 60000) {
    if (rng() % 5 == 0) {
      text += (rng() % 2 ? "Only" : "only") + std::to_string(rng() % 3000);
    } else {
      text += kWords[rng() % std::size(kWords)];
    }
    text += kGaps[rng() % std::size(kGaps)];
  }
  std::string ill_formed = text;
  ill_formed[ill_formed.size() - 100] = '\xff';
  for (const std::string* bytes : {&text, &ill_formed}) {
    for (const TextMode mode : {TextMode::windows_1252, TextMode::utf_8, TextMode::automatic}) {
      const auto count = [&](unsigned threads, RunCounters& counters, Tlist_Mot& words, TextMode& encoding) {
        words.Add_mot("ab");  // an earlier entry's word keeps its place and spelling
        return count_in_parts(write_file(*bytes), threads, counters, &words, {}, nullptr, false, mode, &encoding);
      };
      RunCounters one;
      Tlist_Mot one_words;
      TextMode one_encoding;
      ASSERT_TRUE(count(1, one, one_words, one_encoding).readable);
      for (const unsigned threads : {2u, 3u, 8u, 16u}) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", ill-formed "
                                        << (bytes == &ill_formed) << ", threads " << threads);
        RunCounters got;
        Tlist_Mot got_words;
        TextMode got_encoding;
        ASSERT_TRUE(count(threads, got, got_words, got_encoding).readable);
        EXPECT_EQ(got_encoding, one_encoding);
        EXPECT_EQ(got.num_car, one.num_car);
        EXPECT_EQ(got.car_significatif, one.car_significatif);
        EXPECT_EQ(got.num_LF, one.num_LF);
        EXPECT_EQ(got.num_CR, one.num_CR);
        EXPECT_EQ(got.nb_mot, one.nb_mot);
        ASSERT_EQ(got_words.size(), one_words.size());
        for (size_t i = 0; i < got_words.size(); ++i) {
          ASSERT_EQ(got_words.word(i), one_words.word(i)) << "row " << i;
          ASSERT_EQ(got_words.key(i), one_words.key(i)) << "row " << i;
          ASSERT_EQ(got_words.count(i), one_words.count(i)) << "row " << i;
        }
      }
    }
  }
}

TEST_F(PartCountTest, TheWordThatEndsTheLastPartIsCounted) {
  const std::string text = std::string(1000, ' ') + "b " + std::string(300, 'a');
  for (const unsigned threads : {1u, 2u, 3u}) {
    RunCounters counters;
    Tlist_Mot words;
    ASSERT_TRUE(count_in_parts(write_file(text), threads, counters, &words, {}).readable);
    EXPECT_EQ(counters.nb_mot, 2) << threads;
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words.word(1), std::string(300, 'a'));
  }
}

TEST_F(PartCountTest, AReadFailureIsTheEntrysOutcome) {
  // A folder opens, then every read of it fails.
  const FileDescriptor folder(::open(temp_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  RunCounters counters;
  const EntryOutcome outcome = count_in_parts(folder, 3, counters, nullptr, {});
  EXPECT_FALSE(outcome.readable);
  EXPECT_FALSE(outcome.reason.empty());
  EXPECT_EQ(counters.num_car, 0);
}

}  // namespace
}  // namespace kestrino
