// The run behind "Run": the fields emptied, the dictionary loaded, each
// entry of the folder counted and shown, the word list filled, the report
// written, and the controls given back, in that order.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "engine/scan_run.h"
#include "output/dictionary_report.h"
#include "platform/app_folders.h"
#include "platform/file_opener.h"
#include "settings/mask_history.h"
#include "ui/byte_row_model.h"
#include "ui/byte_text.h"
#include "ui/dialogs.h"
#include "ui/run_display.h"
#include "ui/unit1.h"

namespace kestrino {

// What ends every run, also one cut short by an error: the controls given
// back and the cursor restored before the error box shows.
class TForm1::RunScope {
 public:
  explicit RunScope(TForm1& form) : form_(form) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    form_.running_ = true;
    form_.display_ = form_.makeRunDisplay();
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  ~RunScope() {
    form_.endRun();
    QApplication::restoreOverrideCursor();
  }

 private:
  TForm1& form_;
};

void TForm1::Button_runClick() {
  RunScope scope(*this);
  Remember_mask(localBytes(ComboBox1->currentText()));
  startRun();
  // The run's word lists live as long as this object: until the run ends.
  ScanRun run(textMode_);
  display_->clearFigures();
  if (!Edit_word->text().isEmpty()) loadDictionary(run);
  scanEntries(run);
  listWords(run);
}

void TForm1::startRun() {
  Button_run->setEnabled(false);
  Button_open_word->setEnabled(false);
  fileRows_->clear();
  ProgressBar->setVisible(true);
  Button_sauver->setEnabled(false);
  EncodingButton->setEnabled(false);
}

// No event is let through while the dictionary loads: the time field alone
// follows it.
void TForm1::loadDictionary(ScanRun& run) {
  const QString name = Edit_word->text();
  const auto afterLine = [this, &run] {
    display_->noteElapsed(run.elapsed_ms());
    display_->repaintIfDue();
  };
  const DictionaryStatus status = run.load_dictionary(nameBytes(name), afterLine);
  display_->noteElapsed(run.elapsed_ms());
  display_->bringUpToDate();
  if (status == DictionaryStatus::missing) {
    services_.dialogs->messageBox(this, "le fichier '" + name + "' n'existe pas!", QStringLiteral("Kestrino"),
                                   Dialogs::Buttons::okCancel, Dialogs::Icon::none);
  }
}

void TForm1::scanEntries(ScanRun& run) {
  run.search(nameBytes(Edit_path->text()), nameBytes(ComboBox1->currentText()));
  for (const std::string& name : run.entries()) {
    display_->letEventsThrough();
    countOneEntry(run, name);
  }
}

void TForm1::countOneEntry(ScanRun& run, const std::string& name) {
  display_->noteEntry(name);
  // A long entry keeps its time field moving between entries.
  const auto afterBlock = [this, &run](uint64_t) {
    display_->noteElapsed(run.elapsed_ms());
    display_->repaintIfDue();
  };
  const EntryOutcome outcome = run.count_entry(name, CheckBox1->isChecked(), afterBlock);
  if (!outcome.readable) {
    display_->bringUpToDate();
    services_.dialogs->messageBox(this, nameText(run.path_of(name)), QStringLiteral("Kestrino"),
                                   Dialogs::Buttons::ok, Dialogs::Icon::none);
  }
  display_->noteCounters(run.counters(), run.elapsed_ms());
  display_->repaintIfDue();
}

// The rows of the last run stay until this point of the next one, whatever
// the check box says.
void TForm1::listWords(ScanRun& run) {
  display_->bringUpToDate();
  wordRows_->clear();
  if (!CheckBox1->isChecked()) return;
  // The rows read as the run read its text, whatever is chosen later.
  wordRows_->setDecode(run.text_mode() == TextMode::utf_8 ? &utf8Text : &windows1252Text);
  fillWordRows(run);
  if (run.dico_loaded()) writeReport(run);
}

// Events are let through once per repaint (about every 16 ms), not after
// every row: a fill of many rows would otherwise spend most of its time
// asking an empty event queue.
void TForm1::fillWordRows(ScanRun& run) {
  const Tlist_Mot& words = run.list_mots();
  const size_t rows = words.size();
  display_->noteWordRowCount(rows);
  wordRows_->reserve(rows, word_list_rows_bytes(words));
  std::string row;
  for (size_t i = 0; i < rows; ++i) {
    row.clear();
    append_word_list_row(row, words, i);
    wordRows_->append(row);
    // Reading the clock costs more than a row: it is looked at every 64 rows.
    if (i % 64 != 0 && i + 1 != rows) continue;
    display_->noteProgress(i);
    display_->noteElapsed(run.elapsed_ms());
    if (display_->repaintIfDue()) display_->letEventsThrough();
  }
}

void TForm1::writeReport(ScanRun& run) {
  std::string report;
  if (!report_path(report).ok()) return;  // without its own path the program has nowhere to put it
  Out_count_dico(report, localBytes(Edit_path->text()), localBytes(ComboBox1->currentText()),
                 localBytes(Edit_word->text()), run.list_dico());
  // What the report's viewer does, or fails to do, is its own business.
  if (services_.file_opener != nullptr) static_cast<void>(services_.file_opener->open(report));
}

void TForm1::endRun() {
  if (display_) display_->bringUpToDate();
  display_.reset();
  ProgressBar->setVisible(false);
  Button_sauver->setEnabled(wordRows_->size() > 0);
  Button_run->setEnabled(true);
  Button_open_word->setEnabled(true);
  EncodingButton->setEnabled(true);
  StatusPanel->clear();
  running_ = false;
}

}  // namespace kestrino
