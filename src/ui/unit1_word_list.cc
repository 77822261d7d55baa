// The word list and the dictionary's beside it: two tabs over the list's
// place, a filter and a count below them, and a context menu that orders
// and copies their rows. The rows a list shows are worked out beside the
// event loop (RowOrderWorker): ordering or filtering millions of rows takes
// longer than any event should wait.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <tuple>

#include "output/row_format.h"
#include "settings/window_settings.h"
#include "ui/byte_row_model.h"
#include "ui/byte_text.h"
#include "ui/row_list_view.h"
#include "ui/row_order_worker.h"
#include "ui/unit1.h"
#include "ui/unit1_places.h"

namespace kestrino {
namespace {

// How often the lists look for the rows their workers work out.
constexpr int kRowsPollMs = 10;

QListView* makeTallyList(QWidget* parent, ByteRowModel& rows, const QString& name) {
  auto* list = new QListView(parent);
  setUpRowList(*list, rows);
  // Rows are picked as in any list: Shift, Ctrl and Ctrl+A.
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  list->setAccessibleName(name);
  return list;
}

}  // namespace

// The tabs take the list's place less the room of the filter and the
// count below them.
void TForm1::buildWordLists() {
  WordTabs = new QTabWidget(content_);
  WordTabs->setGeometry(places::kWordTabs);
  WordTabs->setDocumentMode(true);
  ListBox_mots = makeTallyList(WordTabs, *wordRows_, QString());
  ListBox_dico = makeTallyList(WordTabs, *dicoRows_, QStringLiteral("Dictionnaire"));
  WordTabs->addTab(ListBox_mots, QStringLiteral("Mots"));
  WordTabs->addTab(ListBox_dico, QStringLiteral("Dictionnaire"));
  WordTabs->setAccessibleName(QStringLiteral("Listes"));
  WordTabs->tabBar()->setAccessibleTabName(0, QStringLiteral("Mots"));
  WordTabs->tabBar()->setAccessibleTabName(1, QStringLiteral("Dictionnaire"));
  Edit_filter = new QLineEdit(content_);
  Edit_filter->setGeometry(places::kFilter);
  Edit_filter->setPlaceholderText(QStringLiteral("Filtrer…"));
  Edit_filter->setAccessibleName(QStringLiteral("Filtrer les mots"));
  Edit_filter->setClearButtonEnabled(true);
  Label_distinct = new QLabel(content_);
  Label_distinct->setGeometry(places::kCount);
  Label_distinct->setAccessibleName(QStringLiteral("Mots distincts"));
  wordOrderWorker_ = std::make_unique<RowOrderWorker>();
  dicoOrderWorker_ = std::make_unique<RowOrderWorker>();
  rowsTimer_ = new QTimer(this);
  rowsTimer_->setInterval(kRowsPollMs);
  connect(rowsTimer_, &QTimer::timeout, this, [this] { takeRows(); });
  buildWordListMenu();
  connect(Edit_filter, &QLineEdit::textChanged, this, [this] { askAllRows(); });
  connect(WordTabs, &QTabWidget::currentChanged, this, [this] { showDistinctCount(); });
}

void TForm1::buildWordListMenu() {
  WordListMenu = new QMenu(this);
  auto* orders = new QActionGroup(WordListMenu);
  SortFirst = WordListMenu->addAction(QStringLiteral("Ordre d'apparition"));
  SortCount = WordListMenu->addAction(QStringLiteral("Par fréquence"));
  SortWord = WordListMenu->addAction(QStringLiteral("Par ordre alphabétique"));
  const std::pair<QAction*, WordOrder> choices[] = {
      {SortFirst, WordOrder::first}, {SortCount, WordOrder::count}, {SortWord, WordOrder::word}};
  for (const auto& [action, order] : choices) {
    action->setCheckable(true);
    orders->addAction(action);
    connect(action, &QAction::triggered, this, [this, order = order] { guarded([this, order] { setWordOrder(order); }); });
  }
  SortFirst->setChecked(true);
  WordListMenu->addSeparator();
  CopyRows = WordListMenu->addAction(QStringLiteral("Copier"));
  CopyRows->setShortcut(QKeySequence::Copy);
  CopyAllRows = WordListMenu->addAction(QStringLiteral("Copier tout"));
  connect(CopyRows, &QAction::triggered, this, [this] { copyRows(false); });
  connect(CopyAllRows, &QAction::triggered, this, [this] { copyRows(true); });
  for (QListView* list : {ListBox_mots, ListBox_dico}) {
    // Ctrl+C copies every row selected, not just the current one as a
    // list view would.
    auto* copy = new QAction(list);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] { copyRows(false); });
    list->addAction(copy);
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
      CopyRows->setEnabled(list->selectionModel()->hasSelection());
      WordListMenu->popup(list->viewport()->mapToGlobal(at));
    });
  }
}

