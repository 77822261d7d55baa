#pragma once
// The --json document. Texts (names, paths, words) are 8-bit bytes: a text
// that is valid UTF-8 is written as a JSON string; one that is not is written
// with U+FFFD for each bad sequence, and a second member, the same name with
// "_b64" appended, holds its exact bytes in base64. Words and dictionary
// lines of the Windows-1252 mode are that mode's text: they are given
// decoded, every byte a character.

#include <string>
#include <string_view>

#include "cli/cli_run.h"
#include "cli/text_output.h"

namespace kestrino::cli {

/// The document's "format": raised whenever a member changes its meaning,
/// so that a script can tell the document it was written for.
constexpr int kJsonFormat = 1;

/// Hands the document to `put`; the word arrays go a large piece at a time.
void put_json_output(const CliOptions& options, const RunResult& result, const TextSink& put);

/// `"key":"text"`, plus `,"key_b64":"..."` when text is not UTF-8.
std::string json_text_member(std::string_view key, std::string_view text);

}  // namespace kestrino::cli
