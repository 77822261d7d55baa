#pragma once
// The main window: every control of the tool, the run state and the event
// handlers. Handlers live in unit1.cc and in the unit1_*.cc files beside it.

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QToolButton;

#include "engine/run_counters.h"

namespace kestrino {

class AssociatedPrograms;
class Dialogs;
class DirectoryOutline;
class FileOpener;
class MountTable;
class ScanRun;
class TForm2;

/// The services the window uses; tests hand in doubles.
struct Services {
  Dialogs* dialogs = nullptr;
  FileOpener* file_opener = nullptr;
  AssociatedPrograms* associated_programs = nullptr;
  MountTable* mounts = nullptr;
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
  QListWidget* ListBox_file_scan = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QPushButton* Button_sauver = nullptr;
  QListWidget* ListBox_mots = nullptr;
  QProgressBar* ProgressBar = nullptr;
  DirectoryOutline* DirectoryOutline1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel = nullptr;  ///< the status bar's one panel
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
  void SpeedButton2Click();

  /// Bytes behind each row of the two list boxes (rows are shown decoded).
  const std::vector<std::string>& word_row_bytes() const { return word_row_bytes_; }
  const std::vector<std::string>& file_row_bytes() const { return file_row_bytes_; }

  /// The help window that SpeedButton2 shows; the program's entry makes it.
  void set_help_window(TForm2* form2) { help_window_ = form2; }

  /// Runs one event handler; an exception that escapes it is shown in the
  /// error box and the window goes on.
  void guarded(const std::function<void()>& handler);

  /// Whether a scan run is in progress.
  bool running() const { return running_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  class RunScope;

  void build_top_area();
  void build_results();
  void build_lower_area();
  void set_tab_order();
  void bind_events();

  void start_run(ScanRun& run);
  void load_dictionary(ScanRun& run);
  void scan_entries(ScanRun& run);
  void count_one_entry(ScanRun& run, const std::string& name);
  void list_words(ScanRun& run);
  void end_run();
  void show_elapsed(const ScanRun& run);
  void note_figures(const ScanRun& run);
  void show_figures();
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool is_display_housekeeping(QObject* watched, QEvent* event) const;
  bool repaint_due();
  void repaint_run_display();
  void set_display_frozen(bool frozen);

  Services services_;
  std::vector<std::string> word_row_bytes_;
  std::vector<std::string> file_row_bytes_;
  TForm2* help_window_ = nullptr;
  bool running_ = false;
  bool close_requested_ = false;
  bool display_frozen_ = false;
  std::chrono::steady_clock::time_point last_repaint_{};
  // The figures of the last counted entry, shown at the next repaint, before
  // any event is handled, or before a box: setting a line edit's text lays it
  // out at once, which would cost more than counting a small file.
  RunCounters noted_counters_{};
  int64_t noted_elapsed_ms_ = -1;  ///< -1: no time noted yet
  std::string noted_entry_;
  bool figures_stale_ = false;
};

/// The process-wide flag that drops the tree's first change notification.
extern bool first_change_seen;

}  // namespace kestrino
