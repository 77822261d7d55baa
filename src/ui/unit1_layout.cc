// The main window's controls: where each one sits, what it says, what a
// screen reader calls it, the Tab order, and which handler each event runs.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QActionGroup>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <exception>

#include "output/row_format.h"
#include "engine/count/run_counters.h"
#include "settings/mask_history.h"
#include "settings/text_mode_setting.h"
#include "ui/byte_row_model.h"
#include "ui/byte_text.h"
#include "ui/dialogs.h"
#include "ui/directory_outline.h"
#include "ui/row_list_view.h"
#include "ui/run_display.h"
#include "ui/unit1.h"
#include "ui/unit_help.h"
#include "ui/window_look.h"

namespace kestrino {
namespace {

const QString kAppName = QStringLiteral("Kestrino");

constexpr int kNoCounter = -1;

// Where in kRunCounterFields the counter that keeps `member` is; kNoCounter
// when none does. An index rather than a pointer, so that the check below
// stays a constant expression in the sanitizer builds too.
constexpr int counterField(int64_t RunCounters::*member) {
  for (size_t i = 0; i < std::size(kRunCounterFields); ++i) {
    if (kRunCounterFields[i].member == member) return static_cast<int>(i);
  }
  return kNoCounter;
}

// The group "Résultats": each field with its label and the counter it shows,
// in the order of the design. A counter's label is the one every output
// gives it; the time, which is no counter, has its own.
struct ResultFieldDesign {
  QLabel* TForm1::*label;
  QRect labelRect;
  QLineEdit* TForm1::*field;
  QRect fieldRect;
  int counter;  ///< in kRunCounterFields; kNoCounter: the time
};

constexpr char kTimeCaption[] = "Temps:";

constexpr ResultFieldDesign kResultFields[] = {
    {&TForm1::Label5, {8, 23, 119, 13}, &TForm1::Edit_file_count, {140, 17, 68, 21},
     counterField(&RunCounters::file_count)},
    {&TForm1::Label3, {8, 52, 70, 13}, &TForm1::Edit_num_LF, {91, 47, 121, 21}, counterField(&RunCounters::num_LF)},
    {&TForm1::Label2, {8, 77, 73, 13}, &TForm1::Edit_num_CR, {91, 74, 121, 21}, counterField(&RunCounters::num_CR)},
    {&TForm1::Label6, {8, 120, 80, 13}, &TForm1::Edit_nb_mot, {99, 115, 110, 21}, counterField(&RunCounters::nb_mot)},
    {&TForm1::Label9, {230, 22, 131, 13}, &TForm1::Edit_num_car, {392, 18, 65, 21},
     counterField(&RunCounters::num_car)},
    {&TForm1::Label8, {230, 54, 157, 13}, &TForm1::Edit_car_significatif, {392, 50, 65, 21},
     counterField(&RunCounters::car_significatif)},
    {&TForm1::Label12, {230, 120, 35, 13}, &TForm1::Edit_tick, {272, 112, 65, 21}, kNoCounter},
};

// Every counter the outputs give is shown, in one field.
constexpr bool showsEveryCounterOnce() {
  for (int counter = 0; counter < static_cast<int>(std::size(kRunCounterFields)); ++counter) {
    int fields = 0;
    for (const ResultFieldDesign& design : kResultFields) fields += design.counter == counter ? 1 : 0;
    if (fields != 1) return false;
  }
  return true;
}
static_assert(showsEveryCounterOnce());

// Labels size themselves to their text, so a font wider than the designed
// one never cuts a caption.
QLabel* makeLabel(QWidget* parent, const QString& text, QRect geometry, const QFont& font = QFont()) {
  auto* label = new QLabel(text, parent);
  if (font != QFont()) label->setFont(font);
  geometry.setWidth(std::max(geometry.width(), label->sizeHint().width()));
  label->setGeometry(geometry);
  return label;
}

QLabel* makeHeadline(QWidget* parent, const QString& text, QRect geometry) {
  return makeLabel(parent, text, geometry, headlineFont());
}

QLineEdit* makeEdit(QWidget* parent, const QString& text, QRect geometry) {
  auto* edit = new QLineEdit(text, parent);
  edit->setGeometry(geometry);
  return edit;
}

QPushButton* makeButton(QWidget* parent, const QString& text, QRect geometry) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(geometry);
  // Enter as well as Space presses the button that has the focus.
  button->setAutoDefault(true);
  return button;
}

// A picture alone says nothing to a screen reader: the name and the
// tooltip say what the button does.
QToolButton* makePictureButton(QWidget* parent, const QString& resource, QSize picture, QRect geometry,
                               const QString& name, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setGeometry(geometry);
  button->setIcon(svgIcon(resource, picture));
  button->setIconSize(picture);
  button->setFocusPolicy(Qt::NoFocus);
  button->setAccessibleName(name);
  button->setToolTip(tip);
  return button;
}

QListView* makeRowList(QWidget* parent, ByteRowModel& rows, QRect geometry) {
  auto* list = new QListView(parent);
  list->setGeometry(geometry);
  setUpRowList(*list, rows);
  return list;
}

// A label names the control it sits beside, for screen readers too.
void labelControl(QLabel* label, QWidget* control) {
  label->setBuddy(control);
  // Item views take their spoken name from their own property only.
  if (qobject_cast<QAbstractItemView*>(control)) control->setAccessibleName(label->text());
}

}  // namespace

