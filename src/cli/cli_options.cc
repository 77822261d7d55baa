#include "cli/cli_options.h"

#include <getopt.h>

#include <charconv>

namespace kestrino::cli {

namespace {

enum LongOnly { kReport = 256, kSaveWords, kJson, kHelp, kVersion };

const option kLongOptions[] = {
    {"words", no_argument, nullptr, 'w'},
    {"dict", required_argument, nullptr, 'd'},
    {"report", required_argument, nullptr, kReport},
    {"save-words", required_argument, nullptr, kSaveWords},
    {"json", no_argument, nullptr, kJson},
    {"jobs", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// More threads than this only cost memory and switching.
constexpr unsigned kMaxJobs = 256;

// A job count is a plain decimal from 1 to kMaxJobs.
bool parse_jobs(const char* text, unsigned& jobs) {
  const std::string_view digits(text);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return false;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), jobs);
  return error == std::errc() && end == digits.data() + digits.size() && jobs >= 1 &&
         jobs <= kMaxJobs;
}

std::string unknown_option_text(char** argv) {
  if (optopt != 0) return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  return std::string("unknown option '") + argv[optind - 1] + "'";
}

}  // namespace

ParseStatus parse_options(int argc, char** argv, CliOptions& options, std::string& error) {
  opterr = 0;  // we print our own short message
  optind = 0;  // 0 also resets getopt's inner state, for repeated calls
  for (;;) {
    const int c = getopt_long(argc, argv, ":wd:j:", kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'w': options.words = true; break;
      case 'd': options.dict = optarg; break;
      case kReport: options.report = optarg; break;
      case kSaveWords: options.save_words = optarg; break;
      case kJson: options.json = true; break;
      case 'j':
        if (!parse_jobs(optarg, options.jobs)) {
          error = std::string("invalid number of jobs '") + optarg + "' (1 to " +
                  std::to_string(kMaxJobs) + ")";
          return ParseStatus::usage_error;
        }
        break;
      case kHelp: return ParseStatus::help;
      case kVersion: return ParseStatus::version;
      case ':':
        error = std::string("option '") + argv[optind - 1] + "' needs an argument";
        return ParseStatus::usage_error;
      default:
        error = unknown_option_text(argv);
        return ParseStatus::usage_error;
    }
  }
  const int operands = argc - optind;
  if (operands < 1 || operands > 2) {
    error = operands < 1 ? "missing FOLDER" : "too many arguments";
    return ParseStatus::usage_error;
  }
  options.folder = argv[optind];
  if (operands == 2) options.mask = argv[optind + 1];
  return ParseStatus::run;
}

std::string usage_text() {
  return "Usage: kestrino-cli [OPTIONS] FOLDER [MASK]\n"
         "Counts the bytes, lines and words of the entries of FOLDER whose names\n"
         "match MASK (default \"*.pas\"; * any run, ? one byte, case ignored).\n"
         "\n"
         "  -w, --words            also list every distinct word with its count\n"
         "  -d, --dict FILE        count the words of FILE (one per line) in the bytes\n"
         "      --report FILE      write the HTML dictionary report to FILE\n"
         "      --save-words FILE  save the word list to FILE (CR LF line ends)\n"
         "      --json             print one JSON document instead of text\n"
         "  -j, --jobs N           count on N threads (default: one per processor\n"
         "                         available); the output is the same for every N\n"
         "      --help             show this help and exit\n"
         "      --version          show the version and exit\n"
         "\n"
         "Exit status: 0 all went well, 1 an entry, the dictionary or an output\n"
         "file could not be read or written, 2 wrong usage.\n";
}

std::string version_text() { return std::string("kestrino-cli ") + KESTRINO_VERSION + "\n"; }

}  // namespace kestrino::cli
