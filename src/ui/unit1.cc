#include "ui/unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStringDecoder>
#include <QToolButton>
#include <stdexcept>

#include "engine/scan_run.h"
#include "output/dictionary_report.h"
#include "platform/app_folders.h"
#include "platform/file_opener.h"
#include "settings/mask_history.h"
#include "ui/dialogs.h"
#include "ui/directory_outline.h"
#include "ui/row_list.h"
#include "ui/unit_help.h"
#include "ui/window_look.h"

namespace kestrino {
namespace {

const QString kAppName = QStringLiteral("Kestrino");

// Repaints during a run are held to about 60 a second; the texts themselves
// change with every entry and are all painted once more at the end.
constexpr auto kRepaintInterval = std::chrono::milliseconds(16);

// Labels size themselves to their text, so a font wider than the designed
// one never cuts a caption.
QLabel* make_label(QWidget* parent, const QString& text, QRect geometry,
                   const QFont& font = QFont()) {
  auto* label = new QLabel(text, parent);
  if (font != QFont()) label->setFont(font);
  geometry.setWidth(std::max(geometry.width(), label->sizeHint().width()));
  label->setGeometry(geometry);
  return label;
}

QLabel* make_headline(QWidget* parent, const QString& text, QRect geometry) {
  return make_label(parent, text, geometry, headline_font());
}

QLineEdit* make_edit(QWidget* parent, const QString& text, QRect geometry) {
  auto* edit = new QLineEdit(text, parent);
  edit->setGeometry(geometry);
  return edit;
}

QLineEdit* make_result_field(QWidget* parent, QRect geometry) {
  QLineEdit* field = make_edit(parent, QString(), geometry);
  field->setReadOnly(true);
  return field;
}

QPushButton* make_button(QWidget* parent, const QString& text, QRect geometry) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(geometry);
  // Enter as well as Space presses the button that has the focus.
  button->setAutoDefault(true);
  return button;
}

QToolButton* make_picture_button(QWidget* parent, const QString& resource, QSize picture,
                                 QRect geometry) {
  auto* button = new QToolButton(parent);
  button->setGeometry(geometry);
  button->setIcon(svg_icon(resource, picture));
  button->setIconSize(picture);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QListWidget* make_list(QWidget* parent, QRect geometry) {
  auto* list = new RowList(parent);
  list->setGeometry(geometry);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // Rows are one line each: spares a layout pass per row on long runs.
  list->setUniformItemSizes(true);
  return list;
}

// Setting a line edit's text lays it out again; many figures stay the same
// from one small entry to the next.
void set_text(QLineEdit* field, const std::string& text) {
  const QString value = QString::fromLatin1(text);
  if (field->text() != value) field->setText(value);
}

RowList* rows_of(QListWidget* list) { return static_cast<RowList*>(list); }

QString text_of(const std::string& bytes) { return QString::fromLocal8Bit(bytes); }
std::string bytes_of(const QString& text) { return text.toLocal8Bit().toStdString(); }
QString name_of(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }
std::string path_bytes_of(const QString& text) { return QFile::encodeName(text).toStdString(); }

}  // namespace

// Steps that end every run, also one cut short by an exception: lists freed,
// progress bar hidden, buttons back, status panel emptied, cursor restored.
class TForm1::RunScope {
 public:
  explicit RunScope(TForm1& form) : form_(form) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    form_.running_ = true;
    qApp->installEventFilter(&form_);
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  ~RunScope() {
    qApp->removeEventFilter(&form_);
    form_.end_run();
    QApplication::restoreOverrideCursor();
  }

 private:
  TForm1& form_;
};

TForm1::TForm1(const Services& services, QWidget* parent) : QWidget(parent), services_(services) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(QStringLiteral("Kestrino "));
  setWindowIcon(QIcon(svg_pixmap(QStringLiteral(":/kestrino/kestrino.svg"), QSize(32, 32))));
  apply_window_look(*this);
  setFixedSize(679, 509);
  move(370, 191);

