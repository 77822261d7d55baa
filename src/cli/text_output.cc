#include "cli/text_output.h"

#include "engine/scan_run.h"

namespace kestrino::cli {

namespace {

void append_line(std::string& out, const char* label, const std::string& value) {
  out += label;
  out += value;
  out += '\n';
}

void append_totals(std::string& out, const RunResult& result) {
  const RunCounters& c = result.counters;
  append_line(out, "Nombre de fichier ouvert: ", Format_thousands(c.file_count));
  append_line(out, "Nombre de caractères total: ", Format_thousands(c.num_car));
  append_line(out, "Nombre de caractères significatif: ", Format_thousands(c.car_significatif));
  append_line(out, "Nombre de CR: ", Format_thousands(c.num_CR));
  append_line(out, "Nombre de LF: ", Format_thousands(c.num_LF));
  append_line(out, "Nombre de mots: ", Format_thousands(c.nb_mot));
  append_line(out, "Temps: ", elapsed_text(result.elapsed_ms));
}

}  // namespace

void put_text_output(const RunResult& result, bool with_words, const TextSink& put) {
  std::string totals;
  append_totals(totals, result);
  put(totals);
  if (with_words && result.words) put_word_list_rows(*result.words, "\n", put);
  if (result.dictionary) {
    put("Dico:\n");
    put_word_list_rows(*result.dictionary, "\n", put);
  }
}

std::string text_output(const RunResult& result, bool with_words) {
  std::string out;
  put_text_output(result, with_words, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

}  // namespace kestrino::cli
