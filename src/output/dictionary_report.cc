/*
 * Builds the dictionary report as an HTML page. It gives the run's date, time, folder, mask and
 * dictionary file, then one table row per dictionary line with its count. write_report sends the
 * page line by line to a sink. dictionary_report_bytes collects that output into a string.
 * Out_count_dico sends it into an AtomicFile and commits only when go_on never refused. Date and
 * time come from format_now, which formats the current local time with the user's locale.
 */
#include "output/dictionary_report.h"

#include <cerrno>
#include <ctime>
#include <functional>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/io_error.h"

namespace kestrino {
namespace {

using LineSink = std::function<void(std::string_view)>;

// Paths, masks and words are the user's text: written raw, a "<b>" in a
// word would vanish from the table and a "<script>" would run.
std::string html_escaped(std::string_view text) {
  // The input size is a lower bound for the output; each escaped character only makes it longer,
  // for example a<b becomes a&lt;b.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void put_line(const LineSink& put, std::string_view line) {
  put(line);
  put("\r\n");
}

void put_filled(const LineSink& put, std::string_view before, std::string_view text,
                std::string_view after) {
  put(before);
  put(text);
  put(after);
  put("\r\n");
}

// Streams the report line by line, so a large dictionary is never held
// twice in memory. False when `go_on` said no before a row.
bool write_report(const ReportFields& f, const DictionaryList& list_dico, const LineSink& put,
                  const std::function<bool()>& go_on) {
  // Only the UTF-8 form declares a charset; otherwise the browser picks one.
  put_line(put, f.utf8 ? "<HTML><HEAD><meta charset=\"utf-8\"><TITLE>Analyse</TITLE></HEAD>"
                       : "<HTML><HEAD><TITLE>Analyse</TITLE></HEAD>");
  put_line(put, "<BODY>");
  put_line(put, "<H2><center>Kestrino</center></H2>");
  // Date and time come from locale formatting, not from the user, and are written unescaped.
  put_filled(put, "GenDate is ", f.date, "<br>");
  put_filled(put, "GenTime is ", f.time, "<br>");
  put_filled(put, "Find path is ", html_escaped(f.path), "<br>");
  put_filled(put, "File mask is ", html_escaped(f.mask), "<br>");
  put_filled(put, "Dico file is ", html_escaped(f.file), "<br>");
  put_line(put, "<hr><p>");
  put_line(put, "<TABLE border=1>");
  put_line(put, "<tr><td>Dico</td><td>count</td></tr>");
  for (size_t i = 0; i < list_dico.size(); ++i) {
    // An empty go_on never stops the loop; when it refuses, the page is left unfinished and the
    // false result tells the caller to discard it.
    if (go_on && !go_on()) return false;
    put("<tr><td>");
    put(html_escaped(list_dico.line(i)));
    put("</td><td>");
    put(std::to_string(list_dico.count(i)));
    put_line(put, "</td></tr>");
  }
  put_line(put, "</TABLE>");
  put_line(put, "</BODY>");
  put_line(put, "</HTML>");
  return true;
}

std::locale user_locale() {
  try {
    // The empty name takes the locale from the environment, which throws when that locale cannot
    // be built.
    return std::locale("");
  } catch (const std::runtime_error&) {
    return std::locale::classic();  // the environment names a locale that is not installed
  }
}

std::string format_now(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::ostringstream out;
  // Imbuing the stream makes %x and %X follow the user's date and time conventions rather than the
  // C locale.
  out.imbue(user_locale());
  out << std::put_time(&local, format);
  return out.str();
}

}  // namespace

std::string dictionary_report_bytes(const ReportFields& fields, const DictionaryList& list_dico) {
  std::string bytes;
  // With no go_on the report is always whole, so the result is ignored.
  write_report(fields, list_dico, [&](std::string_view s) { bytes.append(s); }, {});
  return bytes;
}

std::string locale_short_date() { return format_now("%x"); }

std::string locale_long_time() { return format_now("%X"); }

Status Out_count_dico(const std::string& report_path, const std::string& path_text,
                      const std::string& mask_text, const std::string& dico_text,
                      const DictionaryList& list_dico, FifoUse fifo, const std::function<bool()>& go_on,
                      const RunInputs* inputs, bool utf8) {
  // One cancel status is built up front and returned at every point where go_on says no.
  const Status given_up = Status::failure(ECANCELED, "The report '" + report_path + "' was not written");
  // This is checked before any file is created, so cancelling here touches nothing on disk.
  if (go_on && !go_on()) return given_up;
  if (inputs != nullptr) throw_if_failed(inputs->check_output(report_path));
  ReportFields fields;
  fields.date = locale_short_date();
  fields.time = locale_long_time();
  fields.path = path_text;
  fields.mask = mask_text;
  fields.file = dico_text;
  fields.utf8 = utf8;
  AtomicFile file(report_path, fifo);
  throw_if_failed(file.open());
  // A failed write throws out of write_report before the commit, so the old report is kept.
  const LineSink put = [&](std::string_view s) { throw_if_failed(file.write(s)); };
  const bool whole = write_report(fields, list_dico, put, go_on);
  // The temporary file goes with `file`.
  if (!whole || (go_on && !go_on())) return given_up;
  // The commit happens only after a whole report and a final go_on check.
  Status saved = file.commit();
  throw_if_failed(saved);
  return saved;
}

}  // namespace kestrino
