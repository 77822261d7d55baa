// The run behind "Run": the fields emptied, the dictionary loaded, each
// entry of the folder counted and shown, the word list filled, the report
// written, and the controls given back, in that order. The counting and
// the writing run on threads of their own; the event loop only shows what
// they did, a step at a time, so that the window answers all along.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QStringList>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <cstring>

#include "engine/run/scan_run.h"
#include "platform/app_folders.h"
#include "platform/file_opener.h"
#include "platform/processors.h"
#include "settings/mask_history.h"
#include "ui/byte_row_model.h"
#include "ui/byte_text.h"
#include "ui/dialogs.h"
#include "ui/run_display.h"
#include "ui/row_order_worker.h"
#include "ui/run_feed.h"
#include "ui/unit1.h"
#include "ui/unit_help.h"

namespace kestrino {
namespace {

// The longest an event waits for a step of the run, drawing aside.
constexpr int64_t kStepBudgetNs = 8'000'000;
// How often the run looks for news when it has none waiting.
constexpr int kPollIntervalMs = 10;

}  // namespace


// A run still going when the window goes is stopped, and its threads
// waited for, by its feed.
TForm1::~TForm1() = default;

void TForm1::Button_runClick() {
  if (running_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  running_ = true;
  display_ = makeRunDisplay();
  run_ = std::make_unique<RunState>();
  // Every setting is read here, once: what is typed or ticked during the
  // run is for the next one.
  run_->folderText = Edit_path->text();
  run_->maskText = ComboBox1->currentText();
  run_->dictionaryText = Edit_word->text();
  RunSettings settings;
  settings.folder = nameBytes(run_->folderText);
  settings.mask = nameBytes(run_->maskText);
  settings.dictionary = nameBytes(run_->dictionaryText);
  settings.words = CheckBox1->isChecked();
  settings.subFolders = CheckBox_subfolders->isChecked();
  settings.jobs = available_processors();
  settings.mode = textMode_;
  try {
    Remember_mask(localBytes(run_->maskText));
    rememberFields();
    startRun();
    display_->clearFigures();
    run_->feed = std::make_unique<RunFeed>(std::move(settings), services_.openEntry);
    // No thread, no run: the window never counts on its own thread.
    run_->feed->start();
  } catch (...) {
    endRun();
    throw;
  }
  runTimer_->start(0);
}

void TForm1::startRun() {
  Button_run->setEnabled(false);
  Button_open_word->setEnabled(false);
  fileRows_->clear();
  ProgressBar->setVisible(true);
  Button_sauver->setEnabled(false);
  EncodingButton->setEnabled(false);
  autoFound_.clear();
  showTextMode();
}

void TForm1::runStep() {
  if (!running_ || run_->inStep) return;
  run_->inStep = true;
  try {
    switch (run_->phase) {
      case RunState::Phase::counting:
        showCounting();
        break;
      case RunState::Phase::reporting:
        awaitReport();
        break;
    }
  } catch (...) {
    if (running_) endRun();
    throw;
  }
  if (running_) run_->inStep = false;
}

// Shows what the count did since the last step, in order, for a share of
// time at most; the rest waits for the next step.
void TForm1::showCounting() {
  RunFeed& feed = *run_->feed;
  const bool over = feed.take(run_->pending);
  QElapsedTimer step;
  step.start();
  while (!run_->pending.empty() && step.nsecsElapsed() < kStepBudgetNs) {
    // Stopped at a box, the run ends on the entry the box is about, though
    // its threads counted ahead.
    if (run_->stoppedAtBox) {
      run_->pending.clear();
      break;
    }
    FeedItem item = std::move(run_->pending.front());
    run_->pending.pop_front();
    showItem(item);
    if (!running_) return;
  }
  if (run_->pending.empty() && over) {
    countingOver();
    return;
  }
  // A long entry, or a dictionary loading, keeps the time moving; a long
  // entry moves the bar too.
  const RunFeed::Progress progress = feed.progress();
  if (progress.opened > 0 || !feed.settings().dictionary.empty()) {
    display_->noteElapsed(feed.run().elapsed_ms());
  }
  if (run_->pending.empty() && progress.entry == run_->entriesShown && progress.size > 0) {
    display_->noteEntryProgress(progress.bytes, progress.size);
  }
  display_->repaintIfDue();
  display_->settle();
  runTimer_->setInterval(run_->pending.empty() ? kPollIntervalMs : 0);
}

void TForm1::showItem(const FeedItem& item) {
  RunFeed& feed = *run_->feed;
  if (item.kind == FeedItem::Kind::dictionaryMissing) {
    display_->noteElapsed(feed.run().elapsed_ms());
    display_->bringUpToDate();
    boxHoldingRun("le fichier '" + run_->dictionaryText + "' n'existe pas!", Dialogs::Buttons::okCancel);
    return;
  }
  if (item.kind == FeedItem::Kind::folderUnreadable) {
    ++run_->unreadFolders;
    askAboutUnread(item, nameText(item.name));
    return;
  }
  display_->noteEntry(item.name);
  ++run_->entriesShown;
  // An empty entry holds text of neither kind.
  if (item.counted.outcome.readable && item.counted.counters.num_car > 0) {
    (item.counted.encoding == TextMode::utf_8 ? run_->sawUtf8 : run_->sawWindows1252) = true;
  }
  if (!item.counted.outcome.readable) {
    ++run_->unreadEntries;
    fileRows_->setNote(run_->entriesShown - 1, localText(item.counted.outcome.reason));
    askAboutUnread(item, nameText(feed.settings().folder + "/" + item.name));
    if (!running_) return;
  }
  add_counters(run_->totals, item.counted.counters);
  display_->noteCounters(run_->totals, feed.run().elapsed_ms());
}

// The count was held when it gave what the box is about; it goes on once
// the box is closed.
Dialogs::Answer TForm1::boxHoldingRun(const QString& text, Dialogs::Buttons buttons) {
  runTimer_->stop();
  const Dialogs::Answer answer =
      services_.dialogs->messageBox(this, text, QStringLiteral("Kestrino"), buttons, Dialogs::Icon::none);
  if (!running_) return answer;
  run_->feed->release();
  runTimer_->start();
  return answer;
}

// An entry or a folder that could not be read: its box, until the person
// asks for no more, or stops the run with Escape there as in the window.
// After a stop the run only winds down, and asks nothing more.
void TForm1::askAboutUnread(const FeedItem& item, const QString& path) {
  if (run_->quiet || run_->stopped) {
    if (item.held) run_->feed->release();
    return;
  }
  display_->bringUpToDate();
  const Dialogs::Answer answer = boxHoldingRun(path, Dialogs::Buttons::okIgnoreRest);
  if (!running_) return;
  if (answer == Dialogs::Answer::ignoreRest) {
    run_->quiet = true;
    run_->feed->goOnQuietly();
  } else if (answer == Dialogs::Answer::cancel) {
    stopRun();
    run_->stoppedAtBox = true;
  }
}

// What the status panel says at the end of a run, beside what the run
// itself left there.
QString TForm1::unreadText() const {
  QStringList parts;
  if (run_->unreadEntries == 1) parts << QStringLiteral("1 entrée non lue");
  if (run_->unreadEntries > 1) parts << QString::number(run_->unreadEntries) + QStringLiteral(" entrées non lues");
  if (run_->unreadFolders == 1) parts << QStringLiteral("1 dossier non lu");
  if (run_->unreadFolders > 1) parts << QString::number(run_->unreadFolders) + QStringLiteral(" dossiers non lus");
  return parts.join(QStringLiteral(", "));
}

// The folder itself could not be searched: why, in the status panel.
QString TForm1::folderFailureText() const {
  const Status& status = run_->feed->folderStatus();
  if (status.ok()) return {};
  const QString path = run_->folderText;
  if (status.error_number() == ENOENT || status.error_number() == ENOTDIR) {
    return QStringLiteral("Dossier introuvable : ") + path;
  }
  return QStringLiteral("Dossier illisible : ") + path + QStringLiteral(" : ") +
         QString::fromLocal8Bit(std::strerror(status.error_number()));
}

// The rows of the last run stay until this point of the next one, whatever
// the check box said. The new rows are the run's word tally itself, taken
// over whole: a row is made only when drawn. The list lays them out a
// batch at a time between events.
void TForm1::countingOver() {
  RunFeed& feed = *run_->feed;
  run_->countOver = true;
  display_->bringUpToDate();
  if (feed.failure()) std::rethrow_exception(feed.failure());
  wordOrderWorker_->drop();
  dicoOrderWorker_->drop();
  wordRows_->clear();
  lastRunInputs_ = feed.inputs();
  dicoRows_->clear();
  showDistinctCount();
  if (!feed.settings().words || run_->closing) {
    endRun();
    return;
  }
  // The rows read as the run read its text, whatever is chosen later.
  rowsMode_ = feed.settings().mode;
  wordRows_->setDecode(rowsMode_ == TextMode::windows_1252 ? &windows1252Text : &utf8Text);
  wordRows_->setWords(std::make_shared<const Tlist_Mot>(feed.run().take_list_mots()));
  const size_t rows = wordRows_->size();
  // Announced at once: the view lays them out on its own timer, a batch at
  // a time, where laying them out now would keep the event loop waiting.
  wordRows_->publish();
  askAllRows();
  if (rows > 0) {
    display_->noteWordRowCount(rows);
    display_->noteProgress(rows);
    display_->noteElapsed(feed.run().elapsed_ms());
  }
  if (feed.run().dico_loaded() && !run_->stopped) {
    writeReport();
  } else {
    showDictionaryRows();
    askAllRows();
    endRun();
  }
}

// Written beside the event loop: a report of a large dictionary takes a
// while, and a close in the middle gives it up.
void TForm1::writeReport() {
  const Status where = services_.reportPath ? services_.reportPath(run_->report) : report_path(run_->report);
  if (!where.ok()) {  // without its own path the program has nowhere to put it
    showDictionaryRows();
    askAllRows();
    endRun();
    return;
  }
  run_->feed->startReport(run_->report, localBytes(run_->folderText), localBytes(run_->maskText),
                          localBytes(run_->dictionaryText));
  run_->phase = RunState::Phase::reporting;
  runTimer_->setInterval(kPollIntervalMs);
}

void TForm1::awaitReport() {
  RunFeed& feed = *run_->feed;
  if (!feed.take(run_->pending)) return;
  if (feed.failure()) std::rethrow_exception(feed.failure());
  // The status panel says where the report is, and whether a program
  // shows it: when none could start, the person opens it by hand.
  if (services_.file_opener != nullptr && !run_->closing && !run_->stopped) {
    const QString path = nameText(run_->report);
    reportStatus_ = services_.file_opener->open(run_->report).ok()
                        ? QStringLiteral("Rapport : ") + path
                        : QStringLiteral("Aucun programme pour ouvrir ") + path;
  }
  showDictionaryRows();
  askAllRows();
  endRun();
}

void TForm1::stopRun() {
  if (!running_ || run_->stopped) return;
  run_->stopped = true;
  // The rest of the run winds down by itself.
  run_->feed->stop();
}

void TForm1::abandonRun() {
  run_->closing = true;
  run_->feed->stop();
}

void TForm1::endRun() {
  runTimer_->stop();
  if (display_) display_->bringUpToDate();
  display_.reset();
  const bool stopped = run_ && run_->stopped;
  QStringList status;
  if (stopped) status << QStringLiteral("Stopped");
  if (!reportStatus_.isEmpty()) status << reportStatus_;
  if (run_ && run_->feed) {
    if (run_->countOver) status << folderFailureText();
    status << unreadText();
  }
  status.removeAll(QString());
  if (run_ && textMode_ == TextMode::automatic) {
    autoFound_ = run_->sawUtf8 && run_->sawWindows1252 ? QStringLiteral("mixte")
                 : run_->sawUtf8                       ? QStringLiteral("UTF-8")
                 : run_->sawWindows1252                ? QStringLiteral("Windows-1252")
                                                       : QString();
    showTextMode();
  }
  run_.reset();
  ProgressBar->setVisible(false);
  Button_sauver->setEnabled(wordRows_->entryCount() > 0 || dicoRows_->entryCount() > 0);
  Button_run->setEnabled(true);
  Button_open_word->setEnabled(true);
  EncodingButton->setEnabled(true);
  StatusPanel->setText(status.join(QStringLiteral(" — ")));
  reportStatus_.clear();
  running_ = false;
  QApplication::restoreOverrideCursor();
  emit runFinished();
}

TForm1::RunHold::RunHold(TForm1& form)
    : form_(form), feed_(form.running_ ? form.run_->feed.get() : nullptr), stepping_(form.runTimer_->isActive()) {
  form_.runTimer_->stop();
  if (feed_ != nullptr) feed_->hold();
}

TForm1::RunHold::~RunHold() {
  if (feed_ == nullptr || !form_.running_ || form_.run_->feed.get() != feed_) return;
  feed_->release();
  if (stepping_) form_.runTimer_->start();
}

void TForm1::SpeedButton2Click() {
  if (helpWindow_ == nullptr) return;
  const RunHold hold(*this);
  helpWindow_->exec();
}

}  // namespace kestrino
