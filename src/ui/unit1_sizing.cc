// The window's size: where it starts, what it remembers, and where its
// lower controls stand for a given size. At the design size every control
// stands where the design puts it.
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "settings/window_settings.h"
#include "ui/directory_outline.h"
#include "ui/unit1.h"
#include "ui/unit1_places.h"

namespace kestrino {

QRect places::startGeometry(QRect wanted, QRect available, QMargins frame) {
  const QSize room = available.size().shrunkBy(frame);
  const QSize size = wanted.size().boundedTo(room).expandedTo(QSize(1, 1));
  const int left = std::clamp(wanted.left(), available.left() + frame.left(),
                              std::max(available.left() + frame.left(), available.right() + 1 - frame.right() - size.width()));
  const int top = std::clamp(wanted.top(), available.top() + frame.top(),
                             std::max(available.top() + frame.top(), available.bottom() + 1 - frame.bottom() - size.height()));
  return QRect(QPoint(left, top), size);
}

namespace {

// How the extra width is shared: a quarter to each list, the rest to the
// tree. Narrower than designed, the tree alone gives up width.
struct WidthShares {
  int fileList, wordList, tree;
};

WidthShares widthShares(int extra) {
  if (extra <= 0) return {0, 0, extra};
  return {extra / 4, extra / 4, extra - 2 * (extra / 4)};
}

QRect grown(QRect design, int dx, int dy, int dw, int dh) {
  return QRect(design.x() + dx, design.y() + dy, design.width() + dw, design.height() + dh);
}

}  // namespace

// The top rows and the group "Résultats" never move; the lists and the
// tree take the extra room, and what stands below them moves down.
void TForm1::placeForSize(QSize size) {
  using namespace places;
  const int dx = size.width() - kDesignSize.width();
  const int dy = size.height() - kDesignSize.height();
  const WidthShares share = widthShares(dx);
  ListBox_file_scan->setGeometry(grown(kFileList, 0, 0, share.fileList, dy));
  CheckBox1->move(kCheckBox.x() + share.fileList, kCheckBox.y());
  Button_sauver->move(kSave.x() + share.fileList, kSave.y());
  WordTabs->setGeometry(grown(kWordTabs, share.fileList, 0, share.wordList, dy));
  Edit_filter->setGeometry(grown(kFilter, share.fileList, dy, share.wordList, 0));
  Label_distinct->setGeometry(grown(kCount, share.fileList, dy, share.wordList, 0));
  ProgressBar->setGeometry(grown(kProgress, share.fileList, dy, share.wordList, 0));
  DirectoryOutline1->setGeometry(grown(kTree, share.fileList + share.wordList, 0, share.tree, dy));
  StatusBar1->setGeometry(grown(kStatusBar, 0, dy, dx, 0));
  EncodingButton->move(StatusBar1->width() - EncodingButton->width(), 0);
  StatusPanel->setFixedSize(EncodingButton->x() - StatusPanel->x(), StatusPanel->height());
}

// The remembered size, or the design's, at the design's place, unless the
// screen is too small for it.
void TForm1::placeStartGeometry() {
  QSize size = places::kDesignSize;
  bool maximized = false;
  if (const std::optional<WindowSize> remembered = Load_window_size()) {
    size = QSize(remembered->width, remembered->height).expandedTo(places::kWindowMinimum);
    maximized = remembered->maximized;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  QRect wanted(places::kDesignPlace, size);
  if (screen != nullptr) {
    wanted = places::startGeometry(wanted, screen->availableGeometry(), QMargins());
    setMinimumSize(places::kWindowMinimum.boundedTo(wanted.size()));
  }
  resize(wanted.size());
  move(wanted.topLeft());
  if (maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

// Once the window has its frame, the frame too must lie on the screen.
void TForm1::fitFrameOnScreen() {
  const QScreen* screen = this->screen();
  if (screen == nullptr || isMaximized() || isFullScreen()) return;
  const QRect frame = frameGeometry();
  const QRect available = screen->availableGeometry();
  if (available.contains(frame)) return;
  const QMargins margins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                         frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
  const QRect fitted = places::startGeometry(geometry(), available, margins);
  resize(fitted.size());
  move(fitted.topLeft() - QPoint(margins.left(), margins.top()));
}

void TForm1::rememberSize() {
  const QSize size = isMaximized() || isFullScreen() ? normalGeometry().size() : this->size();
  if (!size.isValid()) return;
  Remember_window_size({size.width(), size.height(), isMaximized()});
}

}  // namespace kestrino
