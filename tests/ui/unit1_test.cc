// The main window offscreen: its first display, runs over small fixture
// folders with their control states, the boxes they show, the file list's
// question, the dictionary chooser and the help window.
#include "engine/count/entry_open.h"
#include "ui/unit1.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QAccessible>
#include <QHelpEvent>
#include <QToolTip>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <atomic>
#include <unistd.h>


#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/progress_line.h"
#include "output/row_format.h"
#include "platform/app_folders.h"
#include "settings/mask_history.h"
#include "platform/file_opener.h"
#include "settings/text_mode_setting.h"
#include "settings/window_settings.h"
#include "ui/byte_row_model.h"
#include "ui/directory_outline.h"
#include "ui/fake_dialogs.h"
#include "ui/run_end.h"
#include "ui/unit_help.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace kestrino {
namespace {

struct RecordingOpener : FileOpener {
  std::vector<std::string> opened;
  Status open(const std::string& path) override {
    opened.push_back(path);
    return Status();
  }
};

void write_file(const QString& path, const std::string& bytes) {
  std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << bytes;
}

QStringList rows_of(const QListView* list) {
  QStringList rows;
  const QAbstractItemModel* model = list->model();
  for (int i = 0; i < model->rowCount(); ++i) rows << model->index(i, 0).data().toString();
  return rows;
}

// Selects a row as a click or an arrow key does.
void select_row(QListView* list, int row) { list->setCurrentIndex(list->model()->index(row, 0)); }

// What the window shows at one moment of a run.
struct Snapshot {
  bool run_enabled, open_word_enabled, sauver_enabled, progress_visible;
  QStringList files, words;
  QString file_count, num_car, tick, status;
};

class Form1Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The mask history and the report land in folders of this test only.
    static QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data").constData(), 1);
  }

  void SetUp() override {
    first_change_seen = false;  // as in a fresh process
    std::remove(text_mode_setting_path().c_str());  // a test's choice of text mode stays its own
    std::remove(window_settings_path().c_str());    // and so does its window size
    services_.dialogs = &dialogs_;
    services_.file_opener = &opener_;
    // Tests run side by side: each writes its report in its own folder.
    services_.reportPath = [this](std::string& path) {
      path = report_file();
      return Status();
    };
    form_ = std::make_unique<TForm1>(services_);
    form_->show();
    // Lets the tree's start announcement pass before a test sets the folder.
    QCoreApplication::processEvents();
    folder_ = dir_.path() + "/fixture";
    ASSERT_EQ(::mkdir(QFile::encodeName(folder_).constData(), 0755), 0);
  }

  std::string report_file() const { return QFile::encodeName(dir_.path()).toStdString() + "/out.htm"; }

  // Two .pas files with known counts and a sub-folder the counter cannot read.
  void make_fixture() {
    write_file(folder_ + "/a.pas", "Begin end.\r\nbegin\n");
    write_file(folder_ + "/b.pas", "Run run RUN\n");
    write_file(folder_ + "/notes.txt", "not scanned\n");
    ASSERT_EQ(::mkdir(QFile::encodeName(folder_ + "/sub.pas").constData(), 0755), 0);
  }

  void run(const QString& mask, bool words = false) {
    form_->Edit_path->setText(folder_);
    form_->ComboBox1->setEditText(mask);
    form_->CheckBox1->setChecked(words);
    form_->Button_run->click();
    waitForRunEnd(*form_);
  }

  Snapshot snapshot() const {
    const TForm1& f = *form_;
    return {f.Button_run->isEnabled(),     f.Button_open_word->isEnabled(),
            f.Button_sauver->isEnabled(),  f.ProgressBar->isVisible(),
            rows_of(f.ListBox_file_scan),  rows_of(f.ListBox_mots),
            f.Edit_file_count->text(),     f.Edit_num_car->text(),
            f.Edit_tick->text(),           f.StatusPanel->text()};
  }

  // Records a snapshot each time the run lets events through (before each entry).
  void snapshots_between_entries() {
    auto* timer = new QTimer(form_.get());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [this] { between_.push_back(snapshot()); });
    timer->start();
  }

  QTemporaryDir dir_;
  QString folder_;
  FakeDialogs dialogs_;
  RecordingOpener opener_;
  Services services_;
  std::unique_ptr<TForm1> form_;
  std::vector<Snapshot> between_;
};

TEST_F(Form1Test, FirstDisplayState) {
  const TForm1& f = *form_;
  EXPECT_EQ(f.windowTitle(), "Kestrino ");
  EXPECT_EQ(f.size(), QSize(679, 509));
  EXPECT_EQ(f.Edit_path->text(), "c:\\a");
  EXPECT_EQ(f.ComboBox1->currentText(), "*.pas");
  EXPECT_EQ(f.ComboBox1->currentIndex(), -1);
  EXPECT_EQ(f.ComboBox1->insertPolicy(), QComboBox::NoInsert);
  EXPECT_EQ(f.Edit_word->text(), "");
  for (const QLineEdit* field : {f.Edit_file_count, f.Edit_num_LF, f.Edit_num_CR, f.Edit_nb_mot,
                                 f.Edit_num_car, f.Edit_car_significatif, f.Edit_tick}) {
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->isReadOnly());
  }
  EXPECT_EQ(f.ListBox_file_scan->model()->rowCount(), 0);
  EXPECT_EQ(f.ListBox_mots->model()->rowCount(), 0);
  EXPECT_FALSE(f.CheckBox1->isChecked());
  EXPECT_FALSE(f.CheckBox_subfolders->isChecked());
  EXPECT_TRUE(f.Button_run->isEnabled());
  EXPECT_TRUE(f.Button_open_word->isEnabled());
  EXPECT_FALSE(f.Button_sauver->isEnabled());
  EXPECT_TRUE(f.ProgressBar->isVisible());
  EXPECT_EQ(f.ProgressBar->value(), 0);
  EXPECT_EQ(f.ProgressBar->maximum(), 100);
  EXPECT_EQ(f.StatusPanel->text(), "-");
  EXPECT_TRUE(f.PopupMenu1->actions().isEmpty());
  EXPECT_EQ(f.focusWidget(), f.Button_open_word);
  EXPECT_EQ(f.GroupBox1->title(), "Résultats");
  EXPECT_EQ(f.Label8->text(), "Nombre de caractères significatif:");
}

