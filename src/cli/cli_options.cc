#include "cli/cli_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>

#include "platform/ascii_case.h"

namespace kestrino::cli {

namespace {

enum LongOnly { kReport = 256, kSaveWords, kJson, kCsv, kPerFile, kSort, kTop, kEncoding, kHelp, kVersion };

const option kLongOptions[] = {
    {"recursive", no_argument, nullptr, 'r'},
    {"words", no_argument, nullptr, 'w'},
    {"dict", required_argument, nullptr, 'd'},
    {"report", required_argument, nullptr, kReport},
    {"save-words", required_argument, nullptr, kSaveWords},
    {"json", no_argument, nullptr, kJson},
    {"csv", no_argument, nullptr, kCsv},
    {"per-file", no_argument, nullptr, kPerFile},
    {"sort", required_argument, nullptr, kSort},
    {"top", required_argument, nullptr, kTop},
    {"jobs", required_argument, nullptr, 'j'},
    {"encoding", required_argument, nullptr, kEncoding},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

std::string unknown_option_text(char** argv) {
  if (optopt != 0) return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  return std::string("unknown option '") + argv[optind - 1] + "'";
}

bool parse_sort(const std::string& text, WordOrder& order) {
  if (text == "first") order = WordOrder::first;
  else if (text == "count") order = WordOrder::count;
  else if (text == "word") order = WordOrder::word;
  else return false;
  return true;
}

// Plain decimal digits only: no sign, no blanks, no suffix.
bool parse_count(const char* text, size_t& value) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  if (*end != '\0' || errno == ERANGE) return false;
  value = static_cast<size_t>(parsed);
  return true;
}

// More threads than this only cost memory and switching.
constexpr size_t kMaxJobs = 256;

// Reads one option; false with `error` set when it is wrong.
bool take_option(int c, CliOptions& options, std::string& error) {
  switch (c) {
    case 'r': options.recursive = true; return true;
    case 'w': options.words = true; return true;
    case 'd': options.dict = optarg; return true;
    case kReport: options.report = optarg; return true;
    case kSaveWords: options.save_words = optarg; return true;
    case kJson: options.json = true; return true;
    case kCsv: options.csv = true; return true;
    case kPerFile: options.per_file = true; return true;
    case kSort:
      if (parse_sort(optarg, options.sort)) return true;
      error = std::string("invalid sort order '") + optarg + "' (first, count or word)";
      return false;
    case kEncoding:
      if (parse_encoding(optarg, options.encoding)) return true;
      error = std::string("invalid encoding '") + optarg + "' (auto, utf-8 or windows-1252)";
      return false;
    case kTop: {
      size_t n = 0;
      if (!parse_count(optarg, n)) {
        error = std::string("invalid number '") + optarg + "' for '--top'";
        return false;
      }
      options.top = n;
      return true;
    }
    case 'j': {
      size_t n = 0;
      if (!parse_count(optarg, n) || n < 1 || n > kMaxJobs) {
        error = std::string("invalid number of jobs '") + optarg + "' (1 to " +
                std::to_string(kMaxJobs) + ")";
        return false;
      }
      options.jobs = static_cast<unsigned>(n);
      return true;
    }
    default: return false;
  }
}

// Options that would otherwise be ignored without a word.
bool check_combination(const CliOptions& options, std::string& error) {
  if (options.report && !options.wants_dictionary()) {
    error = "option '--report' needs '--dict FILE'";
  } else if (options.json && options.csv) {
    error = "options '--json' and '--csv' exclude each other";
  } else if ((options.top || options.sort != WordOrder::first) && !options.cut_words()) {
    error = "options '--sort' and '--top' need '--words' or '--save-words'";
  } else {
    return true;
  }
  return false;
}

}  // namespace

bool parse_encoding(const std::string& text, TextMode& mode) {
  for (const char* name : {"utf-8", "utf8"}) {
    if (ascii_iequal(text, name)) {
      mode = TextMode::utf_8;
      return true;
    }
  }
  for (const char* name : {"windows-1252", "cp1252"}) {
    if (ascii_iequal(text, name)) {
      mode = TextMode::windows_1252;
      return true;
    }
  }
  if (ascii_iequal(text, "auto")) {
    mode = TextMode::automatic;
    return true;
  }
  return false;
}


ParseStatus parse_options(int argc, char** argv, CliOptions& options, std::string& error) {
  opterr = 0;  // we print our own short message
  optind = 0;  // 0 also resets getopt's inner state, for repeated calls
  for (;;) {
    const int c = getopt_long(argc, argv, ":rwd:j:", kLongOptions, nullptr);
    if (c == -1) break;
    if (c == kHelp) return ParseStatus::help;
    if (c == kVersion) return ParseStatus::version;
    if (c == ':') {
      error = std::string("option '") + argv[optind - 1] + "' needs an argument";
      return ParseStatus::usage_error;
    }
    if (!take_option(c, options, error)) {
      if (error.empty()) error = unknown_option_text(argv);
      return ParseStatus::usage_error;
    }
  }
  const int operands = argc - optind;
  if (operands < 1 || operands > 2) {
    error = operands < 1 ? "missing FOLDER" : "too many arguments";
    return ParseStatus::usage_error;
  }
  options.folder = argv[optind];
  // Entry paths join FOLDER, "/" and the name, so "" would be the root: a
  // script's unset variable must not walk the whole file system.
  if (options.folder.empty()) {
    error = "FOLDER is empty (give '.' for the current folder)";
    return ParseStatus::usage_error;
  }
  if (operands == 2) options.mask = argv[optind + 1];
  if (!check_combination(options, error)) return ParseStatus::usage_error;
  return ParseStatus::run;
}

std::string usage_text() {
  return "Usage: kestrino-cli [OPTIONS] FOLDER [MASK]\n"
         "Counts the bytes, lines and words of the entries of FOLDER whose names\n"
         "match MASK (default \"*.pas\"; * any run, ? one byte, case ignored).\n"
         "\n"
         "  -r, --recursive        also walk the folders below FOLDER, depth first\n"
         "  -w, --words            also list every distinct word with its count\n"
         "      --sort=ORDER       order of the word rows: first (appearance, the default),\n"
         "                         count (highest first) or word (a-z folded; in UTF-8,\n"
         "                         by the code points of the caseless form)\n"
         "      --top N            keep only the first N word rows\n"
         "  -d, --dict FILE        count the words of FILE (one per line) in the bytes\n"
         "      --report FILE      write the HTML dictionary report to FILE (needs --dict)\n"
         "      --save-words FILE  save the word list to FILE (CR LF line ends);\n"
         "                         the saved rows follow --sort and --top too\n"
         "      --per-file         print a line of counters per readable entry first\n"
         "      --json             print one JSON document instead of text\n"
         "      --csv              print a CSV table instead of text: the entries with\n"
         "                         --per-file, else the words with --words, else the totals\n"
         "      --encoding ENC     read the text as ENC: windows-1252 (cp1252, the\n"
         "                         default: one byte, one character), utf-8 (utf8:\n"
         "                         characters, letters and digits of every script,\n"
         "                         words the same whatever their letter case) or\n"
         "                         auto (each file as UTF-8 when it is, else as\n"
         "                         Windows-1252, both counted as in utf-8): auto is\n"
         "                         what most text needs\n"
         "  -j, --jobs N           count on N threads (default: one per processor\n"
         "                         available); the output is the same for every N\n"
         "      --help             show this help and exit\n"
         "      --version          show the version and exit\n"
         "\n"
         "Exit status: 0 all went well, 1 an entry, a folder, the dictionary or an\n"
         "output file could not be read or written, 2 wrong usage.\n";
}

std::string version_text() { return std::string("kestrino-cli ") + KESTRINO_VERSION + "\n"; }

}  // namespace kestrino::cli
