/*
 * Builds the --csv output from a RunResult as one of three tables: the readable entries with
 * --per-file, else the word rows when --words was given and words were cut, else a header and a
 * single row of totals. Every row goes through append_row, which quotes each field with csv_field,
 * joins them with commas and ends the line with kCsvLineEnd. The per-file columns come from
 * entry_columns, so nb_mot is there only when words were cut, and an encoding column is added only
 * in the automatic mode.
 */
#include "cli/csv_output.h"

#include <vector>

#include "cli/entry_columns.h"
#include "output/row_format.h"
#include "engine/scan/windows_1252.h"
#include "output/csv_rows.h"

namespace kestrino::cli {

namespace {

constexpr std::string_view kLineEnd = kCsvLineEnd;

// An empty `fields` still writes a line end, so the row count always matches the call count.
void append_row(std::string& out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csv_field(fields[i]);
  }
  out += kLineEnd;
}

std::string per_file_table(const CliOptions& options, const RunResult& result) {
  const std::vector<EntryColumn> columns = entry_columns(options.cut_words());
  // Only the automatic mode reads entries in more than one way.
  const bool encodings = options.encoding == TextMode::automatic;
  std::vector<std::string> header;
  for (const EntryColumn& column : columns) header.emplace_back(column.name);
  if (encodings) header.emplace_back("encoding");
  header.emplace_back("path");
  std::string out;
  append_row(out, header);
  for (const EntryResult& e : result.entries) {
    // Unreadable entries get no row; their failure was already reported on stderr while the run
    // counted them.
    if (!e.outcome.readable) continue;
    std::vector<std::string> row;
    // `column.counter` is a pointer to a RunCounters member, so `.*` reads that counter of this
    // entry.
    for (const EntryColumn& column : columns) row.push_back(std::to_string(e.counters.*column.counter));
    if (encodings) row.emplace_back(encoding_json_name(e.encoding));
    row.push_back(e.path);
    append_row(out, row);
  }
  return out;
}

// Words of the Windows-1252 mode are given decoded, so that the table is
// UTF-8 in every mode.
void put_word_table(const RunResult& result, TextMode mode, const TextSink& put) {
  // A null row list from shown_word_rows means every word in list order; an empty vector means no
  // word row.
  put_csv_word_table(*result.words, result.shown_word_rows(), mode == TextMode::windows_1252, put);
}

std::string totals_table(const RunResult& result) {
  const RunCounters& c = result.counters;
  std::string out;
  std::vector<std::string> names;
  std::vector<std::string> values;
  // Unlike the per-file columns, the totals give every field of kRunCounterFields, file_count
  // included, and then elapsed_ms: a header row, then one row of values.
  for (const RunCounterField& field : kRunCounterFields) {
    names.emplace_back(field.name);
    values.push_back(std::to_string(c.*field.member));
  }
  names.emplace_back("elapsed_ms");
  values.push_back(std::to_string(result.elapsed_ms));
  append_row(out, names);
  append_row(out, values);
  return out;
}

}  // namespace

void put_csv_output(const CliOptions& options, const RunResult& result, const TextSink& put) {
  // --per-file wins over --words; the totals table is the fallback when neither applies.
  if (options.per_file) {
    put(per_file_table(options, result));
  } else if (options.words && result.words) {
    put_word_table(result, options.encoding, put);
  } else {
    put(totals_table(result));
  }
}

}  // namespace kestrino::cli
