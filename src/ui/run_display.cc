#include "ui/run_display.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <algorithm>

#include "output/row_format.h"
#include "ui/byte_row_model.h"
#include "ui/byte_text.h"

namespace kestrino {
namespace {

constexpr int64_t kRepaintIntervalMs = 16;
constexpr int64_t kLayoutShare = 8;  ///< run time per unit of layout time, at least

// Setting a text lays the field out again even when it does not change.
void setText(QLineEdit* field, const std::string& text) {
  const QString value = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  if (field->text() != value) field->setText(value);
}

}  // namespace

RunDisplay::RunDisplay(const Widgets& widgets) : widgets_(widgets) {
  sincePaint_.start();
  filePacing_.sinceLayout.start();
  wordPacing_.sinceLayout.start();
}

void RunDisplay::clearFigures() {
  for (const CounterField& shown : widgets_.counterFields) shown.field->clear();
  widgets_.timeField->clear();
  counters_ = {};
  countersNoted_ = false;
  elapsedMs_ = -1;
  paintNow();
}

void RunDisplay::noteEntry(std::string_view name) {
  widgets_.fileList.rows->append(name);
  entryName_.assign(name);
  entryNoted_ = true;
}

void RunDisplay::noteCounters(const RunCounters& counters, int64_t elapsedMs) {
  counters_ = counters;
  countersNoted_ = true;
  elapsedMs_ = elapsedMs;
}

void RunDisplay::noteElapsed(int64_t elapsedMs) { elapsedMs_ = elapsedMs; }

void RunDisplay::noteWordRowCount(size_t rows) {
  // A range of 0..0 would turn the bar into a busy indicator on the next run.
  widgets_.progressBar->setRange(0, static_cast<int>(std::max<size_t>(rows, 1)));
  widgets_.progressBar->setValue(0);
  progressPosition_ = 0;
  progressNoted_ = false;
}

void RunDisplay::noteProgress(size_t position) {
  progressPosition_ = position;
  progressNoted_ = true;
}

void RunDisplay::noteEntryProgress(uint64_t bytes, uint64_t size) {
  constexpr int kSteps = 1000;
  if (widgets_.progressBar->maximum() != kSteps) widgets_.progressBar->setRange(0, kSteps);
  progressPosition_ = static_cast<size_t>(std::min<uint64_t>(bytes, size) * kSteps / size);
  progressNoted_ = true;
}

bool RunDisplay::repaintIfDue() {
  if (sincePaint_.elapsed() < kRepaintIntervalMs) return false;
  showNoted(false, false);
  paintNow();
  return true;
}

void RunDisplay::settle() { showNoted(true, false); }

void RunDisplay::bringUpToDate() {
  showNoted(true, true);
  paintNow();
}

void RunDisplay::showNoted(bool allFileRows, bool allWordRows) {
  if (countersNoted_) {
    for (const CounterField& shown : widgets_.counterFields) {
      setText(shown.field, Format_thousands(counters_.*shown.counter));
    }
  }
  if (elapsedMs_ >= 0) setText(widgets_.timeField, elapsed_text(elapsedMs_));
  if (entryNoted_) {
    entryNoted_ = false;
    widgets_.statusPanel->setText(nameText(entryName_));
  }
  if (progressNoted_) {
    progressNoted_ = false;
    widgets_.progressBar->setValue(static_cast<int>(progressPosition_));
  }
  publishRows(widgets_.fileList, filePacing_, allFileRows);
  publishRows(widgets_.wordList, wordPacing_, allWordRows);
}

void RunDisplay::publishRows(const RowList& list, LayoutPacing& pacing, bool force) {
  if (!list.rows->hasUnpublishedRows()) return;
  if (!force && pacing.sinceLayout.nsecsElapsed() < kLayoutShare * pacing.lastLayoutNs) return;
  QElapsedTimer layout;
  layout.start();
  list.rows->publish();
  // At once, not on the view's own timer: that timer would leave an event
  // pending after every batch, and each would bring another batch.
  list.view->doItemsLayout();
  pacing.lastLayoutNs = layout.nsecsElapsed();
  pacing.sinceLayout.restart();
}

// Paints every widget whose content changed, now: the window's pending
// paint request is delivered at once instead of by the event loop.
void RunDisplay::paintNow() {
  QCoreApplication::sendPostedEvents(widgets_.window, QEvent::UpdateRequest);
  sincePaint_.restart();
}

}  // namespace kestrino