void TForm1::setWordOrder(WordOrder order) {
  wordOrder_ = order;
  SortFirst->setChecked(order == WordOrder::first);
  SortCount->setChecked(order == WordOrder::count);
  SortWord->setChecked(order == WordOrder::word);
  Remember_word_order(order);
  askAllRows();
}

QListView* TForm1::shownList() const { return WordTabs->currentIndex() == 1 ? ListBox_dico : ListBox_mots; }

ByteRowModel& TForm1::shownRows() const { return WordTabs->currentIndex() == 1 ? *dicoRows_ : *wordRows_; }

bool TForm1::rowsSettled() const { return wordRowsSettled_ && dicoRowsSettled_; }

void TForm1::askAllRows() {
  askRows(*wordRows_, *wordOrderWorker_, wordRowsSettled_);
  askRows(*dicoRows_, *dicoOrderWorker_, dicoRowsSettled_);
  showDistinctCount();
}

// The rows in the first order with no filter are the tally itself, at
// once; any other rows come from the worker.
void TForm1::askRows(ByteRowModel& rows, RowOrderWorker& worker, bool& settled) {
  const std::string filter =
      rowsMode_ != TextMode::windows_1252 ? Edit_filter->text().toUtf8().toStdString() : localBytes(Edit_filter->text());
  worker.drop();
  if (!rows.holdsTally()) {
    settled = true;
    return;
  }
  if (wordOrder_ == WordOrder::first && filter.empty()) {
    rows.setShownRows(std::nullopt);
    settled = true;
    return;
  }
  settled = false;
  worker.ask(rows.sharedWords(), rows.sharedDictionary(), RowQuery{wordOrder_, filter, rowsMode_});
  rowsTimer_->start();
}

// Shows what the workers have worked out since the last look.
void TForm1::takeRows() {
  const std::tuple<ByteRowModel*, RowOrderWorker*, bool*> lists[] = {
      {wordRows_, wordOrderWorker_.get(), &wordRowsSettled_}, {dicoRows_, dicoOrderWorker_.get(), &dicoRowsSettled_}};
  for (const auto& [rows, worker, settled] : lists) {
    RowOrderWorker::Rows shown;
    if (*settled || !worker->take(shown)) continue;
    rows->setShownRows(std::move(shown));
    *settled = true;
  }
  showDistinctCount();
  if (rowsSettled()) rowsTimer_->stop();
}

// "12.345 mots distincts", or "37 / 12.345" while a filter is set.
void TForm1::showDistinctCount() {
  const ByteRowModel& rows = shownRows();
  if (!rows.holdsTally()) {
    Label_distinct->clear();
    return;
  }
  const QString total = QString::fromStdString(Format_thousands(static_cast<int64_t>(rows.entryCount())));
  if (Edit_filter->text().isEmpty()) {
    Label_distinct->setText(total + QStringLiteral(" mots distincts"));
  } else {
    const QString shown = QString::fromStdString(Format_thousands(static_cast<int64_t>(rows.size())));
    Label_distinct->setText(shown + QStringLiteral(" / ") + total);
  }
}

QString TForm1::rowsText(bool all) const {
  const QListView* list = shownList();
  const ByteRowModel& rows = shownRows();
  std::vector<size_t> picked;
  if (all) {
    picked.resize(static_cast<size_t>(rows.rowCount()));
    for (size_t i = 0; i < picked.size(); ++i) picked[i] = i;
  } else {
    for (const QItemSelectionRange& range : list->selectionModel()->selection()) {
      for (int row = range.top(); row <= range.bottom(); ++row) picked.push_back(static_cast<size_t>(row));
    }
    std::sort(picked.begin(), picked.end());
  }
  QString text;
  for (const size_t row : picked) {
    text += rows.rowText(row);
    text += QLatin1Char('\n');
  }
  return text;
}

void TForm1::copyRows(bool all) {
  const QString text = rowsText(all);
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

// The dictionary's rows are shown once nothing reads the dictionary any
// more: the report's writer is done with it.
void TForm1::showDictionaryRows() {
  RunFeed& feed = *run_->feed;
  if (!feed.settings().words || !feed.run().dico_loaded()) return;
  dicoRows_->setDecode(feed.settings().mode != TextMode::windows_1252 ? &utf8Text : &windows1252Text);
  dicoRows_->setDictionary(std::make_shared<const DictionaryList>(feed.run().take_list_dico()));
  dicoRows_->publish();
}

}  // namespace kestrino
