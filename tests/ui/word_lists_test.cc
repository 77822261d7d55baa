// The word and dictionary lists: their order, filter, count, selection,
// copies and saved files, the dictionary's rows against the report's, and
// what the status bar says of the report.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "cli/cli_run.h"
#include "cli/csv_output.h"
#include "cli/progress_line.h"
#include "platform/app_folders.h"
#include "platform/file_opener.h"
#include "settings/window_settings.h"
#include "ui/fake_dialogs.h"
#include "ui/run_end.h"
#include "ui/unit1.h"

// Declared inside Qt's namespace, where QString lives, so gtest finds this printer and shows a
// QString in a failed check as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace kestrino {
namespace {

// Reads the file in binary mode, so CR LF line ends reach the comparison as written.
std::string bytes_of_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gathers the display text of column 0 of every model row, in model order, so a check sees what
// the view shows.
QStringList rows_of(const QListView* list) {
  QStringList rows;
  const QAbstractItemModel* model = list->model();
  for (int i = 0; i < model->rowCount(); ++i) rows << model->index(i, 0).data().toString();
  return rows;
}

// Replaces the program that would show the report. It records every path it is asked to open and,
// while `starts` is false, fails with ENOENT so the status bar's failure text can be checked.
struct OpenerDouble : FileOpener {
  bool starts = true;
  std::vector<std::string> opened;
  Status open(const std::string& path) override {
    opened.push_back(path);
    return starts ? Status() : Status::failure(ENOENT, "no program");
  }
};

// First appearance: gamma, beta, Alpha, delta. Counts 1, 3, 2, 2.
constexpr char kText[] = "gamma beta Alpha alpha beta BETA delta delta\n";

class WordListsTest : public ::testing::Test {
 protected:
  // Runs once for the suite. It points XDG_CONFIG_HOME into a temporary folder that is static and
  // so lasts until the process ends, which keeps window settings out of the real user config.
  static void SetUpTestSuite() {
    static QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config").constData(), 1);
  }

  void SetUp() override {
    // Removes any settings file left by an earlier test, so each form starts with the
    // first-appearance order that ContextMenuOffersOneCheckedOrderAndCopies expects.
    std::remove(window_settings_path().c_str());
    folder_ = QFile::encodeName(dir_.path()).toStdString();
    // The temporary stream is flushed and closed at the end of this statement, before any scan
    // reads the file.
    std::ofstream(folder_ + "/a.pas", std::ios::binary) << kText;
    // The doubles must be in place before the form is built, because the form receives `services_`
    // at construction.
    services_.dialogs = &dialogs_;
    services_.file_opener = &opener_;
    first_change_seen = false;  // as in a fresh process
    form_ = std::make_unique<TForm1>(services_);
    form_->show();
    // Lets the tree's start announcement pass before a test sets the folder.
    QCoreApplication::processEvents();
  }

  // Scans the test folder for *.pas with the checkbox on, then waits for the run to end and for
  // the rows to settle. An empty `dictionary` leaves the dictionary field blank.
  void run(const QString& dictionary = QString()) {
    form_->Edit_path->setText(dir_.path());
    form_->ComboBox1->setEditText("*.pas");
    form_->CheckBox1->setChecked(true);
    form_->Edit_word->setText(dictionary);
    form_->Button_run->click();
    waitForRunEnd(*form_);
    settle();
  }

