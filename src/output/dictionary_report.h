#pragma once
// The dictionary report "out.htm", an HTML page so that any browser shows
// it: a few lines saying when and over what the run was made, then one
// table row per dictionary word. Lines end in CR LF, as in the word list.

#include <functional>
#include <string>

#include "engine/dictionary/dictionary.h"
#include "platform/atomic_file.h"
#include "platform/run_inputs.h"
#include "platform/status.h"

namespace kestrino {

/// The texts filled into the report's lines.
struct ReportFields {
  std::string date;  ///< the user's short date
  std::string time;  ///< the user's long time
  std::string path;  ///< the folder text
  std::string mask;  ///< the mask text
  std::string file;  ///< the dictionary file text
  /// The page declares itself UTF-8 (the UTF-8 and automatic modes, whose
  /// texts are UTF-8); else it declares no charset.
  bool utf8 = false;
};

/// The report's bytes. The filled-in texts and the words have & < > "
/// written as entities; everything else is written byte for byte.
std::string dictionary_report_bytes(const ReportFields& fields, const DictionaryList& list_dico);

/// Today's date and the time now, formatted by the user's locale.
std::string locale_short_date();
std::string locale_long_time();

/// Writes the report to `report_path` through a temporary file renamed into
/// place (date and time read now). Throws IoError; the old report then stays.
/// Returns the save's warning, if any, else success. `fifo` says what a
/// FIFO at `report_path` gets. `go_on`, when given, is asked before the
/// file is made, before each word's row and before the rename: once it says
/// no, the write is given up, nothing is saved (the old report stays) and
/// the result is a failure with ECANCELED. A `report_path` that leads to
/// one of `inputs` is refused (IoError) and nothing is written. `utf8`: see
/// ReportFields::utf8.
Status Out_count_dico(const std::string& report_path, const std::string& path_text,
                      const std::string& mask_text, const std::string& dico_text,
                      const DictionaryList& list_dico, FifoUse fifo = FifoUse::write,
                      const std::function<bool()>& go_on = {}, const RunInputs* inputs = nullptr,
                      bool utf8 = false);

}  // namespace kestrino
