#include "cli/json_output.h"

#include <glib.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "cli/entry_columns.h"
#include "output/row_format.h"
#include "engine/scan/windows_1252.h"

namespace kestrino::cli {

namespace {


struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GString = std::unique_ptr<char, GFreeDeleter>;

// JSON string escaping of text that is already valid UTF-8.
void append_escaped(std::string& out, std::string_view utf8) {
  out += '"';
  for (const char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", b);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += '"';
}

bool is_utf8(std::string_view text) {
  return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

std::string key_text(std::string_view key) {
  std::string out;
  append_escaped(out, key);
  return out + ":";
}

// `"key":"text"` appended to `out`, plus the "_b64" member when needed.
void append_text_member(std::string& out, std::string_view key, std::string_view text) {
  out += key_text(key);
  if (is_utf8(text)) {
    append_escaped(out, text);
    return;
  }
  const GString lossy(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  append_escaped(out, lossy.get());
  const GString b64(g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size()));
  out += "," + key_text(std::string(key) + "_b64");
  append_escaped(out, b64.get());
}

}  // namespace

std::string json_text_member(std::string_view key, std::string_view text) {
  std::string out;
  append_text_member(out, key, text);
  return out;
}

namespace {

// A word or a dictionary line: text of the run's mode. Windows-1252 text
// is given decoded, as the document's "encoding" says; the other modes'
// words are UTF-8 already, and bytes that are not go as any other text.
void append_word_member(std::string& out, std::string_view key, std::string_view text, TextMode mode) {
  if (mode != TextMode::windows_1252) {
    append_text_member(out, key, text);
    return;
  }
  out += key_text(key);
  append_escaped(out, windows_1252_to_utf8(text));
}

std::string number_member(std::string_view key, int64_t value) {
  return key_text(key) + std::to_string(value);
}

std::string totals_object(const RunResult& result) {
  const RunCounters& c = result.counters;
  std::string out = "{";
  for (const RunCounterField& field : kRunCounterFields) out += number_member(field.name, c.*field.member) + ",";
  return out + number_member("elapsed_ms", result.elapsed_ms) + "}";
}

void append_entries(std::string& out, const CliOptions& options, const RunResult& result) {
  const std::vector<EntryColumn> columns = entry_columns(options.cut_words());
  out += key_text("entries") + "[";
  const char* sep = "";
  for (const EntryResult& e : result.entries) {
    out += sep;
    out += "{" + json_text_member("name", e.name) + "," + json_text_member("path", e.path) + ",";
    if (e.outcome.readable) {
      out += key_text("status") + "\"ok\"";
      // Only the automatic mode reads entries in more than one way.
      if (options.encoding == TextMode::automatic) {
        out += "," + key_text("encoding") + "\"" + encoding_json_name(e.encoding) + "\"";
      }
      for (const EntryColumn& column : columns) out += "," + number_member(column.name, e.counters.*column.counter);
      out += "}";
    } else {
      out += key_text("status") + "\"unreadable\"," + json_text_member("reason", e.outcome.reason) + "}";
    }
    sep = ",";
  }
  out += "]";
}

// The entries of `list` named by `rows`, in that order; all of them in list
// order when `rows` is null.
template <typename List>
void append_word_array(std::string& out, std::string_view key, const List& list,
                       const std::vector<size_t>* rows, TextMode mode, const TextSink& put) {
  out += key_text(key) + "[";
  // A list of millions of words is handed over a large piece at a time.
  put_rows_in_pieces(
      out, list, rows,
      [&list, mode](std::string& row, size_t i, size_t k) {
        if (k > 0) row += ',';
        row += '{';
        append_word_member(row, "word", row_text(list, i), mode);
        row += ',';
        row += number_member("count", list.count(i));
        row += '}';
      },
      put);
  out += "]";
}

void append_dictionary(std::string& out, const CliOptions& options, const RunResult& result,
                       const TextSink& put) {
  out += "," + key_text("dictionary") + "{" + json_text_member("file", *options.dict) + ",";
  out += key_text("loaded") + (result.dictionary ? "true" : "false");
  if (result.dictionary) {
    out += ",";
    append_word_array(out, "entries", *result.dictionary, nullptr, options.encoding, put);
  }
  out += "}";
}

}  // namespace

void put_json_output(const CliOptions& options, const RunResult& result, const TextSink& put) {
  std::string out = "{" + number_member("format", kJsonFormat) + ",";
  if (options.files0_from) {
    out += json_text_member("files0_from", *options.files0_from) + ",";
  } else {
    out += json_text_member("folder", options.folder) + "," + json_text_member("mask", options.mask) + ",";
  }
  out += json_text_member("encoding", encoding_json_name(options.encoding)) + ",";
  out += key_text("totals") + totals_object(result) + ",";
  append_entries(out, options, result);
  if (result.words) {
    out += ",";
    append_word_array(out, "words", *result.words, result.shown_word_rows(), options.encoding, put);
  }
  if (result.dictionary_named) append_dictionary(out, options, result, put);
  out += "}\n";
  put(out);
}

}  // namespace kestrino::cli