  // Rows fill in after the run ends. This polls the event loop in waits of up to 5 ms until the
  // form says its rows are settled, then makes one more pass for events posted meanwhile.
  void settle() {
    while (!form_->rowsSettled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
  }

  // Queues the path and type that the fake save dialog will return, then clicks save. Every call
  // writes the same "saved" file, so each save replaces the one before.
  std::string save(const QString& type) {
    const std::string path = folder_ + "/saved";
    dialogs_.files.push_back(QFile::decodeName(path.c_str()));
    dialogs_.chosen_types.push_back(type);
    form_->Button_sauver->click();
    return bytes_of_file(path);
  }

  // What `kestrino-cli --csv --words --sort=ORDER FOLDER "*.pas"` prints,
  // made in this process by the command line's own code.
  std::string cliCsv(WordOrder order) {
    // Builds the options the command line would use for a CSV word list in `order` over this
    // test's folder.
    cli::CliOptions options;
    options.folder = folder_;
    options.words = true;
    options.csv = true;
    options.sort = order;
    // Progress output goes to a sink that drops it, so only the table is produced.
    cli::ProgressLine progress(false, 80, [](std::string_view) {});
    const cli::RunResult result = cli::run_scan(options, progress);
    std::string out;
    // Joins every piece the CSV writer emits into one string.
    cli::put_csv_output(options, result, [&out](std::string_view piece) { out += piece; });
    return out;
  }

  QTemporaryDir dir_;
  std::string folder_;
  FakeDialogs dialogs_;
  OpenerDouble opener_;
  Services services_;
  // Declared last so it is destroyed first, while the dialogs, opener and services it points at
  // still exist.
  std::unique_ptr<TForm1> form_;
};

// Expected text save: a header naming the folder and *.pas, then one row per line, every line
// ending in CR LF. For example, {"beta (3)"} gives the header followed by "beta (3)\r\n".
std::string text_file(const std::string& folder, const std::vector<std::string>& rows) {
  std::string out = "// Liste des mots du dossier " + folder + " extension *.pas\r\n";
  for (const std::string& row : rows) out += row + "\r\n";
  return out;
}

// Expected CSV save: the header, then word,count per line. There is no quoting here; words with
// quotes or commas are checked against the command line instead.
std::string csv_file(const std::vector<std::pair<std::string, int>>& rows) {
  std::string out = "word,count\r\n";
  for (const auto& [word, count] : rows) out += word + "," + std::to_string(count) + "\r\n";
  return out;
}

// Each order and filter: the rows shown, the count, a copy of all of them,
// and the file saved in both types.
TEST_F(WordListsTest, RowsAreShownCopiedAndSavedInTheOrderAndFilterChosen) {
  struct Case {
    WordOrder order;
    QString filter;
    std::vector<std::pair<std::string, int>> rows;
    QString count;
  };
  // Ties keep first appearance: Alpha and delta both have 2, and Alpha comes first. Word order
  // ignores case, so Alpha sorts before beta. The filter ignores case too: "ET" matches beta, and
  // "a" matches all four words. A filter changes the label from "N mots distincts" to "shown /
  // total".
  const Case cases[] = {
      {WordOrder::first, "", {{"gamma", 1}, {"beta", 3}, {"Alpha", 2}, {"delta", 2}}, "4 mots distincts"},
      {WordOrder::count, "", {{"beta", 3}, {"Alpha", 2}, {"delta", 2}, {"gamma", 1}}, "4 mots distincts"},
      {WordOrder::word, "", {{"Alpha", 2}, {"beta", 3}, {"delta", 2}, {"gamma", 1}}, "4 mots distincts"},
      {WordOrder::first, "ET", {{"beta", 3}}, "1 / 4"},
      {WordOrder::count, "lt", {{"delta", 2}}, "1 / 4"},
      {WordOrder::word, "a", {{"Alpha", 2}, {"beta", 3}, {"delta", 2}, {"gamma", 1}}, "4 / 4"},
      {WordOrder::first, "zz", {}, "0 / 4"},
  };
  // One scan serves every case; the order and the filter change only the view.
  run();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter.toStdString() + " " + std::to_string(static_cast<int>(c.order)));
    form_->setWordOrder(c.order);
    form_->Edit_filter->setText(c.filter);
    // Waits until the list has been rebuilt for the new order and filter.
    settle();
    QStringList shown;
    std::vector<std::string> rowBytes;
    for (const auto& [word, count] : c.rows) {
      // Each row reads "word (count)", for example "beta (3)".
      rowBytes.push_back(word + " (" + std::to_string(count) + ")");
      shown << QString::fromStdString(rowBytes.back());
    }
    EXPECT_EQ(rows_of(form_->ListBox_mots), shown);
    EXPECT_EQ(form_->Label_distinct->text(), c.count);
    // Cleared first, so the empty "zz" case cannot pass on text left by an earlier case.
    QApplication::clipboard()->clear();
    form_->CopyAllRows->trigger();
    // Copy all ends every row, the last included, with a newline; with no rows the clipboard stays
    // empty.
    EXPECT_EQ(QApplication::clipboard()->text(), shown.isEmpty() ? QString() : shown.join('\n') + '\n');
    // Only the rows that pass the filter are saved, in the current order.
    EXPECT_EQ(save("Texte (*.txt)"), text_file(folder_, rowBytes));
    EXPECT_EQ(save("CSV (*.csv)"), csv_file(c.rows));
  }
}

// The saved CSV is what the command line prints for the same rows.
TEST_F(WordListsTest, SavedCsvIsTheCommandLinesTable) {
  // A second file whose text holds quotes and a comma, so the comparison covers how both sides
  // write such words.
  std::ofstream(folder_ + "/b.pas", std::ios::binary) << "\"quoted\" a,b x\n";
  run();
  // The command line rescans the folder for each order, while the form only reorders the list it
  // already has.
  for (const WordOrder order : {WordOrder::first, WordOrder::count, WordOrder::word}) {
    form_->setWordOrder(order);
    settle();
    EXPECT_EQ(save("CSV (*.csv)"), cliCsv(order)) << static_cast<int>(order);
  }
}

TEST_F(WordListsTest, SelectedRowsAreCopiedInTheirOrder) {
  run();
  QListView* list = form_->ListBox_mots;
  // Ctrl+C and Ctrl+A go to the widget that has focus.
  list->setFocus();
  const QAbstractItemModel* model = list->model();
  // Index 3 is selected before index 1, yet the copy lists row 1 (beta) first: rows are copied in
  // list order, not in selection order.
  list->selectionModel()->select(model->index(3, 0), QItemSelectionModel::Select);
  list->selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select);
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "beta (3)\ndelta (2)\n");
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "gamma (1)\nbeta (3)\nAlpha (2)\ndelta (2)\n");
}

