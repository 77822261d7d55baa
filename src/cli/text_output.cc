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

void append_rows(std::string& out, const Tlist_Mot& list) {
  for (const T_Un_Mot& entry : list.entries()) {
    out += entry.Mot;
    out += " (";
    out += std::to_string(entry.Count);
    out += ")\n";
  }
}

}  // namespace

std::string text_output(const RunResult& result, bool with_words) {
  std::string out;
  append_totals(out, result);
  if (with_words && result.words) append_rows(out, *result.words);
  if (result.dictionary) {
    out += "Dico:\n";
    append_rows(out, *result.dictionary);
  }
  return out;
}

}  // namespace kestrino::cli