TEST_F(Form1Test, DesignedGeometry) {
  const TForm1& f = *form_;
  const std::pair<const QWidget*, QRect> cases[] = {
      {f.Edit_path, {126, 9, 275, 21}},          {f.SpeedButton1, {416, 8, 41, 41}},
      {f.ComboBox1, {128, 40, 233, 21}},         {f.SpeedButton2, {369, 38, 28, 28}},
      {f.Button_run, {408, 57, 73, 40}},         {f.Button_open_word, {301, 72, 87, 25}},
      {f.GroupBox1, {16, 103, 473, 146}},        {f.Edit_file_count, {140, 17, 68, 21}},
      {f.Edit_tick, {272, 112, 65, 21}},         {f.ListBox_file_scan, {8, 285, 273, 200}},
      {f.WordTabs, {290, 287, 199, 136}},        {f.Edit_filter, {290, 425, 199, 21}},
      {f.Label_distinct, {290, 448, 199, 13}},   {f.ProgressBar, {291, 468, 198, 21}},
      {f.DirectoryOutline1, {496, 8, 177, 481}}, {f.StatusBar1, {0, 490, 679, 19}},
  };
  for (const auto& [widget, rect] : cases) EXPECT_EQ(widget->geometry(), rect) << widget->metaObject()->className();
  EXPECT_EQ(f.Edit_file_count->parentWidget(), f.GroupBox1);
  EXPECT_EQ(f.Label4->font().pixelSize(), 19);
  EXPECT_TRUE(f.Label4->font().bold());
  EXPECT_EQ(f.Label5->font().pixelSize(), 11);
}

TEST_F(Form1Test, TabOrderVisitsFocusableControlsAsDesigned) {
  TForm1& f = *form_;
  const std::vector<QWidget*> expected = {
      f.Button_run,       f.Edit_num_CR,       f.Edit_num_LF,  f.Edit_file_count,
      f.Edit_num_car,     f.Edit_nb_mot,       f.Edit_tick,    f.Edit_car_significatif,
      f.Edit_path,        f.CheckBox_subfolders, f.ListBox_file_scan, f.WordTabs->tabBar(), f.ListBox_mots,
      f.Edit_filter,      f.Edit_word,         f.Button_open_word,   f.DirectoryOutline1,
      f.CheckBox1,        f.ComboBox1,         f.EncodingButton};  // Sauvegarder disabled, the dictionary's tab hidden
  std::vector<QWidget*> visited;
  QWidget* w = f.Button_run;
  do {
    if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr &&
        (w == f.ComboBox1 || !qobject_cast<QComboBox*>(w->parentWidget()))) {
      visited.push_back(w);
    }
    w = w->nextInFocusChain();
  } while (w != f.Button_run && visited.size() < 40);
  EXPECT_EQ(visited, expected);
}

// What a screen reader says for each control: the label beside it, or for
// the picture buttons a name of their own (and a tooltip).
TEST_F(Form1Test, ControlsSpeakTheirNames) {
  const TForm1& f = *form_;
  const std::pair<QWidget*, QString> cases[] = {
      {f.Edit_file_count, "Nombre de fichier ouvert:"},
      {f.Edit_num_LF, "Nombre de LF:"},
      {f.Edit_num_CR, "Nombre de CR:"},
      {f.Edit_nb_mot, "Nombre de mots:"},
      {f.Edit_num_car, "Nombre de caractères total:"},
      {f.Edit_car_significatif, "Nombre de caractères significatif:"},
      {f.Edit_tick, "Temps:"},
      {f.Edit_path, "Find path:"},
      {f.Edit_word, "File words:"},
      {f.ComboBox1->lineEdit(), "File mask:"},
      {f.ListBox_file_scan, "Liste des fichiers ouverts:"},
      {f.ListBox_mots, "Liste des mots:"},
      {f.SpeedButton1, "Drives"},
      {f.SpeedButton2, "Help"},
      {f.Button_run, "Run"},
      {f.CheckBox1, "Liste des mots:"},
      {f.CheckBox_subfolders, "Sous-dossiers"},
  };
  for (const auto& [widget, name] : cases) {
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(spoken, nullptr) << name.toStdString();
    EXPECT_EQ(spoken->text(QAccessible::Name), name);
  }
  // Qt on Linux names an editable combo box by its text; the label that
  // names it is given as its "labelled by" relation.
  const auto labels = QAccessible::queryAccessibleInterface(f.ComboBox1)->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0].first->text(QAccessible::Name), "File mask:");
  EXPECT_FALSE(f.SpeedButton1->toolTip().isEmpty());
  EXPECT_FALSE(f.SpeedButton2->toolTip().isEmpty());
  EXPECT_EQ(f.resultFields().size(), 7u);
}