  build_top_area();
  build_results();
  build_lower_area();
  set_tab_order();
  bind_events();
  Button_open_word->setFocus();
  guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::build_top_area() {
  Label4 = make_headline(this, QStringLiteral("Find path:"), {13, 6, 94, 22});
  Edit_path = make_edit(this, QStringLiteral("c:\\a"), {126, 9, 275, 21});
  SpeedButton1 = make_picture_button(this, QStringLiteral(":/kestrino/drive.svg"), {40, 38},
                                     {416, 8, 41, 41});
  Label1 = make_headline(this, QStringLiteral("File mask:"), {13, 39, 95, 22});
  ComboBox1 = new QComboBox(this);
  ComboBox1->setGeometry(128, 40, 233, 21);
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setEditText(QStringLiteral("*.pas"));
  SpeedButton2 = make_picture_button(this, QStringLiteral(":/kestrino/help.svg"), {23, 22},
                                     {369, 38, 28, 28});
  Button_run = make_button(this, QStringLiteral("Run"), {408, 57, 73, 40});
  Label10 = make_headline(this, QStringLiteral("File words:"), {13, 72, 103, 22});
  Edit_word = make_edit(this, QString(), {126, 71, 169, 21});
  Button_open_word = make_button(this, QStringLiteral("Open words..."), {301, 72, 87, 25});
}

void TForm1::build_results() {
  GroupBox1 = new QGroupBox(QStringLiteral("Résultats"), this);
  GroupBox1->setGeometry(16, 103, 473, 146);
  QGroupBox* g = GroupBox1;
  Label5 = make_label(g, QStringLiteral("Nombre de fichier ouvert:"), {8, 23, 119, 13});
  Edit_file_count = make_result_field(g, {140, 17, 68, 21});
  Label3 = make_label(g, QStringLiteral("Nombre de LF:"), {8, 52, 70, 13});
  Edit_num_LF = make_result_field(g, {91, 47, 121, 21});
  Label2 = make_label(g, QStringLiteral("Nombre de CR:"), {8, 77, 73, 13});
  Edit_num_CR = make_result_field(g, {91, 74, 121, 21});
  Label6 = make_label(g, QStringLiteral("Nombre de mots:"), {8, 120, 80, 13});
  Edit_nb_mot = make_result_field(g, {99, 115, 110, 21});
  Label9 = make_label(g, QStringLiteral("Nombre de caractères total:"), {230, 22, 131, 13});
  Edit_num_car = make_result_field(g, {392, 18, 65, 21});
  Label8 = make_label(g, QStringLiteral("Nombre de caractères significatif:"), {230, 54, 157, 13});
  Edit_car_significatif = make_result_field(g, {392, 50, 65, 21});
  Label12 = make_label(g, QStringLiteral("Temps:"), {230, 120, 35, 13});
  Edit_tick = make_result_field(g, {272, 112, 65, 21});
}

void TForm1::build_lower_area() {
  Label7 = make_label(this, QStringLiteral("Liste des fichiers ouverts:"), {8, 263, 119, 13});
  ListBox_file_scan = make_list(this, {8, 285, 273, 200});
  CheckBox1 = new QCheckBox(QStringLiteral("Liste des mots:"), this);
  CheckBox1->setGeometry(280, 264, std::max(89, CheckBox1->sizeHint().width()), 14);
  Button_sauver = make_button(this, QStringLiteral("Sauvegarder..."), {380, 257, 87, 25});
  ListBox_mots = make_list(this, {290, 287, 199, 176});
  ProgressBar = new QProgressBar(this);
  ProgressBar->setGeometry(291, 468, 198, 21);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  DirectoryOutline1 = new DirectoryOutline(this);
  DirectoryOutline1->setGeometry(496, 8, 177, 481);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setGeometry(0, 490, 679, 19);
  StatusBar1->setSizeGripEnabled(false);
  // The one panel spans the bar. Placed by hand at a fixed size: a new name
  // per entry then costs no layout pass of the bar.
  StatusPanel = new QLabel(QStringLiteral("-"), StatusBar1);
  StatusPanel->setGeometry(4, 0, 679 - 4, 19);
  StatusPanel->setFixedSize(StatusPanel->size());
  PopupMenu1 = new QMenu(this);
}

void TForm1::set_tab_order() {
  QWidget* const order[] = {Button_run,       Edit_num_CR,       Edit_num_LF,   Edit_file_count,
                            Edit_num_car,     Edit_nb_mot,       Edit_tick,     Edit_car_significatif,
                            Edit_path,        ListBox_file_scan, ListBox_mots,  Button_sauver,
                            Edit_word,        Button_open_word,  DirectoryOutline1, CheckBox1,
                            ComboBox1};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TForm1::bind_events() {
  connect(Button_run, &QPushButton::clicked, this, [this] { guarded([this] { Button_runClick(); }); });
  connect(Button_sauver, &QPushButton::clicked, this,
          [this] { guarded([this] { Button_sauverClick(); }); });
  connect(Button_open_word, &QPushButton::clicked, this,
          [this] { guarded([this] { Button_open_wordClick(); }); });
  // A selection the user makes; clearing the list removes it and asks nothing.
  connect(ListBox_file_scan, &QListWidget::itemSelectionChanged, this,
          [this] { guarded([this] { ListBox_file_scanClick(); }); });
  connect(DirectoryOutline1, &DirectoryOutline::folderChanged, this,
          [this] { guarded([this] { DirectoryOutline1Change(); }); });
  // A folder the tree could not enter is reported like any escaping error.
  connect(DirectoryOutline1, &DirectoryOutline::enterFailed, this, [this](const QString& message) {
    guarded([&message] { throw std::runtime_error(message.toLocal8Bit().toStdString()); });
  });
  connect(SpeedButton1, &QToolButton::clicked, this,
          [this] { guarded([this] { SpeedButton1Click(); }); });
  connect(SpeedButton2, &QToolButton::clicked, this,
          [this] { guarded([this] { SpeedButton2Click(); }); });
}

void TForm1::guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    services_.dialogs->message_box(this, QString::fromLocal8Bit(error.what()), kAppName,
                                   Dialogs::Buttons::ok, Dialogs::Icon::error);
  }
  // A close asked for during a run waits for the run's end.
  if (close_requested_ && !running_) {
    close_requested_ = false;
    close();
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (running_) {
    close_requested_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }

void TForm1::FormCreate() {
  Button_sauver->setEnabled(false);
  DirectoryOutline1->collapseAll();
  PopupMenu1->clear();
  // The remembered masks join the list; the text stays the designed one.
  const QString text = ComboBox1->currentText();
  for (const std::string& mask : Load_mask_history()) ComboBox1->addItem(text_of(mask));
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(text);
}

void TForm1::Button_runClick() {
  RunScope scope(*this);
  Remember_mask(bytes_of(ComboBox1->currentText()));
  auto run = std::make_unique<ScanRun>();
  start_run(*run);
  if (!Edit_word->text().isEmpty()) load_dictionary(*run);
  scan_entries(*run);
  list_words(*run);
}

void TForm1::start_run(ScanRun& run) {
  Button_run->setEnabled(false);
  Button_open_word->setEnabled(false);
  ListBox_file_scan->clear();
  file_row_bytes_.clear();
  ProgressBar->setVisible(true);
  Button_sauver->setEnabled(false);
  QLineEdit* const fields[] = {Edit_num_car, Edit_car_significatif, Edit_num_LF, Edit_num_CR,
                               Edit_file_count, Edit_nb_mot, Edit_tick};
  for (QLineEdit* field : fields) field->clear();
  for (QLineEdit* field : fields) field->repaint();
  noted_counters_ = {};
  noted_elapsed_ms_ = -1;
  noted_entry_.clear();
  figures_stale_ = false;
  last_repaint_ = std::chrono::steady_clock::now();
  (void)run;
}

void TForm1::load_dictionary(ScanRun& run) {
  const QString name = Edit_word->text();
  // No events are processed while loading; only the time field is repainted.
  const auto after_line = [this, &run] {
    if (!repaint_due()) return;
    show_elapsed(run);
    Edit_tick->repaint();
  };
  const DictionaryStatus status = run.load_dictionary(path_bytes_of(name), after_line);
  show_elapsed(run);
  Edit_tick->repaint();
  if (status == DictionaryStatus::missing) {
    services_.dialogs->message_box(this, "le fichier '" + name + "' n'existe pas!", kAppName,
                                   Dialogs::Buttons::ok_cancel, Dialogs::Icon::none);
  }
}

void TForm1::scan_entries(ScanRun& run) {
  run.search(path_bytes_of(Edit_path->text()), path_bytes_of(ComboBox1->currentText()));
  rows_of(ListBox_file_scan)->hold_layout();
  set_display_frozen(true);
  for (const std::string& name : run.entries()) {
    QCoreApplication::processEvents();
    count_one_entry(run, name);
  }
  show_figures();
  rows_of(ListBox_file_scan)->release();
  repaint_run_display();
}

void TForm1::count_one_entry(ScanRun& run, const std::string& name) {
  file_row_bytes_.push_back(name);
  ListBox_file_scan->addItem(name_of(name));
  noted_entry_ = name;
  figures_stale_ = true;
  const auto block_progress = [this, &run](uint64_t) {
    if (!repaint_due()) return;
    noted_elapsed_ms_ = run.elapsed_ms();
    figures_stale_ = true;
    show_figures();
    repaint_run_display();
  };
  const EntryOutcome outcome = run.count_entry(name, CheckBox1->isChecked(), block_progress);
  if (!outcome.readable) {
    show_figures();
    // The window must paint normally behind the box while it waits.
    set_display_frozen(false);
    services_.dialogs->message_box(this, name_of(run.path_of(name)), kAppName, Dialogs::Buttons::ok,
                                   Dialogs::Icon::none);
    set_display_frozen(true);
  }
  note_figures(run);
}

void TForm1::list_words(ScanRun& run) {
  ListBox_mots->clear();
  word_row_bytes_.clear();
  if (!CheckBox1->isChecked()) return;
  word_row_bytes_ = word_list_rows(run.list_mots());
  const int rows = static_cast<int>(word_row_bytes_.size());
  // A range of 0..0 would turn the bar into a busy indicator on the next run.
  ProgressBar->setRange(0, std::max(rows, 1));
  ProgressBar->setValue(0);
  QStringDecoder windows_1252("windows-1252");
  rows_of(ListBox_mots)->hold_layout();
  for (int i = 0; i < rows; ++i) {
    ProgressBar->setValue(i);
    const QByteArray row = QByteArray::fromStdString(word_row_bytes_[i]);
    ListBox_mots->addItem(windows_1252.isValid() ? QString(windows_1252.decode(row))
                                                 : QString::fromLatin1(row));
    show_elapsed(run);
    if (repaint_due()) repaint_run_display();
    QCoreApplication::processEvents();
  }
  rows_of(ListBox_mots)->release();
  repaint_run_display();
  if (!run.dico_loaded()) return;
  std::string report;
  if (!report_path(report).ok()) return;  // without its own path the program has nowhere to put it
  Out_count_dico(report, bytes_of(Edit_path->text()), bytes_of(ComboBox1->currentText()),
                 bytes_of(Edit_word->text()), run.list_dico());
  // What the report's viewer does, or fails to do, is its own business.
  if (services_.file_opener != nullptr) static_cast<void>(services_.file_opener->open(report));
}

void TForm1::end_run() {
  show_figures();
  set_display_frozen(false);
  rows_of(ListBox_file_scan)->release();
  rows_of(ListBox_mots)->release();
  ProgressBar->setVisible(false);
  Button_sauver->setEnabled(ListBox_mots->count() > 0);
  Button_run->setEnabled(true);
  Button_open_word->setEnabled(true);
  StatusPanel->clear();
  running_ = false;
}

void TForm1::show_elapsed(const ScanRun& run) { set_text(Edit_tick, elapsed_text(run.elapsed_ms())); }

void TForm1::note_figures(const ScanRun& run) {
  noted_counters_ = run.counters();
  noted_elapsed_ms_ = run.elapsed_ms();
  figures_stale_ = true;
  if (!repaint_due()) return;
  show_figures();
  repaint_run_display();
}

void TForm1::show_figures() {
  if (!figures_stale_) return;
  figures_stale_ = false;
  const RunCounters& c = noted_counters_;
  if (c.file_count > 0) {
    set_text(Edit_num_car, Format_thousands(c.num_car));
    set_text(Edit_car_significatif, Format_thousands(c.car_significatif));
    set_text(Edit_num_CR, Format_thousands(c.num_CR));
    set_text(Edit_num_LF, Format_thousands(c.num_LF));
    set_text(Edit_file_count, Format_thousands(c.file_count));
    set_text(Edit_nb_mot, Format_thousands(c.nb_mot));
  }
  if (noted_elapsed_ms_ >= 0) set_text(Edit_tick, elapsed_text(noted_elapsed_ms_));
  StatusPanel->setText(name_of(noted_entry_));
}

// While a run holds figures back, anything that is about to handle an event
// (a timer, the user, a box) sees them up to date. Painting and the lists'
// own layout timers handle nothing of the user's: they do not count.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (figures_stale_ && !is_display_housekeeping(watched, event)) show_figures();
  return QWidget::eventFilter(watched, event);
}

bool TForm1::is_display_housekeeping(QObject* watched, QEvent* event) const {
  switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
      return true;
    case QEvent::Timer:
      return watched == ListBox_file_scan || watched == ListBox_mots;
    default:
      return false;
  }
}

