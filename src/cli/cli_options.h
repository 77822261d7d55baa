#pragma once
// The command line of kestrino-cli: FOLDER [MASK] or --files0-from=FILE, and
// the options.

#include <cstddef>
#include <optional>
#include <string>

#include "engine/count/text_mode.h"
#include "output/word_rows.h"

namespace kestrino::cli {

/// The order of the word rows, shared with the window.
using kestrino::WordOrder;

struct CliOptions {
  std::string folder;
  std::string mask = "*.pas";  // the window's default mask
  bool recursive = false;      // walk the sub-folders too
  bool words = false;          // print the word list rows
  bool json = false;           // one JSON document instead of the text lines
  bool csv = false;            // one CSV table instead of the text lines
  bool per_file = false;       // a line per readable entry before the totals
  WordOrder sort = WordOrder::first;
  std::optional<size_t> top;   // keep the first N word rows
  std::optional<std::string> dict;
  std::optional<std::string> report;
  std::optional<std::string> save_words;
  /// The file of NUL-ended entry names to count instead of FOLDER ("-":
  /// standard input); folder and mask are empty then.
  std::optional<std::string> files0_from;
  /// Counting threads; 0: one per processor available to the process.
  unsigned jobs = 0;
  /// How the entries' bytes are read as characters.
  TextMode encoding = TextMode::windows_1252;

  /// Words are cut whenever they are printed or saved.
  bool cut_words() const { return words || save_words.has_value(); }
  /// An empty --dict text names no dictionary, as an empty word-file field.
  bool wants_dictionary() const { return dict.has_value() && !dict->empty(); }
};

enum class ParseStatus { run, help, version, usage_error };

/// Reads argv. On usage_error, `error` holds a short message for stderr.
ParseStatus parse_options(int argc, char** argv, CliOptions& options, std::string& error);

/// The --encoding value `text` names: utf-8 (utf8) or windows-1252
/// (cp1252), in any letter case. False for anything else.
bool parse_encoding(const std::string& text, TextMode& mode);

std::string usage_text();
std::string version_text();

}  // namespace kestrino::cli