TEST_F(Form1Test, RunShowsTotalsAndRestoresControls) {
  make_fixture();
  snapshots_between_entries();
  run("*.pas", true);

  // Events pass while the 3 entries are shown (name order; the folder entry
  // is listed, reported and counted), between some of them or none.
  // Whatever handles one sees the figures of exactly the entries listed so far.
  const QString num_car_after[] = {"", "18", "30", "30"};
  for (const Snapshot& s : between_) {
    EXPECT_FALSE(s.run_enabled);
    EXPECT_FALSE(s.open_word_enabled);
    EXPECT_FALSE(s.sauver_enabled);
    EXPECT_TRUE(s.progress_visible);
    const qsizetype listed = s.files.size();
    ASSERT_LE(listed, 3);
    EXPECT_EQ(s.num_car, num_car_after[listed]);
    EXPECT_EQ(s.file_count, listed == 0 ? QString() : QString::number(listed));
    EXPECT_EQ(s.status, listed == 0 ? QString("-") : s.files.last());
  }
  ASSERT_FALSE(between_.empty());
  EXPECT_TRUE(between_.front().files.isEmpty());

  const TForm1& f = *form_;
  EXPECT_EQ(rows_of(f.ListBox_file_scan), QStringList({"a.pas", "b.pas", "sub.pas"}));
  EXPECT_EQ(f.file_row_bytes(), (std::vector<std::string>{"a.pas", "b.pas", "sub.pas"}));
  EXPECT_EQ(f.Edit_file_count->text(), "3");
  EXPECT_EQ(f.Edit_num_car->text(), "30");
  EXPECT_EQ(f.Edit_num_LF->text(), "3");
  EXPECT_EQ(f.Edit_num_CR->text(), "1");
  EXPECT_EQ(f.Edit_nb_mot->text(), "6");
  EXPECT_TRUE(f.Edit_tick->text().endsWith(" ms"));
  EXPECT_EQ(rows_of(f.ListBox_mots), QStringList({"Begin (2)", "end. (1)", "Run (3)"}));
  EXPECT_EQ(f.ProgressBar->maximum(), 3);
  EXPECT_TRUE(f.Button_run->isEnabled());
  EXPECT_TRUE(f.Button_open_word->isEnabled());
  EXPECT_TRUE(f.Button_sauver->isEnabled());
  EXPECT_FALSE(f.ProgressBar->isVisible());
  EXPECT_EQ(f.StatusPanel->text(), "1 entrée non lue");  // the folder entry
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(opener_.opened.empty());  // no dictionary, no report
}

TEST_F(Form1Test, UnreadableEntryBoxShowsItsPathAndTheRunGoesOn) {
  make_fixture();
  std::vector<Snapshot> during_box;
  dialogs_.on_box = [&] { during_box.push_back(snapshot()); };
  run("sub*");
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  const FakeDialogs::Box& box = dialogs_.boxes[0];
  EXPECT_EQ(box.text, folder_ + "/sub.pas");
  EXPECT_EQ(box.caption, "Kestrino");
  EXPECT_EQ(box.buttons, Dialogs::Buttons::okIgnoreRest);
  EXPECT_EQ(box.icon, Dialogs::Icon::none);
  ASSERT_EQ(during_box.size(), 1u);
  EXPECT_FALSE(during_box[0].run_enabled);
  EXPECT_EQ(during_box[0].files, QStringList({"sub.pas"}));
  EXPECT_EQ(during_box[0].status, "sub.pas");
  EXPECT_EQ(form_->Edit_file_count->text(), "1");
  EXPECT_EQ(form_->Edit_num_car->text(), "0");
}

// "Sous-dossiers" ticked: the tree as kestrino-cli -r walks it, a linked
// folder not followed, each entry listed by its path below the folder, the
// same totals, and no box.
TEST_F(Form1Test, SubFoldersRunCountsTheTreeAsTheCommandLineDoes) {
  make_fixture();
  for (const char* folder : {"/sub", "/sub/deep", "/Zeta"}) {
    ASSERT_EQ(::mkdir(QFile::encodeName(folder_ + folder).constData(), 0755), 0);
  }
  write_file(folder_ + "/sub/c.pas", "sub sub\n");
  write_file(folder_ + "/sub/deep/d.pas", "deep\r\n");
  write_file(folder_ + "/Zeta/e.pas", "zeta\n");
  ASSERT_EQ(::symlink("sub", QFile::encodeName(folder_ + "/linked").constData()), 0);
  ASSERT_EQ(::symlink("sub", QFile::encodeName(folder_ + "/linked.pas").constData()), 0);
  form_->CheckBox_subfolders->setChecked(true);
  run("*.pas", true);

  cli::CliOptions options;
  options.folder = QFile::encodeName(folder_).toStdString();
  options.recursive = true;
  options.words = true;
  cli::ProgressLine progress(false, 80, [](std::string_view) {});
  const cli::RunResult cli = cli::run_scan(options, progress);
  std::vector<std::string> below;
  for (const cli::EntryResult& entry : cli.entries) below.push_back(entry.path.substr(options.folder.size() + 1));
  EXPECT_EQ(below, (std::vector<std::string>{"a.pas", "b.pas", "sub/c.pas", "sub/deep/d.pas", "Zeta/e.pas"}));
  EXPECT_EQ(form_->file_row_bytes(), below);
  for (const auto& [field, member] : std::vector<std::pair<QLineEdit*, int64_t RunCounters::*>>{
           {form_->Edit_file_count, &RunCounters::file_count},
           {form_->Edit_num_car, &RunCounters::num_car},
           {form_->Edit_car_significatif, &RunCounters::car_significatif},
           {form_->Edit_num_LF, &RunCounters::num_LF},
           {form_->Edit_num_CR, &RunCounters::num_CR},
           {form_->Edit_nb_mot, &RunCounters::nb_mot}}) {
    EXPECT_EQ(field->text().toStdString(), Format_thousands(cli.counters.*member));
  }
  EXPECT_EQ(form_->Edit_file_count->text(), "5");
  EXPECT_TRUE(dialogs_.boxes.empty());
  EXPECT_EQ(form_->StatusPanel->text(), "");
}

