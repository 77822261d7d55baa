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
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <exception>

#include "output/row_format.h"
#include "engine/count/run_counters.h"
#include "settings/mask_history.h"
#include "settings/text_mode_setting.h"
#include "settings/window_settings.h"
#include "ui/byte_row_model.h"
#include "ui/byte_text.h"
#include "ui/dialogs.h"
#include "ui/directory_outline.h"
#include "ui/row_list_view.h"
#include "ui/row_order_worker.h"
#include "ui/run_display.h"
#include "ui/unit1.h"
#include "ui/unit1_places.h"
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
      wordRows_(new ByteRowModel(&windows1252Text, this)),
      dicoRows_(new ByteRowModel(&windows1252Text, this)) {
  wordRows_->setCountPartKept(true);
  dicoRows_->setCountPartKept(true);
  setWindowFlags(Qt::Window);
  setWindowTitle(QStringLiteral("Kestrino "));
  setWindowIcon(QIcon(svgPixmap(QStringLiteral(":/kestrino/kestrino.svg"), QSize(32, 32))));
  applyWindowLook(*this);
  buildContent();
  placeStartGeometry();

  buildTopArea();
  buildResults();
  buildLowerArea();
  nameControls();
  setDesignedTabOrder();
  bindEvents();
  Button_open_word->setFocus();
  acceptDroppedPaths();
  guarded([this] { FormCreate(); });
  content_->installEventFilter(this);
}

// Every control stands on one surface at its design place; below the
// smallest size at which they fit beside each other, that surface scrolls.
void TForm1::buildContent() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  // Tab moves through the controls; the area follows the focus by itself.
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setBackgroundRole(QPalette::Window);
  content_ = new QWidget(scrollArea_);
  content_->setMinimumSize(places::kContentMinimum);
  content_->resize(places::kDesignSize);
  scrollArea_->setWidget(content_);
  layout->addWidget(scrollArea_);
  rememberSizeTimer_ = new QTimer(this);
  rememberSizeTimer_->setSingleShot(true);
  rememberSizeTimer_->setInterval(500);
  connect(rememberSizeTimer_, &QTimer::timeout, this, [this] { rememberSize(); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == Edit_path || watched == Edit_word) && dropOnEdit(watched, event)) return true;
  if (watched == content_ && event->type() == QEvent::Resize) {
    placeForSize(content_->size());
    if (shownOnce_) rememberSizeTimer_->start();
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  // The frame is known only once a window manager has put it around the
  // window, some time after the window is shown.
  for (const int ms : {0, 250}) QTimer::singleShot(ms, this, [this] { fitFrameOnScreen(); });
}

void TForm1::buildTopArea() {
  Label4 = makeHeadline(content_, QStringLiteral("Find path:"), {13, 6, 94, 22});
  Edit_path = makeEdit(content_, QStringLiteral("c:\\a"), {126, 9, 275, 21});
  SpeedButton1 = makePictureButton(content_, QStringLiteral(":/kestrino/drive.svg"), {40, 38}, {416, 8, 41, 41},
                                   QStringLiteral("Drives"),
                                   QStringLiteral("Lists the drives; the one chosen is shown in the folder tree"));
  Label1 = makeHeadline(content_, QStringLiteral("File mask:"), {13, 39, 95, 22});
  ComboBox1 = new QComboBox(content_);
  ComboBox1->setGeometry(128, 40, 233, 21);
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setEditText(QStringLiteral("*.pas"));
  SpeedButton2 = makePictureButton(content_, QStringLiteral(":/kestrino/help.svg"), {23, 22}, {369, 38, 28, 28},
                                   QStringLiteral("Help"),
                                   QStringLiteral("Shows what Kestrino does and how to use it"));
  Button_run = makeButton(content_, QStringLiteral("Run"), {408, 57, 73, 40});
  Label10 = makeHeadline(content_, QStringLiteral("File words:"), {13, 72, 103, 22});
  Edit_word = makeEdit(content_, QString(), {126, 71, 169, 21});
  Button_open_word = makeButton(content_, QStringLiteral("Open words..."), {301, 72, 87, 25});
}

