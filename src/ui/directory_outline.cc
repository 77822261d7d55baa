#include "ui/directory_outline.h"

#include <QHeaderView>
#include <algorithm>

#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStorageInfo>
#include <QStyledItemDelegate>

#include "platform/current_folder.h"
#include "ui/byte_text.h"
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
    QStyleOptionViewItem withoutFocus(option);
    withoutFocus.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, withoutFocus, index);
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

QString asRootFolder(const QString& mountPoint) {
  return mountPoint.endsWith(QLatin1Char('/')) ? mountPoint : mountPoint + QLatin1Char('/');
}

}  // namespace

DirectoryOutline::DirectoryOutline(QWidget* parent)
    : QTreeWidget(parent), folderIcon_(svgIcon(QStringLiteral(":/kestrino/folder.svg"), {14, 14})) {
  setColumnCount(1);
  setHeaderHidden(true);
  setUniformRowHeights(true);
  setIconSize(QSize(14, 14));
  setItemDelegate(new OutlineRowDelegate(this));
  // Names deeper than the tree is wide scroll sideways; a narrow tree still
  // marks its rows across its whole width.
  header()->setStretchLastSection(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  connect(this, &QTreeWidget::itemExpanded, this, &DirectoryOutline::listSubfolders);
  connect(this, &QTreeWidget::itemExpanded, this, &DirectoryOutline::fitColumn, Qt::QueuedConnection);
  connect(this, &QTreeWidget::itemCollapsed, this, &DirectoryOutline::fitColumn, Qt::QueuedConnection);
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { pick(current); });

  QString folder = QDir::currentPath();
  if (folder.isEmpty()) folder = QStringLiteral("/");  // the current folder was removed
  currentDrive_ = QStorageInfo(folder).rootPath();
  if (currentDrive_.isEmpty()) currentDrive_ = QStringLiteral("/");
  currentFolder_ = folder == currentDrive_ ? asRootFolder(folder) : folder;
  selectQuietly(showDownTo(folder));
  QMetaObject::invokeMethod(this, &DirectoryOutline::announceInitialChange, Qt::QueuedConnection);
}

void DirectoryOutline::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  fitColumn();
}

void DirectoryOutline::fitColumn() {
  header()->resizeSection(0, std::max(sizeHintForColumn(0), viewport()->width()));
}

QString DirectoryOutline::folderOf(const QTreeWidgetItem* item) {
  return item->data(0, kPathRole).toString();
}

void DirectoryOutline::setDrive(const QString& mountPoint) {
  if (mountPoint == currentDrive_) return;
  const QString root = asRootFolder(mountPoint);
  if (!enter(root)) return;
  currentDrive_ = mountPoint;
  currentFolder_ = root;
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
  QTreeWidgetItem* selectedBefore = currentItem();
  QTreeWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  QTreeWidgetItem* pressed = itemAt(at);
  if (pressed && pressed == selectedBefore && visualItemRect(pressed).contains(at)) pick(pressed);
}

// The root item, then one item per name of `folder` below the drive, each
// parent listed and opened on the way.
QTreeWidgetItem* DirectoryOutline::showDownTo(const QString& folder) {
  QTreeWidgetItem* item = addRootItem();
  const QString below = folder.mid(currentDrive_.size());
  for (const QString& name : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    QTreeWidgetItem* child = childNamed(item, name);
    item->setExpanded(true);
    item = child;
  }
  return item;
}

QTreeWidgetItem* DirectoryOutline::addRootItem() {
  auto* item = new QTreeWidgetItem(this, QStringList(currentDrive_));
  item->setData(0, kPathRole, asRootFolder(currentDrive_));
  item->setIcon(0, folderIcon_);
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

QTreeWidgetItem* DirectoryOutline::addFolderItem(QTreeWidgetItem* parent, const QString& name) {
  auto* item = new QTreeWidgetItem(parent, QStringList(name));
  item->setData(0, kPathRole, joinPath(folderOf(parent), name));
  item->setIcon(0, folderIcon_);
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
  if (folder == currentFolder_ || !enter(folder)) return;
  currentFolder_ = folder;
  announceChange();
}

// Names on this system are bytes: case matters, and they reach the kernel
// in the file system's encoding.
bool DirectoryOutline::enter(const QString& folder) {
  const Status entered = enter_folder(nameBytes(folder));
  if (!entered.ok()) emit enterFailed(localText(entered.message()));
  return entered.ok();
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
  if (!initialChangePending_) return;
  initialChangePending_ = false;
  emit folderChanged();
}

}  // namespace kestrino