TForm1::TForm1(const Services& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      fileRows_(new ByteRowModel(&nameText, this)),
      wordRows_(new ByteRowModel(&windows1252Text, this)) {
  wordRows_->setCountPartKept(true);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(QStringLiteral("Kestrino "));
  setWindowIcon(QIcon(svgPixmap(QStringLiteral(":/kestrino/kestrino.svg"), QSize(32, 32))));
  applyWindowLook(*this);
  setFixedSize(679, 509);
  move(370, 191);

  buildTopArea();
  buildResults();
  buildLowerArea();
  nameControls();
  setDesignedTabOrder();
  bindEvents();
  Button_open_word->setFocus();
  guarded([this] { FormCreate(); });
}

void TForm1::buildTopArea() {
  Label4 = makeHeadline(this, QStringLiteral("Find path:"), {13, 6, 94, 22});
  Edit_path = makeEdit(this, QStringLiteral("c:\\a"), {126, 9, 275, 21});
  SpeedButton1 = makePictureButton(this, QStringLiteral(":/kestrino/drive.svg"), {40, 38}, {416, 8, 41, 41},
                                   QStringLiteral("Drives"),
                                   QStringLiteral("Lists the drives; the one chosen is shown in the folder tree"));
  Label1 = makeHeadline(this, QStringLiteral("File mask:"), {13, 39, 95, 22});
  ComboBox1 = new QComboBox(this);
  ComboBox1->setGeometry(128, 40, 233, 21);
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setEditText(QStringLiteral("*.pas"));
  SpeedButton2 = makePictureButton(this, QStringLiteral(":/kestrino/help.svg"), {23, 22}, {369, 38, 28, 28},
                                   QStringLiteral("Help"),
                                   QStringLiteral("Shows what Kestrino does and how to use it"));
  Button_run = makeButton(this, QStringLiteral("Run"), {408, 57, 73, 40});
  Label10 = makeHeadline(this, QStringLiteral("File words:"), {13, 72, 103, 22});
  Edit_word = makeEdit(this, QString(), {126, 71, 169, 21});
  Button_open_word = makeButton(this, QStringLiteral("Open words..."), {301, 72, 87, 25});
}

void TForm1::buildResults() {
  GroupBox1 = new QGroupBox(QStringLiteral("Résultats"), this);
  GroupBox1->setGeometry(16, 103, 473, 146);
  for (const ResultFieldDesign& design : kResultFields) {
    const char* caption = design.counter != kNoCounter ? kRunCounterFields[design.counter].label : kTimeCaption;
    this->*design.label = makeLabel(GroupBox1, QString::fromUtf8(caption), design.labelRect);
    QLineEdit* field = makeEdit(GroupBox1, QString(), design.fieldRect);
    // Read-only: the figures can be selected and copied, not typed over.
    field->setReadOnly(true);
    this->*design.field = field;
  }
}

void TForm1::buildLowerArea() {
  Label7 = makeLabel(this, QStringLiteral("Liste des fichiers ouverts:"), {8, 263, 119, 13});
  ListBox_file_scan = makeRowList(this, *fileRows_, {8, 285, 273, 200});
  CheckBox1 = new QCheckBox(QStringLiteral("Liste des mots:"), this);
  CheckBox1->setGeometry(280, 264, std::max(89, CheckBox1->sizeHint().width()), 14);
  Button_sauver = makeButton(this, QStringLiteral("Sauvegarder..."), {380, 257, 87, 25});
  ListBox_mots = makeRowList(this, *wordRows_, {290, 287, 199, 176});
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
  buildEncodingButton();
  // The first panel spans the bar up to the text mode. Placed by hand at a
  // fixed size: a new name per entry then costs no layout pass of the bar.
  StatusPanel = new QLabel(QStringLiteral("-"), StatusBar1);
  StatusPanel->setGeometry(4, 0, EncodingButton->x() - 4, 19);
  StatusPanel->setFixedSize(StatusPanel->size());
  PopupMenu1 = new QMenu(this);
}

// As text editors show theirs: a flat button at the right end of the status
// bar, naming the mode, whose menu offers both.
void TForm1::buildEncodingButton() {
  EncodingButton = new QToolButton(StatusBar1);
  EncodingButton->setAutoRaise(true);
  EncodingButton->setPopupMode(QToolButton::InstantPopup);
  EncodingButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The bar is too low for the menu arrow under the name; the name alone
  // reads as the button, as in text editors.
  EncodingButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  auto* menu = new QMenu(EncodingButton);
  auto* group = new QActionGroup(menu);
  EncodingWindows1252 = menu->addAction(QString::fromLatin1(text_mode_name(TextMode::windows_1252)));
  EncodingUtf8 = menu->addAction(QString::fromLatin1(text_mode_name(TextMode::utf_8)));
  for (QAction* action : {EncodingWindows1252, EncodingUtf8}) {
    action->setCheckable(true);
    group->addAction(action);
  }
  EncodingButton->setMenu(menu);
  EncodingButton->setAccessibleName(QStringLiteral("Text encoding"));
  // Wide enough for either name, so the first panel never moves.
  int width = 0;
  for (const QAction* action : {EncodingWindows1252, EncodingUtf8}) {
    EncodingButton->setText(action->text());
    width = std::max(width, EncodingButton->sizeHint().width());
  }
  EncodingButton->setGeometry(679 - width, 0, width, 19);
  showTextMode();
}

void TForm1::showTextMode() {
  const QString name = QString::fromLatin1(text_mode_name(textMode_));
  EncodingButton->setText(name);
  EncodingButton->setAccessibleDescription(name);
  EncodingWindows1252->setChecked(textMode_ == TextMode::windows_1252);
  EncodingUtf8->setChecked(textMode_ == TextMode::utf_8);
}

void TForm1::setTextMode(TextMode mode) {
  textMode_ = mode;
  showTextMode();
  Remember_text_mode(mode);
}

// What a screen reader says for each control that shows no text of its own.
void TForm1::nameControls() {
  for (const ResultFieldDesign& design : kResultFields) labelControl(this->*design.label, this->*design.field);
  labelControl(Label4, Edit_path);
  labelControl(Label1, ComboBox1);
  // Qt names an editable combo box by the text in it; its edit part carries the label.
  ComboBox1->lineEdit()->setAccessibleName(Label1->text());
  labelControl(Label10, Edit_word);
  labelControl(Label7, ListBox_file_scan);
  // Its caption is the check box's text, which names the box, not the list.
  ListBox_mots->setAccessibleName(CheckBox1->text());
}

void TForm1::setDesignedTabOrder() {
  QWidget* const order[] = {Button_run,       Edit_num_CR,       Edit_num_LF,       Edit_file_count,
                            Edit_num_car,     Edit_nb_mot,       Edit_tick,         Edit_car_significatif,
                            Edit_path,        ListBox_file_scan, ListBox_mots,      Button_sauver,
                            Edit_word,        Button_open_word,  DirectoryOutline1, CheckBox1,
                            ComboBox1,        EncodingButton};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TForm1::bindEvents() {
  const auto bind = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
    connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  };
  bind(Button_run, &QPushButton::clicked, &TForm1::Button_runClick);
  bind(Button_sauver, &QPushButton::clicked, &TForm1::Button_sauverClick);
  bind(Button_open_word, &QPushButton::clicked, &TForm1::Button_open_wordClick);
  // A selection the user makes; emptying the list drops it and asks nothing.
  bind(ListBox_file_scan->selectionModel(), &QItemSelectionModel::selectionChanged,
       &TForm1::ListBox_file_scanClick);
  bind(DirectoryOutline1, &DirectoryOutline::folderChanged, &TForm1::DirectoryOutline1Change);
  connect(DirectoryOutline1, &DirectoryOutline::enterFailed, this, &TForm1::showError);
  bind(SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
  bind(SpeedButton2, &QToolButton::clicked, &TForm1::SpeedButton2Click);
  runTimer_ = new QTimer(this);
  bind(runTimer_, &QTimer::timeout, &TForm1::runStep);
  bind(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, &TForm1::stopRun);
  connect(EncodingWindows1252, &QAction::triggered, this,
          [this] { guarded([this] { setTextMode(TextMode::windows_1252); }); });
  connect(EncodingUtf8, &QAction::triggered, this, [this] { guarded([this] { setTextMode(TextMode::utf_8); }); });
}

std::unique_ptr<RunDisplay> TForm1::makeRunDisplay() {
  RunDisplay::Widgets widgets{this, {}, Edit_tick, StatusPanel, ProgressBar,
                              {ListBox_file_scan, fileRows_}, {ListBox_mots, wordRows_}};
  for (const ResultFieldDesign& design : kResultFields) {
    if (design.counter != kNoCounter) {
      widgets.counterFields.push_back({this->*design.field, kRunCounterFields[design.counter].member});
    }
  }
  return std::make_unique<RunDisplay>(widgets);
}

std::vector<QLineEdit*> TForm1::resultFields() const {
  std::vector<QLineEdit*> fields;
  for (const ResultFieldDesign& design : kResultFields) fields.push_back(this->*design.field);
  return fields;
}

std::vector<std::string> TForm1::word_row_bytes() const { return wordRows_->allRowBytes(); }
std::vector<std::string> TForm1::file_row_bytes() const { return fileRows_->allRowBytes(); }

void TForm1::guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    showError(localText(error.what()));
  }
}

void TForm1::showError(const QString& text) {
  const RunHold hold(*this);
  services_.dialogs->messageBox(this, text, kAppName, Dialogs::Buttons::ok, Dialogs::Icon::error);
}

// A run in progress stops; it ends unseen, with no word list and no report.
void TForm1::closeEvent(QCloseEvent* event) {
  if (running_) abandonRun();
  QWidget::closeEvent(event);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }

void TForm1::FormCreate() {
  Button_sauver->setEnabled(false);
  DirectoryOutline1->collapseAll();
  PopupMenu1->clear();
  textMode_ = Load_text_mode();
  showTextMode();
  // The remembered masks join the list; the text stays the designed one.
  const QString text = ComboBox1->currentText();
  for (const std::string& mask : Load_mask_history()) ComboBox1->addItem(localText(mask));
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(text);
}

}  // namespace kestrino