void TForm1::buildResults() {
  GroupBox1 = new QGroupBox(QStringLiteral("Résultats"), content_);
  GroupBox1->setGeometry(16, 103, 473, 146);
  for (const ResultFieldDesign& design : kResultFields) {
    const char* caption = design.counter != kNoCounter ? kRunCounterFields[design.counter].label : kTimeCaption;
    this->*design.label = makeLabel(GroupBox1, QString::fromUtf8(caption), design.labelRect);
    QLineEdit* field = makeEdit(GroupBox1, QString(), design.fieldRect);
    // Read-only: the figures can be selected and copied, not typed over.
    field->setReadOnly(true);
    this->*design.field = field;
    connect(field, &QLineEdit::textChanged, this, [this, field] { fitResultField(field); });
  }
}

void TForm1::buildLowerArea() {
  Label7 = makeLabel(content_, QStringLiteral("Liste des fichiers ouverts:"), {8, 263, 119, 13});
  ListBox_file_scan = makeRowList(content_, *fileRows_, places::kFileList);
  CheckBox1 = new QCheckBox(QStringLiteral("Liste des mots:"), content_);
  CheckBox1->setGeometry(places::kCheckBox.x(), places::kCheckBox.y(),
                         std::max(places::kCheckBox.width(), CheckBox1->sizeHint().width()), places::kCheckBox.height());
  CheckBox_subfolders = new QCheckBox(QStringLiteral("Sous-dossiers"), content_);
  CheckBox_subfolders->setGeometry(places::kSubFolders.x(), places::kSubFolders.y(),
                                   std::max(places::kSubFolders.width(), CheckBox_subfolders->sizeHint().width()),
                                   places::kSubFolders.height());
  Button_sauver = makeButton(content_, QStringLiteral("Sauvegarder..."), places::kSave);
  buildWordLists();
  ProgressBar = new QProgressBar(content_);
  ProgressBar->setGeometry(places::kProgress);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  DirectoryOutline1 = new DirectoryOutline(content_);
  DirectoryOutline1->setGeometry(places::kTree);
  StatusBar1 = new QStatusBar(content_);
  StatusBar1->setGeometry(places::kStatusBar);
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
// bar, naming the mode, whose menu offers the three.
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
  EncodingAuto = menu->addAction(QString::fromLatin1(text_mode_name(TextMode::automatic)));
  for (QAction* action : {EncodingWindows1252, EncodingUtf8, EncodingAuto}) {
    action->setCheckable(true);
    group->addAction(action);
  }
  EncodingButton->setMenu(menu);
  EncodingButton->setAccessibleName(QStringLiteral("Text encoding"));
  // Wide enough for every text it shows, so the first panel never moves.
  int width = 0;
  for (const QString& text : {EncodingWindows1252->text(), EncodingUtf8->text(), autoText(QStringLiteral("UTF-8")),
                              autoText(QStringLiteral("Windows-1252")), autoText(QStringLiteral("mixte"))}) {
    EncodingButton->setText(text);
    width = std::max(width, EncodingButton->sizeHint().width());
  }
  EncodingButton->setGeometry(679 - width, 0, width, 19);
  showTextMode();
}

// "Auto", or after a run what it found: "Auto: UTF-8".
QString TForm1::autoText(const QString& found) {
  const QString name = QString::fromLatin1(text_mode_name(TextMode::automatic));
  return found.isEmpty() ? name : name + QStringLiteral(": ") + found;
}

void TForm1::showTextMode() {
  const QString name =
      textMode_ == TextMode::automatic ? autoText(autoFound_) : QString::fromLatin1(text_mode_name(textMode_));
  EncodingButton->setText(name);
  EncodingButton->setAccessibleDescription(name);
  EncodingWindows1252->setChecked(textMode_ == TextMode::windows_1252);
  EncodingUtf8->setChecked(textMode_ == TextMode::utf_8);
  EncodingAuto->setChecked(textMode_ == TextMode::automatic);
}

void TForm1::setTextMode(TextMode mode) {
  textMode_ = mode;
  autoFound_.clear();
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
  CheckBox_subfolders->setAccessibleName(CheckBox_subfolders->text());
}