bool TForm1::repaint_due() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_repaint_ < kRepaintInterval) return false;
  last_repaint_ = now;
  return true;
}

// Paints what a run changes, now: between these moments the run's widgets
// are frozen, as their texts change far more often than a screen can show.
void TForm1::repaint_run_display() {
  const bool was_frozen = display_frozen_;
  set_display_frozen(false);
  rows_of(ListBox_file_scan)->lay_out_now();
  rows_of(ListBox_mots)->lay_out_now();
  // Only the fields change during a run; their labels need no repaint.
  for (QLineEdit* field : {Edit_num_car, Edit_car_significatif, Edit_num_CR, Edit_num_LF,
                           Edit_file_count, Edit_nb_mot, Edit_tick}) {
    field->repaint();
  }
  StatusPanel->repaint();
  ProgressBar->repaint();
  set_display_frozen(was_frozen);
}

void TForm1::set_display_frozen(bool frozen) {
  if (frozen == display_frozen_) return;
  display_frozen_ = frozen;
  for (QWidget* widget : {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(ListBox_file_scan),
                          static_cast<QWidget*>(ListBox_mots), static_cast<QWidget*>(StatusBar1),
                          static_cast<QWidget*>(ProgressBar)}) {
    widget->setUpdatesEnabled(!frozen);
  }
}

