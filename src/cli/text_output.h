#pragma once
// The plain text that kestrino-cli prints: with --per-file a table of the
// readable entries, then the totals, then the word rows, then "Dico:" and
// the dictionary rows, every line ending in LF.

#include <string>

#include "cli/cli_options.h"
#include "cli/cli_run.h"

namespace kestrino::cli {

/// The whole stdout text, built once so that it is written in one go.
std::string text_output(const CliOptions& options, const RunResult& result);

}  // namespace kestrino::cli