void TForm1::setDesignedTabOrder() {
  QWidget* const order[] = {Button_run,       Edit_num_CR,       Edit_num_LF,       Edit_file_count,
                            Edit_num_car,     Edit_nb_mot,       Edit_tick,         Edit_car_significatif,
                            Edit_path,        CheckBox_subfolders, ListBox_file_scan, WordTabs->tabBar(), ListBox_mots,
                            ListBox_dico,     Edit_filter,       Button_sauver,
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
  connect(EncodingAuto, &QAction::triggered, this, [this] { guarded([this] { setTextMode(TextMode::automatic); }); });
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

namespace {

// The room a field of the group may take: from its own label to the next
// label on its row, or to the group's edge.
constexpr int kFieldGap = 4;

std::pair<int, int> fieldRoom(const QGroupBox& group, const QLabel& ownLabel, QRect design) {
  int left = ownLabel.geometry().right() + 1 + kFieldGap;
  int right = group.contentsRect().right() - kFieldGap;
  for (const QLabel* label : group.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    const QRect place = label->geometry();
    const bool sameRow = place.top() <= design.bottom() && place.bottom() >= design.top();
    if (label != &ownLabel && sameRow && place.left() >= design.left()) right = std::min(right, place.left() - kFieldGap);
  }
  return {std::min(left, design.left()), std::max(right, design.right())};
}

// What a line edit needs beside its text: its frame, its margins, and the
// cursor's pixel.
int fieldChrome(const QLineEdit& field) {
  const int frame = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &field) : 0;
  const QMargins margins = field.textMargins();
  constexpr int kInnerMargin = 2;  // QLineEdit's own, on either side
  return 2 * frame + 2 * kInnerMargin + margins.left() + margins.right() + 2;
}

}  // namespace

// A value wider than the field widens it into the room beside it, to the
// right first; a value wider than that room is drawn in a narrower font.
// Either way its first and last digits show. The design's place and font
// come back as soon as the value fits them.
void TForm1::fitResultField(QLineEdit* field) {
  for (const ResultFieldDesign& design : kResultFields) {
    if (this->*design.field != field) continue;
    const QString text = field->text();
    field->setToolTip(text);
    const auto [roomLeft, roomRight] = fieldRoom(*GroupBox1, *(this->*design.label), design.fieldRect);
    const int room = roomRight - roomLeft + 1;
    QFont font = windowFont();
    int needed = QFontMetrics(font).horizontalAdvance(text) + fieldChrome(*field);
    while (needed > room && font.pixelSize() > 6) {
      font.setPixelSize(font.pixelSize() - 1);
      needed = QFontMetrics(font).horizontalAdvance(text) + fieldChrome(*field);
    }
    QRect place = design.fieldRect;
    if (needed > place.width()) {
      place.setWidth(std::min(needed, room));
      if (place.right() > roomRight) place.moveRight(roomRight);
    }
    if (field->font() != font) field->setFont(font);
    if (field->geometry() != place) field->setGeometry(place);
    // Shown from its first character: a line edit scrolls to the cursor.
    field->setCursorPosition(0);
    return;
  }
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
  rememberSizeTimer_->stop();
  rememberSize();
  QWidget::closeEvent(event);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) { openDriveMenu(event->globalPos()); }

void TForm1::FormCreate() {
  Button_sauver->setEnabled(false);
  DirectoryOutline1->collapseAll();
  PopupMenu1->clear();
  textMode_ = Load_text_mode();
  showTextMode();
  wordOrder_ = Load_word_order();
  SortFirst->setChecked(wordOrder_ == WordOrder::first);
  SortCount->setChecked(wordOrder_ == WordOrder::count);
  SortWord->setChecked(wordOrder_ == WordOrder::word);
  // The remembered masks join the list; the text stays the designed one.
  const QString text = ComboBox1->currentText();
  for (const std::string& mask : Load_mask_history()) ComboBox1->addItem(localText(mask));
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(text);
  restoreFields();
  rememberTicksWhenChanged();
}

}  // namespace kestrino