void TForm1::Button_open_wordClick() {
  // Without the executable's own path there is no "words" folder to start in.
  std::string folder;
  if (!words_folder(folder).ok()) return;
  const std::optional<QString> chosen = services_.dialogs->open_file(this, name_of(folder));
  if (chosen) Edit_word->setText(*chosen);
}

void TForm1::ListBox_file_scanClick() {
  const QList<QListWidgetItem*> selected = ListBox_file_scan->selectedItems();
  if (selected.isEmpty()) return;
  const int row = ListBox_file_scan->row(selected.first());
  if (row < 0 || row >= static_cast<int>(file_row_bytes_.size())) return;
  const std::string path = path_bytes_of(Edit_path->text()) + "/" + file_row_bytes_[row];
  const Dialogs::Answer answer =
      services_.dialogs->message_box(this, "Ouvrir le fichier :'" + name_of(path) + "'",
                                     QStringLiteral("Ouvrir ?"), Dialogs::Buttons::ok_cancel,
                                     Dialogs::Icon::none);
  if (answer == Dialogs::Answer::ok && services_.file_opener != nullptr) {
    static_cast<void>(services_.file_opener->open(path));  // the viewer reports its own failures
  }
}

void TForm1::SpeedButton2Click() {
  if (help_window_ != nullptr) help_window_->exec();
}

}  // namespace kestrino
