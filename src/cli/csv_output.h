#pragma once
// The --csv table (RFC 4180: a header row, CR LF line ends, a field holding
// a comma, a double quote or a line break quoted): the readable entries with
// --per-file, else the word rows with --words, else one row of totals.

#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/text_output.h"

namespace kestrino::cli {

/// Hands the table to `put`; the word rows go a large piece at a time.
void put_csv_output(const CliOptions& options, const RunResult& result, const TextSink& put);

}  // namespace kestrino::cli