// The box of an entry that cannot be read, answered each of its three ways:
// OK goes on to the next box, "Ignorer la suite" goes on without one, and
// Escape stops the run there, with no report.
TEST_F(Form1Test, TheUnreadableEntryBoxGoesOnQuietlyOrStops) {
  write_file(folder_ + "/a.pas", "alpha\n");
  for (const char* folder : {"/b.pas", "/c.pas", "/d.pas"}) {
    ASSERT_EQ(::mkdir(QFile::encodeName(folder_ + folder).constData(), 0755), 0);
  }
  write_file(folder_ + "/e.pas", "epsilon\n");
  write_file(dir_.path() + "/dico.txt", "alpha\n");
  const struct {
    Dialogs::Answer answer;
    size_t boxes;
    QString status;
    bool report;
  } cases[] = {
      {Dialogs::Answer::ok, 3, "Rapport : " + QFile::decodeName(report_file().c_str()) + " — 3 entrées non lues", true},
      {Dialogs::Answer::ignoreRest, 1, "Rapport : " + QFile::decodeName(report_file().c_str()) + " — 3 entrées non lues", true},
      {Dialogs::Answer::cancel, 1, "Stopped — 1 entrée non lue", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    dialogs_.boxes.clear();
    dialogs_.answers.assign(3, c.answer);
    opener_.opened.clear();
    std::remove(report_file().c_str());
    form_->Edit_word->setText(dir_.path() + "/dico.txt");
    run("*.pas", true);
    ASSERT_EQ(dialogs_.boxes.size(), c.boxes);
    for (const FakeDialogs::Box& box : dialogs_.boxes) EXPECT_EQ(box.buttons, Dialogs::Buttons::okIgnoreRest);
    EXPECT_EQ(dialogs_.boxes[0].text, folder_ + "/b.pas");
    EXPECT_TRUE(form_->StatusPanel->text().startsWith(c.status)) << form_->StatusPanel->text().toStdString();
    EXPECT_EQ(std::ifstream(report_file()).good(), c.report);
    EXPECT_EQ(opener_.opened.size(), c.report ? 1u : 0u);
    // A stop shows nothing after the entry of its box, though the threads counted ahead.
    EXPECT_EQ(rows_of(form_->ListBox_file_scan),
              c.report ? QStringList({"a.pas", "b.pas", "c.pas", "d.pas", "e.pas"}) : QStringList({"a.pas", "b.pas"}));
    EXPECT_EQ(form_->Edit_file_count->text(), c.report ? "5" : "2");
    // The reason an entry was not read is its row's tooltip; a read one has none.
    const QAbstractItemModel* rows = form_->ListBox_file_scan->model();
    EXPECT_FALSE(rows->index(1, 0).data(Qt::ToolTipRole).toString().isEmpty());
    EXPECT_FALSE(rows->index(0, 0).data(Qt::ToolTipRole).isValid());
  }
}

TEST_F(Form1Test, AFolderThatCannotBeScannedIsToldInTheStatusBar) {
  write_file(folder_ + "/plain", "a file\n");
  const struct {
    QString folder;
    bool subFolders;
  } cases[] = {{folder_ + "/missing", false}, {folder_ + "/missing", true}, {folder_ + "/plain", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.toStdString() + (c.subFolders ? " tree" : ""));
    form_->CheckBox_subfolders->setChecked(c.subFolders);
    form_->Edit_path->setText(c.folder);
    form_->Button_run->click();
    waitForRunEnd(*form_);
    EXPECT_EQ(form_->StatusPanel->text(), "Dossier introuvable : " + c.folder);
    for (const QLineEdit* field : form_->resultFields()) EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(dialogs_.boxes.empty());
  }
}

// A mask of several patterns finds each kind once, and the history keeps
// it as typed, as one entry.
TEST_F(Form1Test, AMaskOfSeveralPatternsIsRunAndRememberedAsTyped) {
  make_fixture();
  write_file(folder_ + "/c.md", "md\n");
  run("*.txt; *.md;b.*");
  EXPECT_EQ(rows_of(form_->ListBox_file_scan), QStringList({"b.pas", "c.md", "notes.txt"}));
  const std::vector<std::string> history = Load_mask_history();
  EXPECT_NE(std::find(history.begin(), history.end(), "*.txt; *.md;b.*"), history.end());
}

// CPU time of this process, user and system, in milliseconds.
double cpuMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// CPU spent while the event loop waits about a second for nothing.
double cpuWhileWaiting() {
  const double before = cpuMilliseconds();
  QEventLoop loop;
  QTimer::singleShot(1000, &loop, &QEventLoop::quit);
  loop.exec();
  return cpuMilliseconds() - before;
}

// A busy wait (a timer that never stops, a loop polling without sleep)
// burns most of a core; an idle Qt program uses next to nothing.
TEST_F(Form1Test, WaitingForABoxOrTheUserLeavesTheProgramIdle) {
  make_fixture();
  double during_box = -1;
  dialogs_.on_box = [&] { during_box = cpuWhileWaiting(); };
  run("*.pas", true);
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_LT(during_box, 50.0);
  EXPECT_LT(cpuWhileWaiting(), 50.0);
}

TEST_F(Form1Test, SecondRunStartsBlankAndKeepsOldWordsUntilItsEnd) {
  make_fixture();
  run("a.pas", true);
  ASSERT_EQ(rows_of(form_->ListBox_mots), QStringList({"Begin (2)", "end. (1)"}));
  snapshots_between_entries();
  run("b.pas", true);
  ASSERT_FALSE(between_.empty());
  EXPECT_TRUE(between_[0].files.isEmpty());
  EXPECT_EQ(between_[0].num_car, "");
  EXPECT_EQ(between_[0].tick, "");
  EXPECT_EQ(between_[0].words, QStringList({"Begin (2)", "end. (1)"}));
  EXPECT_TRUE(between_[0].progress_visible);
  EXPECT_EQ(rows_of(form_->ListBox_file_scan), QStringList({"b.pas"}));
  EXPECT_EQ(rows_of(form_->ListBox_mots), QStringList({"Run (3)"}));
  EXPECT_EQ(form_->Edit_num_car->text(), "12");
}

TEST_F(Form1Test, MaskMatchingNothingLeavesFieldsEmpty) {
  make_fixture();
  run("*.none", true);
  const Snapshot s = snapshot();
  EXPECT_TRUE(s.files.isEmpty());
  EXPECT_TRUE(s.words.isEmpty());
  for (const QLineEdit* field : {form_->Edit_file_count, form_->Edit_num_LF, form_->Edit_num_CR,
                                 form_->Edit_nb_mot, form_->Edit_num_car,
                                 form_->Edit_car_significatif, form_->Edit_tick}) {
    EXPECT_TRUE(field->text().isEmpty());
  }
  EXPECT_FALSE(s.sauver_enabled);
  EXPECT_EQ(s.status, "");
  EXPECT_TRUE(s.run_enabled);
  EXPECT_FALSE(s.progress_visible);
  EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(Form1Test, WordsAndNamesKeepTheirBytes) {
  // A Windows-1252 word (0xE7 is a word byte) in a file with a UTF-8 name:
  // the Windows-1252 mode keeps the word's bytes, the automatic mode's rows
  // are UTF-8.
  write_file(folder_ + "/résumé.pas", "gar\xE7on\n");
  for (const auto& [mode, row] : {std::pair{TextMode::windows_1252, "gar\xE7on (1)"},
                                  std::pair{TextMode::automatic, "gar\xC3\xA7on (1)"}}) {
    form_->setTextMode(mode);
    run("*.pas", true);
    EXPECT_EQ(rows_of(form_->ListBox_file_scan), QStringList({"résumé.pas"}));
    EXPECT_EQ(form_->file_row_bytes(), std::vector<std::string>{"r\xC3\xA9sum\xC3\xA9.pas"});
    EXPECT_EQ(rows_of(form_->ListBox_mots), QStringList({"garçon (1)"}));
    EXPECT_EQ(form_->word_row_bytes(), std::vector<std::string>{row});
  }
}

// The French text a user's editor saves, in UTF-8.
const std::string kFrench =
    "L\u2019\u00e9t\u00e9 dernier, l\u2019\u00c9cole fran\u00e7aise a re\u00e7u \u00ab na\u00efve \u00bb "
    "Zo\u00eb et Fran\u00e7ois.\n\u00c9t\u00e9, \u00e9t\u00e9, \u00c9T\u00c9. \u00c7a co\u00fbte 3,50 "
    "\u20ac \u2014 d\u00e9j\u00e0 vu.\n";

TEST_F(Form1Test, TextModeButtonChoosesTheNextRunsMode) {
  TForm1& f = *form_;
  write_file(folder_ + "/fr.pas", kFrench);
  // A fresh profile reads either kind of file.
  EXPECT_EQ(f.EncodingButton->text(), "Auto");
  EXPECT_EQ(f.EncodingButton->parentWidget(), f.StatusBar1);
  EXPECT_EQ(f.EncodingButton->geometry().right(), f.StatusBar1->width() - 1);
  EXPECT_EQ(f.StatusPanel->geometry().right() + 1, f.EncodingButton->x());
  EXPECT_TRUE(f.EncodingButton->autoRaise());
  EXPECT_EQ(f.EncodingButton->popupMode(), QToolButton::InstantPopup);
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(f.EncodingButton);
  EXPECT_EQ(spoken->text(QAccessible::Name), "Text encoding");
  EXPECT_EQ(spoken->text(QAccessible::Description), "Auto");
  const QList<QAction*> modes = f.EncodingButton->menu()->actions();
  ASSERT_EQ(modes.size(), 3);
  EXPECT_EQ(modes[0]->text(), "Windows-1252");
  EXPECT_EQ(modes[1]->text(), "UTF-8");
  EXPECT_EQ(modes[2]->text(), "Auto");
  for (const QAction* mode : modes) EXPECT_TRUE(mode->isCheckable());
  EXPECT_TRUE(modes[2]->isChecked());
  EXPECT_FALSE(modes[0]->isChecked() || modes[1]->isChecked());

  modes[1]->trigger();
  EXPECT_EQ(f.EncodingButton->text(), "UTF-8");
  EXPECT_EQ(spoken->text(QAccessible::Description), "UTF-8");
  EXPECT_TRUE(modes[1]->isChecked());
  EXPECT_FALSE(modes[0]->isChecked());
  EXPECT_EQ(Load_text_mode(), TextMode::utf_8);

  // Greyed while the run lasts.
  bool enabled_during_run = true;
  auto* timer = new QTimer(form_.get());
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [&] { enabled_during_run = enabled_during_run && f.EncodingButton->isEnabled(); });
  timer->start();
  run("*.pas", true);
  timer->stop();
  EXPECT_FALSE(enabled_during_run);
  EXPECT_TRUE(f.EncodingButton->isEnabled());
  const QStringList rows = rows_of(f.ListBox_mots);
  for (const char* row : {"été (3)", "École (1)", "française (1)", "naïve (1)", "Zoë (1)", "François. (1)"}) {
    EXPECT_TRUE(rows.contains(QString::fromUtf8(row))) << row;
  }
  EXPECT_EQ(f.Edit_num_car->text(), "109");
  // A later switch leaves the rows as their run read them; saving writes their bytes.
  modes[0]->trigger();
  EXPECT_EQ(rows_of(f.ListBox_mots), rows);
  EXPECT_EQ(f.word_row_bytes()[1], "\u00e9t\u00e9 (3)");
  EXPECT_EQ(Load_text_mode(), TextMode::windows_1252);
}

// The French text saved as Windows-1252 and as UTF-8: each file is read in
// its own encoding, and both give one tally.
TEST_F(Form1Test, AutoReadsEachFileInItsOwnEncodingAndSaysWhatItFound) {
  TForm1& f = *form_;
  const QByteArray cp1252 = QStringEncoder("windows-1252").encode(QString::fromStdString(kFrench));
  ASSERT_FALSE(cp1252.isEmpty());
  write_file(folder_ + "/utf8.pas", kFrench);
  write_file(folder_ + "/empty.pas", "");  // holds neither kind
  write_file(folder_ + "/cp.txt", cp1252.toStdString());
  const struct {
    const char* mask;
    const char* button;
    const char* num_car;
  } runs[] = {{"*.pas", "Auto: UTF-8", "109"},
              {"cp.txt", "Auto: Windows-1252", "109"},
              {"*", "Auto: mixte", "218"},
              {"nothing*", "Auto", ""}};
  for (const auto& r : runs) {
    run(r.mask, true);
    EXPECT_EQ(f.EncodingButton->text(), r.button) << r.mask;
    EXPECT_EQ(f.Edit_num_car->text(), r.num_car) << r.mask;
    if (std::string(r.mask) == "*") {
      const QStringList rows = rows_of(f.ListBox_mots);
      EXPECT_TRUE(rows.contains(QString::fromUtf8("été (6)"))) << rows.join('|').toStdString();
      EXPECT_TRUE(rows.contains(QString::fromUtf8("coûte (2)")));
      EXPECT_EQ(f.word_row_bytes()[1], "\u00e9t\u00e9 (6)");
    }
  }
  // Chosen again, the mode reads "Auto" until its next run; the choice is
  // remembered, and a remembered choice is kept by the next window.
  run("*", true);
  f.EncodingButton->menu()->actions()[1]->trigger();
  f.EncodingButton->menu()->actions()[2]->trigger();
  EXPECT_EQ(f.EncodingButton->text(), "Auto");
  EXPECT_EQ(Load_text_mode(), TextMode::automatic);
  f.EncodingButton->menu()->actions()[0]->trigger();
  TForm1 next(services_);
  EXPECT_EQ(next.EncodingButton->text(), "Windows-1252");
  EXPECT_TRUE(next.EncodingButton->menu()->actions()[0]->isChecked());
}

TEST_F(Form1Test, UntickedListEndsEmptyWithoutReport) {
  make_fixture();
  write_file(dir_.path() + "/dico.txt", "run\n");
  form_->Edit_word->setText(dir_.path() + "/dico.txt");
  run("*.pas", false);
  EXPECT_EQ(form_->ListBox_mots->model()->rowCount(), 0);
  EXPECT_FALSE(form_->Button_sauver->isEnabled());
  EXPECT_TRUE(opener_.opened.empty());
}

TEST_F(Form1Test, DictionaryReportIsWrittenAndOpened) {
  make_fixture();
  write_file(dir_.path() + "/dico.txt", "run\nend\nRun\nrun\n");
  form_->Edit_word->setText(dir_.path() + "/dico.txt");
  run("?.pas", true);
  const std::string report_file = this->report_file();
  ASSERT_EQ(opener_.opened, std::vector<std::string>{report_file});
  std::ifstream report(report_file, std::ios::binary);
  const std::string html((std::istreambuf_iterator<char>(report)), {});
  // Lines are told apart by case and counted as they stand in the bytes.
  EXPECT_NE(html.find("<tr><td>run</td><td>1</td></tr>\r\n<tr><td>end</td><td>1</td></tr>\r\n"
                      "<tr><td>Run</td><td>1</td></tr>\r\n</TABLE>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find(QFile::encodeName(folder_).toStdString()), std::string::npos);
}

TEST_F(Form1Test, MissingDictionaryIsReportedAndTheRunGoesOn) {
  make_fixture();
  for (const auto answer : {Dialogs::Answer::ok, Dialogs::Answer::cancel}) {
    dialogs_.boxes.clear();
    dialogs_.answers = {answer};
    form_->Edit_word->setText("no such words.txt");
    run("b.pas", true);
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].text, "le fichier 'no such words.txt' n'existe pas!");
    EXPECT_EQ(dialogs_.boxes[0].caption, "Kestrino");
    EXPECT_EQ(dialogs_.boxes[0].buttons, Dialogs::Buttons::okCancel);
    EXPECT_EQ(dialogs_.boxes[0].icon, Dialogs::Icon::none);
    EXPECT_EQ(form_->Edit_file_count->text(), "1");
    EXPECT_TRUE(opener_.opened.empty());
  }
}

TEST_F(Form1Test, ErrorInARunRestoresControlsBeforeTheErrorBox) {
  make_fixture();
  // A FIFO exists but is no file the loader can read: its error escapes.
  const QString fifo = dir_.path() + "/words.fifo";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  form_->Edit_word->setText(fifo);
  std::vector<Snapshot> during_box;
  bool cursor_restored = false;
  dialogs_.on_box = [&] {
    during_box.push_back(snapshot());
    cursor_restored = QApplication::overrideCursor() == nullptr;
  };
  run("*.pas", true);
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].icon, Dialogs::Icon::error);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Kestrino");
  EXPECT_EQ(dialogs_.boxes[0].buttons, Dialogs::Buttons::ok);
  EXPECT_TRUE(dialogs_.boxes[0].text.contains(fifo));
  ASSERT_EQ(during_box.size(), 1u);
  EXPECT_TRUE(during_box[0].run_enabled);
  EXPECT_TRUE(during_box[0].open_word_enabled);
  EXPECT_FALSE(during_box[0].progress_visible);
  EXPECT_EQ(during_box[0].status, "");
  EXPECT_TRUE(cursor_restored);
  EXPECT_TRUE(during_box[0].files.isEmpty());  // no entry was scanned
  EXPECT_TRUE(form_->isVisible());             // the window goes on
}

