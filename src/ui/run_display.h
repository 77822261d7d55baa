#pragma once
// What the window shows while a run goes: the six counters, the time, the
// status panel, the progress bar and the rows of the two lists. The run
// notes every change here; the display paints at most about 60 times a
// second, since a run over small files changes its figures far more often
// than a screen shows, and setting a field's text costs more than counting
// a small file. Before a box opens and at the run's end the display is
// brought up to date, so nobody sees figures older than the entry the box
// is about.

#include <QElapsedTimer>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/count/run_counters.h"

class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QWidget;

namespace kestrino {

class ByteRowModel;

/// A result field and the counter it shows.
struct CounterField {
  QLineEdit* field;
  int64_t RunCounters::*counter;
};

class RunDisplay {
 public:
  struct RowList {
    QListView* view;
    ByteRowModel* rows;
  };
  struct Widgets {
    QWidget* window;
    std::vector<CounterField> counterFields;
    QLineEdit* timeField;
    QLabel* statusPanel;
    QProgressBar* progressBar;
    RowList fileList;
    RowList wordList;
  };

  explicit RunDisplay(const Widgets& widgets);
  RunDisplay(const RunDisplay&) = delete;
  RunDisplay& operator=(const RunDisplay&) = delete;

  /// Empties the counter and time fields and paints them at once.
  void clearFigures();

  /// The entry about to be counted: a new file row, its name in the status panel.
  void noteEntry(std::string_view name);
  /// The counters after an entry; the time with them.
  void noteCounters(const RunCounters& counters, int64_t elapsedMs);
  void noteElapsed(int64_t elapsedMs);
  /// The word rows about to be filled: the progress bar's range.
  void noteWordRowCount(size_t rows);
  void noteProgress(size_t position);
  /// `bytes` of the `size` bytes of the entry being counted are counted:
  /// the progress bar follows a long entry.
  void noteEntryProgress(uint64_t bytes, uint64_t size);

  /// Paints what changed when the last paint is ~16 ms old; says whether it did.
  bool repaintIfDue();
  /// Before the event loop takes over: every entry noted is listed, with
  /// the figures of exactly those entries, for whatever looks; word rows,
  /// which come in millions, may wait for their next batch.
  void settle();
  /// Shows and paints everything noted, every row included.
  void bringUpToDate();

 private:
  void showNoted(bool allFileRows, bool allWordRows);
  struct LayoutPacing {
    QElapsedTimer sinceLayout;
    int64_t lastLayoutNs = 0;
  };
  void publishRows(const RowList& list, LayoutPacing& pacing, bool force);
  void paintNow();

  Widgets widgets_;
  RunCounters counters_{};
  bool countersNoted_ = false;
  int64_t elapsedMs_ = -1;  ///< -1: no time noted
  std::string entryName_;
  bool entryNoted_ = false;
  size_t progressPosition_ = 0;
  bool progressNoted_ = false;
  QElapsedTimer sincePaint_;
  // A list view lays out all its rows again after each insertion, so new
  // rows reach a list only once the time since its last layout is several
  // times what that layout took: a fill of millions of rows stays linear.
  LayoutPacing filePacing_;
  LayoutPacing wordPacing_;
};

}  // namespace kestrino
