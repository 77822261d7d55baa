// Picking the folder to scan: the tree's changes reach Edit_path, and the
// drive button lists the mounted file systems to move the tree to.

#include <QAction>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <stdexcept>

#include "platform/mounts.h"
#include "ui/byte_text.h"
#include "ui/directory_outline.h"
#include "ui/unit1.h"

namespace kestrino {

bool first_change_seen = false;

namespace {

// The mount points listed at the last press, kept with the menu whose
// entries point into them by their place.
constexpr char kListedDrives[] = "kestrino_listed_drives";

}  // namespace

// The tree announces its start folder while the window is built; that one
// must leave the designed text of Edit_path alone.
void TForm1::DirectoryOutline1Change() {
  if (!first_change_seen) {
    first_change_seen = true;
    return;
  }
  Edit_path->setText(DirectoryOutline1->currentFolder());
}

void TForm1::SpeedButton1Click() {
  PopupMenu1->clear();  // deletes the entries of the last press
  const QPoint at = QCursor::pos();
  QStringList mountPoints;
  if (services_.mounts) {
    for (const auto& drive : listed_drives(*services_.mounts)) mountPoints << nameText(drive.mount_point);
  }
  for (int tag = 0; tag < mountPoints.size(); ++tag) {
    QAction* entry = PopupMenu1->addAction(mountPoints[tag]);
    entry->setData(tag);
    connect(entry, &QAction::triggered, this,
            [this, entry] { guarded([this, entry] { PopupMenuItemsClick(entry); }); });
  }
  PopupMenu1->setProperty(kListedDrives, mountPoints);
  openDriveMenu(at);
}

// A menu without entries is never opened: it would be a window of no size,
// which the X server never maps, while Qt takes it as the open popup and
// gives it the pointer; the next menus opened then vanish at once.
void TForm1::openDriveMenu(QPoint at) {
  if (PopupMenu1->isEmpty()) return;
  PopupMenu1->popup(at);
}

// A drive that cannot be entered reaches the error box through the tree.
void TForm1::PopupMenuItemsClick(QAction* sender) {
  const QStringList mountPoints = PopupMenu1->property(kListedDrives).toStringList();
  bool isTag = false;
  const int tag = sender ? sender->data().toInt(&isTag) : -1;
  if (!isTag || tag < 0 || tag >= mountPoints.size())
    throw std::invalid_argument("Not an entry of the drive menu");
  DirectoryOutline1->setDrive(mountPoints[tag]);
}

}  // namespace kestrino