TEST_F(Form1Test, CloseDuringABoxOfARunEndsTheRun) {
  make_fixture();
  bool visible_after_close = true;
  dialogs_.on_box = [&] {
    form_->close();
    visible_after_close = form_->isVisible();
  };
  run("*.pas", true);
  EXPECT_FALSE(visible_after_close);
  EXPECT_FALSE(form_->running());
  EXPECT_EQ(form_->ListBox_mots->model()->rowCount(), 0);
}

// Closed once every entry is counted, before the report: none is written.
TEST_F(Form1Test, CloseAtTheEndOfARunWritesNoReport) {
  make_fixture();
  write_file(dir_.path() + "/dico.txt", "run\n");
  form_->Edit_word->setText(dir_.path() + "/dico.txt");
  const std::string report_file = this->report_file();
  std::remove(report_file.c_str());
  dialogs_.on_box = [&] { form_->close(); };  // the box of the last entry, sub.pas
  run("sub*", true);
  EXPECT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_FALSE(form_->running());
  EXPECT_FALSE(std::ifstream(report_file).good());
  EXPECT_TRUE(opener_.opened.empty());
  EXPECT_EQ(form_->ListBox_mots->model()->rowCount(), 0);
}

TEST_F(Form1Test, SelectingAScannedEntryAsksThenOpensIt) {
  make_fixture();
  run("*.pas");
  dialogs_.boxes.clear();
  dialogs_.on_box = nullptr;

  dialogs_.answers = {Dialogs::Answer::cancel};
  select_row(form_->ListBox_file_scan, 0);
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text, "Ouvrir le fichier :'" + folder_ + "/a.pas'");
  EXPECT_EQ(dialogs_.boxes[0].caption, "Ouvrir ?");
  EXPECT_EQ(dialogs_.boxes[0].buttons, Dialogs::Buttons::okCancel);
  EXPECT_EQ(dialogs_.boxes[0].icon, Dialogs::Icon::none);
  EXPECT_TRUE(opener_.opened.empty());

  // The folder is the one shown now, not the one scanned; spaces stay whole.
  form_->Edit_path->setText("/tmp/my texts");
  select_row(form_->ListBox_file_scan, 1);
  ASSERT_EQ(dialogs_.boxes.size(), 2u);
  EXPECT_EQ(dialogs_.boxes[1].text, "Ouvrir le fichier :'/tmp/my texts/b.pas'");
  EXPECT_EQ(opener_.opened, std::vector<std::string>{"/tmp/my texts/b.pas"});
}

