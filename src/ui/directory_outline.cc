#include "ui/directory_outline.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <cerrno>

#include "platform/io_error.h"
#include "ui/window_look.h"

namespace kestrino {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kListedRole = Qt::UserRole + 1;
constexpr int kRowHeight = 13;

// Rows 13 pixels high; the focus shows as a dotted frame around the row,
// whatever the style would draw.
class OutlineRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kRowHeight);
    return size;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem without_focus(option);
    without_focus.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, without_focus, index);
    if (!(option.state & QStyle::State_HasFocus)) return;
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
};

QString joinPath(const QString& folder, const QString& name) {
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString asRootFolder(const QString& mount_point) {
  return mount_point.endsWith(QLatin1Char('/')) ? mount_point : mount_point + QLatin1Char('/');
}

// Names on this system are bytes: case matters, and they reach the kernel
// in the locale's encoding.
void enterFolder(const QString& folder) {
  const QByteArray native = QFile::encodeName(folder);
  if (::chdir(native.constData()) != 0)
    throw IoError(io_message("Cannot enter the folder", native.toStdString(), errno));
}

}  // namespace

DirectoryOutline::DirectoryOutline(QWidget* parent)
    : QTreeWidget(parent), folder_icon_(svg_icon(QStringLiteral(":/kestrino/folder.svg"), {14, 14})) {
  setColumnCount(1);
  setHeaderHidden(true);
  setUniformRowHeights(true);
  setIconSize(QSize(14, 14));
  setItemDelegate(new OutlineRowDelegate(this));
  connect(this, &QTreeWidget::itemExpanded, this, &DirectoryOutline::listSubfolders);
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { pick(current); });

  QString folder = QDir::currentPath();
  if (folder.isEmpty()) folder = QStringLiteral("/");  // the current folder was removed
  current_drive_ = QStorageInfo(folder).rootPath();
  if (current_drive_.isEmpty()) current_drive_ = QStringLiteral("/");
  current_folder_ = folder == current_drive_ ? asRootFolder(folder) : folder;
  selectQuietly(showDownTo(folder));
  QMetaObject::invokeMethod(this, &DirectoryOutline::announceInitialChange, Qt::QueuedConnection);
}

QString DirectoryOutline::folderOf(const QTreeWidgetItem* item) {
  return item->data(0, kPathRole).toString();
}

void DirectoryOutline::setDrive(const QString& mountPoint) {
  if (mountPoint == current_drive_) return;
  const QString root = asRootFolder(mountPoint);
  enterFolder(root);
  current_drive_ = mountPoint;
  current_folder_ = root;
  {
    QScopedValueRollback<bool> quiet(quiet_, true);
    clear();
  }
  selectQuietly(addRootItem());
  announceChange();
}

void DirectoryOutline::collapseAll() {
  QScopedValueRollback<bool> quiet(quiet_, true);
  QTreeWidget::collapseAll();
  if (topLevelItemCount() > 0) setCurrentItem(topLevelItem(0));
}

// Clicking the item that is already selected raises no currentItemChanged,
// yet it is a pick: after collapseAll() the selected top item is not the
// current folder.
void DirectoryOutline::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* selected_before = currentItem();
  QTreeWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  QTreeWidgetItem* pressed = itemAt(at);
  if (pressed && pressed == selected_before && visualItemRect(pressed).contains(at)) pick(pressed);
}

// The root item, then one item per name of `folder` below the drive, each
// parent listed and opened on the way.
QTreeWidgetItem* DirectoryOutline::showDownTo(const QString& folder) {
  QTreeWidgetItem* item = addRootItem();
  const QString below = folder.mid(current_drive_.size());
  for (const QString& name : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    QTreeWidgetItem* child = childNamed(item, name);
    item->setExpanded(true);
    item = child;
  }
  return item;
}

QTreeWidgetItem* DirectoryOutline::addRootItem() {
  auto* item = new QTreeWidgetItem(this, QStringList(current_drive_));
  item->setData(0, kPathRole, asRootFolder(current_drive_));
  item->setIcon(0, folder_icon_);
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

QTreeWidgetItem* DirectoryOutline::addFolderItem(QTreeWidgetItem* parent, const QString& name) {
  auto* item = new QTreeWidgetItem(parent, QStringList(name));
  item->setData(0, kPathRole, joinPath(folderOf(parent), name));
  item->setIcon(0, folder_icon_);
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

// Hidden folders are not listed, but the start folder may lie in one: then
// its item is added so the way down stays whole.
QTreeWidgetItem* DirectoryOutline::childNamed(QTreeWidgetItem* parent, const QString& name) {
  listSubfolders(parent);
  for (int i = 0; i < parent->childCount(); ++i) {
    if (parent->child(i)->text(0) == name) return parent->child(i);
  }
  return addFolderItem(parent, name);
}

// Listed once, when first opened; an item without sub-folders loses its
// expand mark then.
void DirectoryOutline::listSubfolders(QTreeWidgetItem* item) {
  if (item->data(0, kListedRole).toBool()) return;
  item->setData(0, kListedRole, true);
  const QStringList names = QDir(folderOf(item)).entryList(
      QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
  for (const QString& name : names) addFolderItem(item, name);
  item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Paths compare exactly: on this system names that differ in case are
// different folders.
void DirectoryOutline::pick(QTreeWidgetItem* item) {
  if (quiet_ || !item) return;
  const QString folder = folderOf(item);
  if (folder == current_folder_) return;
  try {
    enterFolder(folder);
  } catch (const IoError& error) {
    emit enterFailed(QString::fromLocal8Bit(error.what()));
    return;
  }
  current_folder_ = folder;
  announceChange();
}

void DirectoryOutline::selectQuietly(QTreeWidgetItem* item) {
  QScopedValueRollback<bool> quiet(quiet_, true);
  setCurrentItem(item);
}

// The start-up change always goes out first, even when a pick comes before
// the event loop has delivered it.
void DirectoryOutline::announceChange() {
  announceInitialChange();
  emit folderChanged();
}

void DirectoryOutline::announceInitialChange() {
  if (!initial_change_pending_) return;
  initial_change_pending_ = false;
  emit folderChanged();
}

}  // namespace kestrino