// No run is needed, because the menu and its actions exist from construction. Separators are left
// out of the compared texts.
TEST_F(WordListsTest, ContextMenuOffersOneCheckedOrderAndCopies) {
  QStringList texts;
  for (const QAction* action : form_->WordListMenu->actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  EXPECT_EQ(texts, QStringList({"Ordre d'apparition", "Par fréquence", "Par ordre alphabétique", "Copier",
                                "Copier tout"}));
  const QAction* orders[] = {form_->SortFirst, form_->SortCount, form_->SortWord};
  for (const QAction* order : orders) EXPECT_TRUE(order->isCheckable());
  EXPECT_TRUE(form_->SortFirst->isChecked());
  // The order actions are exclusive: checking one clears the others.
  form_->SortCount->trigger();
  EXPECT_FALSE(form_->SortFirst->isChecked());
  EXPECT_TRUE(form_->SortCount->isChecked());
  // A custom policy means the form shows WordListMenu itself rather than Qt's default menu.
  EXPECT_EQ(form_->ListBox_mots->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(WordListsTest, ChosenOrderIsRememberedAndAppliesAtOnce) {
  run();
  form_->SortWord->trigger();
  settle();
  EXPECT_EQ(rows_of(form_->ListBox_mots).value(0), "Alpha (2)");
  // The new form is built while the old one still exists, so the order must already be saved when
  // it is chosen, not when a form closes.
  form_ = std::make_unique<TForm1>(services_);
  EXPECT_TRUE(form_->SortWord->isChecked());
  EXPECT_EQ(form_->wordOrder(), WordOrder::word);
}

TEST_F(WordListsTest, FilterAndCountSpeakTheirNames) {
  EXPECT_EQ(form_->Edit_filter->placeholderText(), "Filtrer…");
  EXPECT_EQ(form_->Edit_filter->accessibleName(), "Filtrer les mots");
  EXPECT_EQ(form_->Label_distinct->accessibleName(), "Mots distincts");
  EXPECT_EQ(form_->WordTabs->tabText(0), "Mots");
  EXPECT_EQ(form_->WordTabs->tabText(1), "Dictionnaire");
  EXPECT_EQ(form_->WordTabs->tabBar()->accessibleTabName(1), "Dictionnaire");
}

// The report's table rows: "<tr><td>WORD</td><td>COUNT</td></tr>" after the header row.
QStringList report_rows(const std::string& html) {
  // Matches one line at a time, so each report row must sit on its own line. The header row, whose
  // first cell is "Dico", is skipped.
  QStringList rows;
  const std::regex row("<tr><td>(.*)</td><td>([0-9]+)</td></tr>");
  std::istringstream lines(html);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row) && m[1] != "Dico") rows << QString::fromStdString(m[1].str() + " (" + m[2].str() + ")");
  }
  return rows;
}

// The only test here that writes the report, which lies beside the program
// for every test of it that runs at the same time.
TEST_F(WordListsTest, DictionaryTabShowsTheReportsRowsAndSortsFiltersAndSaves) {
  const std::string dictionary = folder_ + "/dico.txt";
  // Four lines. "zz" does not occur in kText but still counts toward the total of 4 in the label.
  std::ofstream(dictionary, std::ios::binary) << "ta\nzz\nbeta\nel\n";
  run(QFile::decodeName(dictionary.c_str()));
  // A dictionary run asks the opener to show the report once, and the recorded path tells where
  // the report was written.
  ASSERT_EQ(opener_.opened.size(), 1u);
  const QStringList fromReport = report_rows(bytes_of_file(opener_.opened[0]));
  ASSERT_EQ(fromReport.size(), 4);
  EXPECT_EQ(rows_of(form_->ListBox_dico), fromReport);
  EXPECT_EQ(form_->StatusPanel->text(), "Rapport : " + QFile::decodeName(opener_.opened[0].c_str()));

  // With the dictionary tab current, the order, filter, count label and save all act on
  // ListBox_dico.
  form_->WordTabs->setCurrentIndex(1);
  form_->setWordOrder(WordOrder::count);
  form_->Edit_filter->setText("E");
  settle();
  // Lines count their bytes as they stand: "beta" twice (not "BETA"), "el"
  // twice, "ta" four times; the filter and the order go as for words.
  EXPECT_EQ(rows_of(form_->ListBox_dico), QStringList({"beta (2)", "el (2)"}));
  EXPECT_EQ(form_->Label_distinct->text(), "2 / 4");
  EXPECT_EQ(save("Texte (*.txt)"), text_file(folder_, {"beta (2)", "el (2)"}));
  EXPECT_EQ(save("CSV (*.csv)"), csv_file({{"beta", 2}, {"el", 2}}));

  // No program could show the report: the status says where it is.
  opener_.starts = false;
  // The same dictionary again; the opener records the path before it fails.
  run(QFile::decodeName(dictionary.c_str()));
  ASSERT_EQ(opener_.opened.size(), 2u);
  EXPECT_EQ(form_->StatusPanel->text(), "Aucun programme pour ouvrir " + QFile::decodeName(opener_.opened[1].c_str()));
}

}  // namespace
}  // namespace kestrino
