/*
 * Turns the command line into CliOptions and, for the help screen and the version line, into fixed
 * texts. parse_options drives getopt_long over the short letters and the long-option table, and
 * hands each option it returns to take_option. Help and version end the scan early. After the scan
 * it checks the operands, either the name list of --files0-from or FOLDER with an optional MASK,
 * and then the options that depend on each other. Every refusal is a one-line message, built from
 * getopt's optopt and the last word it read, and is returned as a usage error.
 */
#include "cli/cli_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/ascii_case.h"

namespace kestrino::cli {

namespace {

// Every long option has a value of its own above the bytes, also where a
// short letter does the same: getopt_long leaves that value in optopt when
// the option is wrong, and a letter there would name the short option.
enum LongOption {
  // Values start at 256 so that none can equal a byte that getopt_long returns for a short letter;
  // kRecursive is 256 and kVersion is 270.
  kRecursive = 256, kWords, kDict, kReport, kSaveWords, kJson, kCsv, kPerFile, kSort, kTop, kJobs,
  kEncoding, kFiles0From, kHelp, kVersion
};
// The split for optopt: below this it holds a short letter, at or above it holds the long option
// that was given a value it does not take.
constexpr int kFirstLong = kRecursive;

// getopt_long needs the all-null entry at the end, and long_options_starting stops on it as well.
const option kLongOptions[] = {
    {"recursive", no_argument, nullptr, kRecursive},
    {"words", no_argument, nullptr, kWords},
    {"dict", required_argument, nullptr, kDict},
    {"report", required_argument, nullptr, kReport},
    {"save-words", required_argument, nullptr, kSaveWords},
    {"json", no_argument, nullptr, kJson},
    {"csv", no_argument, nullptr, kCsv},
    {"per-file", no_argument, nullptr, kPerFile},
    {"sort", required_argument, nullptr, kSort},
    {"top", required_argument, nullptr, kTop},
    {"jobs", required_argument, nullptr, kJobs},
    {"encoding", required_argument, nullptr, kEncoding},
    {"files0-from", required_argument, nullptr, kFiles0From},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// A long option as typed, without the value after "=": "--vers" of "--vers=1".
std::string typed_long_option(const char* argument) {
  // With no "=", find gives npos and substr keeps the whole word.
  const std::string_view typed(argument);
  return std::string(typed.substr(0, typed.find('=')));
}

// The long options that `typed` ("--s") could be short for, comma-separated.
std::string long_options_starting(const std::string& typed) {
  // Drops the leading "--". An empty prefix, from a bare "--", matches every name.
  const std::string_view prefix = std::string_view(typed).substr(2);
  std::string names;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    // substr clamps to the name's length, so a name shorter than the prefix simply fails to match.
    // For example, "--s" collects "--save-words, --sort".
    if (std::string_view(o->name).substr(0, prefix.size()) != prefix) continue;
    if (!names.empty()) names += ", ";
    names += std::string("--") + o->name;
  }
  return names;
}

// What getopt_long refused, named as the user typed it. A long option is
// always the whole of the word before optind; a short one is its letter,
// wherever it stood in a group such as "-rx".
std::string wrong_option_text(char** argv) {
  // optopt from 1 to 255 is the letter getopt could not use: "-rx" gives "unknown option '-x'".
  if (optopt > 0 && optopt < kFirstLong) return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  // optind has already moved past the word getopt refused, so that word is the one just before
  // optind.
  const std::string typed = typed_long_option(argv[optind - 1]);
  if (optopt >= kFirstLong) return "option '" + typed + "' takes no argument";
  // A comma means at least two long names start with what was typed. One name or none gives the
  // plain unknown message.
  const std::string candidates = long_options_starting(typed);
  if (candidates.find(',') != std::string::npos) {
    return "option '" + typed + "' is ambiguous (" + candidates + ")";
  }
  return "unknown option '" + typed + "'";
}

std::string missing_argument_text(char** argv) {
  // Letters like 'd' and 'j' are named on their own; a long option is named as it was typed, for
  // example "--dict".
  if (optopt < kFirstLong) return std::string("option '-") + static_cast<char>(optopt) + "' needs an argument";
  return "option '" + typed_long_option(argv[optind - 1]) + "' needs an argument";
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
  // The first-byte test refuses a sign or blanks, which strtoull would skip or take. It also
  // refuses an empty text, whose first byte is the NUL.
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  // errno is cleared first because strtoull only sets it on failure, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  // A trailing byte such as "12k" leaves end off the NUL, and a value above the unsigned long long
  // range sets ERANGE.
  if (*end != '\0' || errno == ERANGE) return false;
  value = static_cast<size_t>(parsed);
  return true;
}

// More threads than this only cost memory and switching.
constexpr size_t kMaxJobs = 256;

// Reads one option; false with `error` set when it is wrong.
bool take_option(int c, CliOptions& options, std::string& error) {
  // A short letter and its long value share a case, so "-r" and "--recursive" have the same
  // effect.
  switch (c) {
    case 'r':
    case kRecursive: options.recursive = true; return true;
    case 'w':
    case kWords: options.words = true; return true;
    case 'd':
    case kDict: options.dict = optarg; return true;
    case kFiles0From: options.files0_from = optarg; return true;
    case kReport: options.report = optarg; return true;
    case kSaveWords: options.save_words = optarg; return true;
    case kJson: options.json = true; return true;
    case kCsv: options.csv = true; return true;
    case kPerFile: options.per_file = true; return true;
    // The sort, encoding, top and jobs cases fill `error` themselves. The default case leaves it
    // empty, so the caller falls back to wrong_option_text.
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
    case 'j':
    case kJobs: {
      size_t n = 0;
      // "0", "300" and "x" all get the same message giving the range.
      if (!parse_count(optarg, n) || n < 1 || n > kMaxJobs) {
        error = std::string("invalid number of jobs '") + optarg + "' (1 to " +
                std::to_string(kMaxJobs) + ")";
        return false;
      }
      // The value fits in unsigned, since it is at most kMaxJobs.
      options.jobs = static_cast<unsigned>(n);
      return true;
    }
    default: return false;
  }
}

// Options that would otherwise be ignored without a word.
bool check_combination(const CliOptions& options, std::string& error) {
  // Only the first rule that fails is reported, so with both problems present, --report without
  // --dict is the one named.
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

// With a list of names there is no folder to walk nor mask to match.
ParseStatus take_name_list(int operands, CliOptions& options, std::string& error) {
  if (operands > 0) {
    error = "FOLDER and MASK cannot be given with '--files0-from'";
  } else if (options.recursive) {
    error = "options '--files0-from' and '--recursive' exclude each other";
  } else if (options.files0_from->empty()) {
    error = "option '--files0-from' needs a file name ('-' for standard input)";
  } else {
    // The mask is cleared so that the names read from the list are not filtered by any mask.
    options.mask.clear();
    return check_combination(options, error) ? ParseStatus::run : ParseStatus::usage_error;
  }
  return ParseStatus::usage_error;
}

}  // namespace

// Names are compared without regard to ASCII case, so "UTF8", "Cp1252" and "AUTO" are all
// accepted. On false, `mode` is left as it was.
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
  // With opterr at 0, getopt prints nothing itself; the caller shows `error` instead.
  opterr = 0;  // we print our own short message
  optind = 0;  // 0 also resets getopt's inner state, for repeated calls
  for (;;) {
    // The leading ':' makes getopt return ':' for a missing value and '?' for other faults, so the
    // two get different messages. "d:" and "j:" take a value.
    const int c = getopt_long(argc, argv, ":hrwd:j:", kLongOptions, nullptr);
    if (c == -1) break;
    // Help and version return as soon as they are read, before later options or the operands are
    // checked.
    if (c == kHelp || c == 'h') return ParseStatus::help;
    if (c == kVersion) return ParseStatus::version;
    if (c == ':') {
      error = missing_argument_text(argv);
      return ParseStatus::usage_error;
    }
    if (!take_option(c, options, error)) {
      // A non-empty error comes from take_option's own check of a value; otherwise c was a fault
      // getopt found.
      if (error.empty()) error = wrong_option_text(argv);
      return ParseStatus::usage_error;
    }
  }
  // With a name list, the FOLDER and MASK checks below do not apply.
  if (options.files0_from) return take_name_list(argc - optind, options, error);
  // operands counts the words left after the options, which getopt_long moves to the end of argv.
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
  // With only FOLDER given, the mask stays at the value CliOptions already holds.
  if (operands == 2) options.mask = argv[optind + 1];
  if (!check_combination(options, error)) return ParseStatus::usage_error;
  return ParseStatus::run;
}

std::string usage_text() {
  return "Usage: kestrino-cli [OPTIONS] FOLDER [MASK]\n"
         "  or:  kestrino-cli [OPTIONS] --files0-from=FILE\n"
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
         "      --files0-from=FILE count the entries named in FILE, in that order,\n"
         "                         each name ended by a NUL byte; with FILE '-',\n"
         "                         read the names from standard input\n"
         "  -h, --help             show this help and exit\n"
         "      --version          show the version and exit\n"
         "\n"
         "Exit status: 0 all went well, 1 an entry, a folder, the dictionary or an\n"
         "output file could not be read or written, 2 wrong usage.\n";
}

// The build's KESTRINO_VERSION string follows the program name, and the line ends with a newline.
std::string version_text() { return std::string("kestrino-cli ") + KESTRINO_VERSION + "\n"; }

}  // namespace kestrino::cli
