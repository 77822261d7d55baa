#pragma once
// The plain text that kestrino-cli prints: with --per-file a table of the
// readable entries, then the totals, then the word rows, then "Dico:" and
// the dictionary rows, every line ending in LF.

#include <functional>
#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "output/row_format.h"

namespace kestrino::cli {

/// Hands the whole stdout text to `put`; the rows go a large piece at a
/// time, so a list of millions of words is never held whole.
void put_text_output(const CliOptions& options, const RunResult& result, const TextSink& put);

}  // namespace kestrino::cli
