// A run that passes the word list's limit stops with its own error, which
// kestrino-cli prints as "kestrino-cli: too many distinct words".
#include "cli/cli_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/progress_line.h"
#include "engine/words/word_tally.h"
#include "temp_dir.h"

namespace kestrino::cli {
namespace {

TEST(CliRunTest, TooManyDistinctWordsStopsTheRun) {
  const TempDir temp;
  std::string text;
  for (int i = 0; i < 500; ++i) text += "w" + std::to_string(i) + " ";
  std::ofstream(temp.at("a.txt"), std::ios::binary) << text;

  set_distinct_word_limit(100);
  for (const char* jobs : {"1", "2"}) {
    std::vector<std::string> args = {"kestrino-cli", "-j", jobs, "-w", temp.path(), "*.txt"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    CliOptions options;
    std::string error;
    ASSERT_EQ(parse_options(static_cast<int>(argv.size()), argv.data(), options, error), ParseStatus::run);
    ProgressLine progress(false, 80, [](std::string_view) {});
    try {
      run_scan(options, progress);
      ADD_FAILURE() << "the run went through with -j " << jobs;
    } catch (const TooManyWords& e) {
      EXPECT_STREQ(e.what(), "too many distinct words");
    }
  }
  set_distinct_word_limit(kMaxDistinctWords);
}

}  // namespace
}  // namespace kestrino::cli
