#pragma once
// The main window: every control of the tool, the run state and the event
// handlers. The controls and their wiring live in unit1_layout.cc, the run
// in unit1.cc, and the other handlers in the unit1_*.cc files beside them.

#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/count/text_mode.h"
#include "platform/status.h"
#include "platform/run_inputs.h"
#include "output/word_rows.h"
#include "ui/dialogs.h"
#include "ui/run_feed.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;

namespace kestrino {

class AssociatedPrograms;
class ByteRowModel;
class Dialogs;
class DirectoryOutline;
class FileOpener;
class MountTable;
class RowOrderWorker;
class RunDisplay;
class ScanRun;
class TForm2;

/// The services the window uses; tests hand in doubles.
struct Services {
  Dialogs* dialogs = nullptr;
  FileOpener* file_opener = nullptr;
  AssociatedPrograms* associated_programs = nullptr;
  MountTable* mounts = nullptr;
  /// How a run opens its entries; null: as the engine does.
  EntryOpener openEntry;
  /// Where the dictionary report goes; null: the program's own place.
  std::function<Status(std::string&)> reportPath;
};

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(const Services& services, QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, named as in the design.
  QLabel* Label4 = nullptr;
  QLineEdit* Edit_path = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QPushButton* Button_run = nullptr;
  QLabel* Label10 = nullptr;
  QLineEdit* Edit_word = nullptr;
  QPushButton* Button_open_word = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label5 = nullptr;
  QLineEdit* Edit_file_count = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* Edit_num_LF = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Edit_num_CR = nullptr;
  QLabel* Label6 = nullptr;
  QLineEdit* Edit_nb_mot = nullptr;
  QLabel* Label9 = nullptr;
  QLineEdit* Edit_num_car = nullptr;
  QLabel* Label8 = nullptr;
  QLineEdit* Edit_car_significatif = nullptr;
  QLabel* Label12 = nullptr;
  QLineEdit* Edit_tick = nullptr;
  QLabel* Label7 = nullptr;
  QListView* ListBox_file_scan = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  /// Beside "Liste des fichiers ouverts:": walk the folder's sub-folders too.
  QCheckBox* CheckBox_subfolders = nullptr;
  QPushButton* Button_sauver = nullptr;
  QListView* ListBox_mots = nullptr;
  /// Over the word list's place: the word rows ("Mots") and the
  /// dictionary's ("Dictionnaire").
  QTabWidget* WordTabs = nullptr;
  QListView* ListBox_dico = nullptr;
  /// Below the lists: the filter of their rows, and how many they show.
  QLineEdit* Edit_filter = nullptr;
  QLabel* Label_distinct = nullptr;
  /// The lists' context menu: the order of their rows, and copying them.
  QMenu* WordListMenu = nullptr;
  QAction* SortFirst = nullptr;
  QAction* SortCount = nullptr;
  QAction* SortWord = nullptr;
  QAction* CopyRows = nullptr;
  QAction* CopyAllRows = nullptr;
  QProgressBar* ProgressBar = nullptr;
  DirectoryOutline* DirectoryOutline1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel = nullptr;  ///< the status bar's first panel
  /// At the right end of the status bar: the text mode of the next run.
  QToolButton* EncodingButton = nullptr;
  QAction* EncodingWindows1252 = nullptr;
  QAction* EncodingUtf8 = nullptr;
  QAction* EncodingAuto = nullptr;
  QMenu* PopupMenu1 = nullptr;

  // Event handlers.
  void FormCreate();
  void Button_runClick();
  void Button_sauverClick();
  void Button_open_wordClick();
  void ListBox_file_scanClick();
  void DirectoryOutline1Change();
  void SpeedButton1Click();
  void PopupMenuItemsClick(QAction* sender);
  /// Opens the drive menu at `at` (a point of the screen), when it has entries.
  void openDriveMenu(QPoint at);
  void SpeedButton2Click();

  /// The rows of the two lists as bytes (they are shown decoded).
  const ByteRowModel& wordRows() const { return *wordRows_; }
  const ByteRowModel& dictionaryRows() const { return *dicoRows_; }
  const ByteRowModel& fileRows() const { return *fileRows_; }
  /// Copies of every row's bytes, to compare whole lists.
  std::vector<std::string> word_row_bytes() const;
  std::vector<std::string> file_row_bytes() const;

  /// The seven result fields, in the order the design lists them.
  std::vector<QLineEdit*> resultFields() const;

  /// The folder named on the command line: "Find path:" shows it, made
  /// absolute, over whatever was remembered.
  void takeFolderArgument(const QString& folder);

  /// The help window that SpeedButton2 shows; the program's entry makes it.
  void setHelpWindow(TForm2* form2) { helpWindow_ = form2; }

  /// Runs one event handler; an exception that escapes it goes to
  /// showError() and the window goes on.
  void guarded(const std::function<void()>& handler);
  /// The error box: every failure the window reports on its own.
  void showError(const QString& text);

  /// Whether a scan run is in progress. "Run" starts it and returns at
  /// once; runFinished() says when it is over.
  bool running() const { return running_; }

  /// The text mode the next run reads its entries in.
  TextMode textMode() const { return textMode_; }
  /// Chooses the mode of the next runs, shows it and remembers it.
  void setTextMode(TextMode mode);

  /// Stops the run in progress (Escape): what was counted stays shown.
  void stopRun();

  /// The order of the rows of both lists; the choice is shown and remembered.
  WordOrder wordOrder() const { return wordOrder_; }
  void setWordOrder(WordOrder order);
  /// The list of the tab shown, and its rows.
  QListView* shownList() const;
  ByteRowModel& shownRows() const;
  /// The selected rows of the list shown, in their order, one a line, each
  /// "word (count)"; every row of it with `all`.
  QString rowsText(bool all) const;
  void copyRows(bool all);
  /// Whether the rows of both lists are what the order and the filter ask:
  /// false while they are being worked out.
  bool rowsSettled() const;

 signals:
  void runFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Holds the run in progress, if any, while a box or the help window is
  // open: the counting waits and the run's steps pause.
  class RunHold {
   public:
    explicit RunHold(TForm1& form);
    RunHold(const RunHold&) = delete;
    RunHold& operator=(const RunHold&) = delete;
    ~RunHold();

   private:
    TForm1& form_;
    RunFeed* feed_;
    bool stepping_;
  };

  // The run in progress, as the event loop follows it.
  struct RunState {
    QString folderText, maskText, dictionaryText;  ///< as they read when the run started
    std::unique_ptr<RunFeed> feed;
    std::deque<FeedItem> pending;  ///< taken from the feed, not shown yet
    RunCounters totals;            ///< of the entries shown
    size_t entriesShown = 0;
    enum class Phase { counting, reporting } phase = Phase::counting;
    std::string report;
    bool stopped = false;  ///< Escape was pressed
    bool stoppedAtBox = false;  ///< in the box of an entry that could not be read
    bool closing = false;  ///< the window was closed
    bool inStep = false;
    bool sawUtf8 = false, sawWindows1252 = false;  ///< kinds of entry the automatic mode found
    size_t unreadEntries = 0, unreadFolders = 0;
    bool quiet = false;      ///< "Ignorer la suite": no more boxes for what cannot be read
    bool countOver = false;  ///< the feed's results may be read
  };

  // The controls (unit1_layout.cc).
  void buildContent();
  void buildTopArea();
  void buildResults();
  void buildLowerArea();
  void nameControls();
  void setDesignedTabOrder();
  void bindEvents();
  void buildEncodingButton();
  void showTextMode();
  static QString autoText(const QString& found);
  std::unique_ptr<RunDisplay> makeRunDisplay();

  // The window's size and the places of its controls (unit1_sizing.cc).
  void placeForSize(QSize size);
  void placeStartGeometry();
  void fitFrameOnScreen();
  void fitResultField(QLineEdit* field);
  void rememberSize();

  // What the window remembers of a run between starts, and the ways a
  // folder or a dictionary comes in (unit1_ways_in.cc).
  void rememberFields();
  void restoreFields();
  void rememberTicksWhenChanged();
  void acceptDroppedPaths();
  bool dropOnEdit(QObject* watched, QEvent* event);

  // The word and dictionary lists (unit1_word_list.cc).
  void buildWordLists();
  void buildWordListMenu();
  void askRows(ByteRowModel& rows, RowOrderWorker& worker, bool& settled);
  void askAllRows();
  void takeRows();
  void showDistinctCount();
  void showDictionaryRows();

  // The run (unit1.cc).
  void startRun();
  void runStep();
  void showCounting();
  void showItem(const FeedItem& item);
  Dialogs::Answer boxHoldingRun(const QString& text, Dialogs::Buttons buttons);
  void askAboutUnread(const FeedItem& item, const QString& path);
  QString unreadText() const;
  QString folderFailureText() const;
  void countingOver();
  void writeReport();
  void awaitReport();
  void abandonRun();
  void endRun();

  Services services_;
  QScrollArea* scrollArea_ = nullptr;
  QWidget* content_ = nullptr;  ///< holds every control; scrolls when the window is smaller than it needs
  ByteRowModel* fileRows_ = nullptr;
  ByteRowModel* wordRows_ = nullptr;
  ByteRowModel* dicoRows_ = nullptr;
  std::unique_ptr<RowOrderWorker> wordOrderWorker_;
  std::unique_ptr<RowOrderWorker> dicoOrderWorker_;
  QTimer* rowsTimer_ = nullptr;  ///< looks for the workers' rows while any are awaited
  bool wordRowsSettled_ = true;
  bool dicoRowsSettled_ = true;
  WordOrder wordOrder_ = WordOrder::first;
  QTimer* rememberSizeTimer_ = nullptr;
  bool shownOnce_ = false;
  QString reportStatus_;  ///< what the status panel says once the run is over
  std::unique_ptr<RunDisplay> display_;
  TForm2* helpWindow_ = nullptr;
  bool running_ = false;
  std::unique_ptr<RunState> run_;
  RunInputs lastRunInputs_;  ///< what the run that made the word rows read
  QTimer* runTimer_ = nullptr;  ///< the run's steps on the event loop
  TextMode textMode_ = TextMode::automatic;
  /// After a run in the automatic mode: what its entries held ("UTF-8",
  /// "Windows-1252" or "mixte"); empty before and during one.
  QString autoFound_;
  TextMode rowsMode_ = TextMode::windows_1252;  ///< the mode the rows shown were read in
};

/// The process-wide flag that drops the tree's first change notification.
extern bool first_change_seen;

}  // namespace kestrino
