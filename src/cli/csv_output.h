#pragma once
// The --csv table (RFC 4180: a header row, CR LF line ends, a field holding
// a comma, a double quote or a line break quoted): the readable entries with
// --per-file, else the word rows with --words, else one row of totals.

#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "cli/cli_run.h"

namespace kestrino::cli {

std::string csv_output(const CliOptions& options, const RunResult& result);

/// One field as it stands in a row: quoted, inner quotes doubled, when needed.
std::string csv_field(std::string_view text);

}  // namespace kestrino::cli
