/*
 * Builds the plain stdout text: an optional per-file table and the totals are gathered into one
 * string and handed to `put` in a single call, then the word rows and the dictionary rows go
 * through put_word_list_rows with LF between rows. The table's column widths come from a first
 * pass over the readable entries, made before any row is written, so that every value lines up
 * under its name.
 */
#include "cli/text_output.h"

#include <algorithm>

#include "cli/entry_columns.h"
#include "output/row_format.h"

namespace kestrino::cli {

namespace {

void append_line(std::string& out, const char* label, const std::string& value) {
  out += label;
  out += value;
  out += '\n';
}

void append_totals(std::string& out, const RunResult& result) {
  const RunCounters& c = result.counters;
  for (const RunCounterField& field : kRunCounterFields) {
    append_line(out, field.label, " " + Format_thousands(c.*field.member));
  }
  append_line(out, "Temps: ", elapsed_text(result.elapsed_ms));
}

// Pads on the left up to `width`, and a text longer than the width gets no padding instead of a
// wrapped count: width 5 and "123" give two spaces, "123", then one space.
void append_right_aligned(std::string& out, const std::string& text, size_t width) {
  out.append(width - std::min(width, text.size()), ' ');
  out += text;
  out += ' ';
}

// Like wc: the counters right-aligned in columns as wide as their widest
// value or name, then the path.
void append_per_file(std::string& out, const CliOptions& options, const RunResult& result) {
  const std::vector<EntryColumn> columns = entry_columns(options.cut_words());
  std::vector<size_t> widths;
  // Each column is as wide as its name or its widest value among the readable entries, which are
  // the same entries the rows below print.
  for (const EntryColumn& column : columns) {
    size_t width = std::char_traits<char>::length(column.name);
    for (const EntryResult& e : result.entries) {
      if (e.outcome.readable) width = std::max(width, std::to_string(e.counters.*column.counter).size());
    }
    widths.push_back(width);
  }
  // Only the automatic mode reads entries in more than one way: then each
  // entry's encoding, left-aligned, before the path.
  const bool encodings = options.encoding == TextMode::automatic;
  const auto append_encoding = [&out](std::string_view name) {
    constexpr size_t kWidth = 12;  // "windows-1252"
    out += name;
    // A name must be at most kWidth long: "utf-8" gets 13 - 5 = 8 spaces.
    out.append(kWidth + 1 - name.size(), ' ');
  };
  for (size_t c = 0; c < columns.size(); ++c) append_right_aligned(out, columns[c].name, widths[c]);
  if (encodings) append_encoding("encoding");
  out += "path\n";
  for (const EntryResult& e : result.entries) {
    if (!e.outcome.readable) continue;
    for (size_t c = 0; c < columns.size(); ++c) {
      append_right_aligned(out, std::to_string(e.counters.*columns[c].counter), widths[c]);
    }
    if (encodings) append_encoding(encoding_json_name(e.encoding));
    out += e.path;
    out += '\n';
  }
}

}  // namespace

void put_text_output(const CliOptions& options, const RunResult& result, const TextSink& put) {
  std::string head;
  if (options.per_file) append_per_file(head, options, result);
  append_totals(head, result);
  put(head);
  // The word rows appear only when they were asked for and the run built a list, in the selection
  // that shown_word_rows() gives.
  if (options.words && result.words) {
    put_word_list_rows(*result.words, result.shown_word_rows(), "\n", put);
  }
  // The dictionary rows follow under their own heading, passed with no row index.
  if (result.dictionary) {
    put("Dico:\n");
    put_word_list_rows(*result.dictionary, nullptr, "\n", put);
  }
}

}  // namespace kestrino::cli