TEST_F(Form1Test, ClearingTheListAsksNothing) {
  make_fixture();
  run("a.pas");
  select_row(form_->ListBox_file_scan, 0);
  dialogs_.boxes.clear();
  run("b.pas");  // the run empties the list, removing the selection
  EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(Form1Test, DictionaryChooserStartsInWordsFolder) {
  form_->Edit_word->setText("kept.txt");
  form_->Button_open_word->click();  // cancelled
  ASSERT_EQ(dialogs_.open_folders.size(), 1u);
  std::string folder;
  ASSERT_TRUE(words_folder(folder).ok());
  EXPECT_EQ(dialogs_.open_folders[0], QFile::decodeName(folder.c_str()));
  EXPECT_EQ(form_->Edit_word->text(), "kept.txt");

  dialogs_.files = {QString("/data/dico mots.txt")};
  form_->Button_open_word->click();
  EXPECT_EQ(form_->Edit_word->text(), "/data/dico mots.txt");
}

TEST_F(Form1Test, HelpWindowIsShownModallyAndReused) {
  TForm2 help;
  form_->setHelpWindow(&help);
  std::vector<bool> shown_modal;
  const auto close_with = [&](bool own_button) {
    QTimer::singleShot(0, [&, own_button] {
      shown_modal.push_back(help.isVisible() && QApplication::activeModalWidget() == &help);
      if (own_button) {
        help.SpeedButton1->click();
      } else {
        help.move(400, 300);
        help.close();  // the close box
      }
    });
  };
  close_with(false);
  form_->SpeedButton2->click();
  EXPECT_FALSE(help.isVisible());
  close_with(true);
  form_->SpeedButton2->click();
  EXPECT_EQ(shown_modal, (std::vector<bool>{true, true}));
  EXPECT_FALSE(help.isVisible());
  EXPECT_EQ(help.pos(), QPoint(400, 300));
}

// An entry whose bytes come through a pipe: the run reading it blocks in
// the middle of the entry until the test writes more or closes it.
class PipeEntry {
 public:
  PipeEntry() { EXPECT_EQ(::pipe(fds_), 0); }
  PipeEntry(const PipeEntry&) = delete;
  PipeEntry& operator=(const PipeEntry&) = delete;
  ~PipeEntry() {
    closeWriter();
    ::close(fds_[0]);
  }
  void write(const std::string& bytes) { ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void closeWriter() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  int reader() const { return fds_[0]; }
  /// Bytes written and not yet read.
  int unread() const {
    int bytes = 0;
    EXPECT_EQ(::ioctl(fds_[0], FIONREAD, &bytes), 0);
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Runs over a.pas, read from the pipe, and b.pas, a plain file.
class RunBesideTheLoopTest : public Form1Test {
 protected:
  void SetUp() override {
    Form1Test::SetUp();
    write_file(folder_ + "/a.pas", "");
    write_file(folder_ + "/b.pas", "bee\n");
    write_file(dir_.path() + "/dico.txt", "one\n");
    services_.openEntry = [this](int folder, const std::string& name) {
      if (name != "a.pas") return open_entry(folder, name);
      OpenedEntry entry;
      entry.file = FileDescriptor(::dup(pipe_->reader()));
      opened_ = true;
      return entry;
    };
    form_ = std::make_unique<TForm1>(services_);
    form_->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    pipe_->closeWriter();  // a run still reading ends
    form_.reset();
  }

  // Starts a run with words and the dictionary, and returns once a.pas is
  // open and its first bytes are read: opened alone, the run may not have
  // read a byte of it yet, and a stop then rightly counts none.
  void startRun() {
    form_->Edit_path->setText(folder_);
    form_->ComboBox1->setEditText("*.pas");
    form_->CheckBox1->setChecked(true);
    form_->Edit_word->setText(dir_.path() + "/dico.txt");
    pipe_->write("one two ");
    form_->Button_run->click();
    while (!opened_ || pipe_->unread() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }

  std::unique_ptr<PipeEntry> pipe_ = std::make_unique<PipeEntry>();
  std::atomic<bool> opened_{false};
};

// The rest of the entry comes from a handler of the event loop: were the
// loop deaf while the entry is counted, the run would never end.
TEST_F(RunBesideTheLoopTest, TheWindowAnswersWhileAnEntryIsCounted) {
  startRun();
  EXPECT_TRUE(form_->running());
  QTimer::singleShot(0, form_.get(), [this] {
    pipe_->write("three\n");
    pipe_->closeWriter();
  });
  waitForRunEnd(*form_);
  EXPECT_EQ(rows_of(form_->ListBox_file_scan), QStringList({"a.pas", "b.pas"}));
  EXPECT_EQ(rows_of(form_->ListBox_mots), QStringList({"one (1)", "two (1)", "three (1)", "bee (1)"}));
  EXPECT_EQ(form_->Edit_num_car->text(), "18");
  ASSERT_EQ(opener_.opened.size(), 1u);  // the report
  EXPECT_EQ(form_->StatusPanel->text(), "Rapport : " + QString::fromStdString(opener_.opened[0]));
}

TEST_F(RunBesideTheLoopTest, EscapeStopsTheRunAndKeepsWhatWasCounted) {
  startRun();
  QTest::keyClick(form_.get(), Qt::Key_Escape);
  pipe_->write("three\n");  // lets the reader see the stop
  waitForRunEnd(*form_);
  EXPECT_EQ(rows_of(form_->ListBox_file_scan), QStringList({"a.pas"}));
  EXPECT_EQ(form_->Edit_file_count->text(), "1");
  const QStringList words = rows_of(form_->ListBox_mots);
  ASSERT_GE(words.size(), 2);
  EXPECT_EQ(words.mid(0, 2), QStringList({"one (1)", "two (1)"}));
  EXPECT_TRUE(opener_.opened.empty());  // no report
  EXPECT_EQ(form_->StatusPanel->text(), "Stopped");
  EXPECT_TRUE(form_->Button_run->isEnabled());
  EXPECT_TRUE(form_->Button_open_word->isEnabled());
  EXPECT_FALSE(form_->ProgressBar->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RunBesideTheLoopTest, ClosingTheWindowEndsTheRunWithoutReportOrList) {
  startRun();
  form_->close();
  EXPECT_FALSE(form_->isVisible());
  pipe_->write("three\n");
  waitForRunEnd(*form_);
  EXPECT_TRUE(opener_.opened.empty());
  EXPECT_EQ(form_->ListBox_mots->model()->rowCount(), 0);
  EXPECT_EQ(form_->Edit_file_count->text(), "1");
}

// What is typed or ticked during a run is for the next one.
TEST_F(RunBesideTheLoopTest, SettingsAreReadOnceWhenTheRunStarts) {
  startRun();
  form_->CheckBox1->setChecked(false);
  form_->Edit_path->setText("/elsewhere");
  form_->ComboBox1->setEditText("*.txt");
  form_->Edit_word->setText("/no/dictionary");
  pipe_->write("three\n");
  pipe_->closeWriter();
  waitForRunEnd(*form_);
  EXPECT_EQ(rows_of(form_->ListBox_file_scan), QStringList({"a.pas", "b.pas"}));
  EXPECT_EQ(rows_of(form_->ListBox_mots).size(), 4);
  EXPECT_TRUE(dialogs_.boxes.empty());
  ASSERT_EQ(opener_.opened.size(), 1u);
  std::ifstream report(opener_.opened[0], std::ios::binary);
  const std::string html((std::istreambuf_iterator<char>(report)), {});
  EXPECT_NE(html.find(QFile::encodeName(folder_).toStdString()), std::string::npos);
  EXPECT_NE(html.find("*.pas"), std::string::npos);
  EXPECT_EQ(html.find("elsewhere"), std::string::npos);
}

// A row of hundreds of megabytes is drawn cut; the saved list keeps it whole.
TEST_F(Form1Test, AHugeWordIsShownCutAndSavedWhole) {
  constexpr size_t kWord = 200u << 20;
  {
    std::ofstream out(QFile::encodeName(folder_ + "/huge.pas").toStdString(), std::ios::binary);
    const std::string chunk(1 << 20, 'a');
    for (size_t i = 0; i < kWord / chunk.size(); ++i) out << chunk;
    out << " end\n";
  }
  run("*.pas", true);
  const QAbstractItemModel* words = form_->ListBox_mots->model();
  ASSERT_EQ(words->rowCount(), 2);
  EXPECT_EQ(words->index(0, 0).data().toString(), QString(1000, 'a') + QChar(0x2026) + " (1)");
  EXPECT_EQ(words->index(0, 0).data(ByteRowModel::kTipRole).toString(), QString(4000, 'a') + QChar(0x2026) + " (1)");
  EXPECT_EQ(words->index(1, 0).data().toString(), "end (1)");
  EXPECT_FALSE(form_->ListBox_mots->grab().isNull());  // drawn without failing

  const QString saved = dir_.path() + "/words.txt";
  dialogs_.files = {saved};
  form_->Button_sauver->click();
  std::ifstream in(QFile::encodeName(saved).toStdString(), std::ios::binary);
  size_t longest = 0;
  for (std::string line; std::getline(in, line);) longest = std::max(longest, line.size());
  EXPECT_EQ(longest, kWord + std::string(" (1)\r").size());
}

TEST(Form2Test, FixedTexts) {
  TForm2 help;
  EXPECT_EQ(help.windowTitle(), "Aide de Kestrino");
  EXPECT_EQ(help.pos(), QPoint(373, 208));
  const std::pair<const QLabel*, QString> labels[] = {
      {help.Label1, "Kestrino compte le nombre de caractère contenue dans un dossier."},
      {help.Label2, "A partir d'un répertoire : FIND PATH "},
      {help.Label3, "D'un filtre des dossiers : FILE MASK"},
      {help.Label4, "D'un fichier de définiton (optionnelle) : FILE WORDS."},
      {help.Label5, "Version 1.10"},
      {help.Label6, "Après execution (RUN) si vous cliquer sur la liste des fichiers correspondants"},
      {help.Label7, "aux critères de recherche, alors un visualisateur s'ouvre avec ce fichier."},
      {help.Label8, "Enregistre le nom des extensions utilisées au fur et à mesure."},
      {help.Label9, "Codage du texte (en bas à droite) : Windows-1252 compte les octets,"},
      {help.Label10, "UTF-8 les caractères, et les mots de toutes les langues sans la casse."},
  };
  for (const auto& [label, text] : labels) {
    EXPECT_EQ(label->text(), text);
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
  }
  EXPECT_EQ(help.SpeedButton1->geometry(), QRect(344, 40, 57, 57));
  EXPECT_EQ(help.SpeedButton1->focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace kestrino
