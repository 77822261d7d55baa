// The lists' rows: kept as bytes, shown decoded, announced to the view in
// batches, and a row cut by the list's width shown whole in a tooltip.
#include "ui/byte_row_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHelpEvent>
#include <QListView>
#include <QSignalSpy>
#include <QToolTip>
#include <memory>

#include "engine/words/word_tally.h"
#include "ui/byte_text.h"
#include "ui/row_list_view.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace kestrino {
namespace {

QStringList shownRows(const QAbstractItemModel& model) {
  QStringList rows;
  for (int i = 0; i < model.rowCount(); ++i) rows << model.index(i, 0).data().toString();
  return rows;
}

TEST(ByteRowModelTest, RowsReachTheViewInOneInsertionPerBatch) {
  ByteRowModel rows(&windows1252Text);
  QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
  rows.reserve(3, 20);  // room made ahead changes no row
  EXPECT_EQ(rows.size(), 0u);
  rows.append("gar\xE7on (2)");
  rows.append("");
  rows.append("\x80 (1)");
  EXPECT_EQ(rows.rowCount(), 0);  // not yet announced
  EXPECT_TRUE(rows.hasUnpublishedRows());
  rows.publish();
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 2);
  EXPECT_EQ(shownRows(rows), QStringList({"garçon (2)", "", "€ (1)"}));
  rows.publish();  // nothing new: no insertion
  EXPECT_EQ(inserted.count(), 1);

  rows.append("b");
  rows.publish();
  ASSERT_EQ(inserted.count(), 2);
  EXPECT_EQ(inserted[1][1].toInt(), 3);
  EXPECT_EQ(rows.allRowBytes(), (std::vector<std::string>{"gar\xE7on (2)", "", "\x80 (1)", "b"}));
  EXPECT_EQ(rows.rowCopy(0), "gar\xE7on (2)");
  EXPECT_EQ(rows.data(rows.index(0, 0), Qt::ToolTipRole), QVariant());

  rows.clear();
  EXPECT_EQ(rows.rowCount(), 0);
  EXPECT_EQ(rows.size(), 0u);
  EXPECT_FALSE(rows.hasUnpublishedRows());
}

// A word tally's rows are made when asked for, as the saved list and the
// command line make them; a long word is cut without being copied whole.
TEST(ByteRowModelTest, WordRowsComeFromTheTallyItself) {
  auto words = std::make_unique<Tlist_Mot>();
  for (const char* word : {"gar\xE7on", "Run", "run", "\x80", "RUN"}) words->Add_mot(word);
  const std::string longWord(5000, '\xE9');
  words->Add_mot_times(longWord, 12);
  ByteRowModel rows(&windows1252Text);
  QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
  rows.setWords(std::move(words));
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows.rowCount(), 0);  // not yet announced
  rows.publish();
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted[0][2].toInt(), 3);
  const QString ellipsis(QChar(0x2026));
  EXPECT_EQ(shownRows(rows),
            QStringList({"garçon (1)", "Run (3)", "€ (1)", QString(1000, QChar(0xE9)) + ellipsis + " (12)"}));
  EXPECT_EQ(rows.data(rows.index(3, 0), ByteRowModel::kTipRole).toString(),
            QString(4000, QChar(0xE9)) + ellipsis + " (12)");
  EXPECT_EQ(rows.allRowBytes(), (std::vector<std::string>{"gar\xE7on (1)", "Run (3)", "\x80 (1)", longWord + " (12)"}));
  ASSERT_NE(rows.words(), nullptr);
  EXPECT_EQ(rows.words()->count(1), 3);

  rows.clear();
  EXPECT_EQ(rows.size(), 0u);
  EXPECT_EQ(rows.words(), nullptr);
  rows.append("b");  // byte rows again
  rows.publish();
  EXPECT_EQ(shownRows(rows), QStringList({"b"}));
}

TEST(ByteRowModelTest, FileNamesDecodeAsTheFileSystemNamesThem) {
  ByteRowModel rows(&nameText);
  rows.append("r\xC3\xA9sum\xC3\xA9.pas");
  rows.publish();
  EXPECT_EQ(shownRows(rows), QStringList({"résumé.pas"}));
}

// Long rows are cut by characters, not bytes, and a word row keeps its count.
TEST(ByteRowModelTest, LongRowsAreShownCut) {
  const QString ellipsis(QChar(0x2026));
  const std::string e3 = "\xC3\xA9\xC3\xA9\xC3\xA9";  // "ééé" in UTF-8
  struct Case {
    ByteRowModel::Decode decode;
    bool countPart;
    std::string row;
    QString shown;
    QString tip;
  } cases[] = {
      {&windows1252Text, true, std::string(1000, 'a') + " (12)", QString(1000, 'a') + " (12)",
       QString(1000, 'a') + " (12)"},
      {&windows1252Text, true, std::string(1001, 'a') + " (12)", QString(1000, 'a') + ellipsis + " (12)",
       QString(1001, 'a') + " (12)"},
      {&windows1252Text, true, std::string(5000, '\xE9') + " (3)", QString(1000, QChar(0xE9)) + ellipsis + " (3)",
       QString(4000, QChar(0xE9)) + ellipsis + " (3)"},
      {&nameText, false, std::string(1000, 'a') + e3, QString(1000, 'a') + ellipsis,
       QString(1000, 'a') + QStringLiteral("ééé")},
      {&nameText, false, [&] { std::string s; for (int i = 0; i < 700; ++i) s += e3; return s; }(),
       QString(1000, QChar(0xE9)) + ellipsis, QString(2100, QChar(0xE9))},
  };
  for (const Case& c : cases) {
    ByteRowModel rows(c.decode);
    rows.setCountPartKept(c.countPart);
    rows.append(c.row);
    rows.publish();
    const QModelIndex row = rows.index(0, 0);
    EXPECT_EQ(row.data().toString(), c.shown) << c.row.size();
    EXPECT_EQ(row.data(ByteRowModel::kTipRole).toString(), c.tip) << c.row.size();
    EXPECT_EQ(rows.rowCopy(0), c.row);  // the bytes stay whole
  }
}

// Sends the view the event a resting mouse pointer sends over `row`.
bool askForTip(QListView& view, int row) {
  const QPoint at = view.visualRect(view.model()->index(row, 0)).center();
  QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
  QApplication::sendEvent(view.viewport(), &event);
  return QToolTip::isVisible();
}

TEST(RowListViewTest, OnlyACutRowShowsItsWholeTextAsTooltip) {
  ByteRowModel rows(&windows1252Text);
  QListView view;
  setUpRowList(view, rows);
  view.resize(199, 176);
  const std::string longRow = std::string(120, 'x') + " (1)";
  rows.append("short (1)");
  rows.append(longRow);
  rows.publish();
  view.show();
  QApplication::processEvents();

  EXPECT_FALSE(askForTip(view, 0));
  EXPECT_TRUE(askForTip(view, 1));
  EXPECT_EQ(QToolTip::text(), QString::fromStdString(longRow));
  QToolTip::hideText();
}

}  // namespace
}  // namespace kestrino
