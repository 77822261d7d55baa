// What the window remembers of the last run between starts, and the ways
// a folder or a dictionary comes in from the desktop: dropped on the
// window, or on "File words:".
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include "settings/window_settings.h"
#include "ui/byte_text.h"
#include "ui/unit1.h"

namespace kestrino {
namespace {

// The one local file or folder a drag carries; empty for anything else.
QString droppedPath(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().first();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }
bool isFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

}  // namespace

// Written when "Run" is pressed: what the run was given is what comes back.
void TForm1::rememberFields() {
  Remember_run_fields(
      {nameBytes(Edit_path->text()), nameBytes(Edit_word->text()), CheckBox1->isChecked(),
       CheckBox_subfolders->isChecked()});
}

// A folder gone since is not offered again: the design's text stays.
void TForm1::restoreFields() {
  const RunFields fields = Load_run_fields();
  const QString folder = nameText(fields.folder);
  if (isFolder(folder)) Edit_path->setText(folder);
  Edit_word->setText(nameText(fields.dictionary));
  CheckBox1->setChecked(fields.wordList);
  CheckBox_subfolders->setChecked(fields.subFolders);
}

// Absolute: picking in the tree moves the process's current folder.
void TForm1::takeFolderArgument(const QString& folder) {
  Edit_path->setText(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
}

// From the first display on, a tick is kept as soon as it is made: a
// person who ticks a box and closes the window finds it ticked again.
void TForm1::rememberTicksWhenChanged() {
  for (QCheckBox* box : {CheckBox1, CheckBox_subfolders}) {
    connect(box, &QCheckBox::toggled, this,
            [this] { Remember_check_boxes(CheckBox1->isChecked(), CheckBox_subfolders->isChecked()); });
  }
}

void TForm1::acceptDroppedPaths() {
  setAcceptDrops(true);
  // The edit boxes take dropped text themselves; a dropped path is the
  // window's to take.
  Edit_path->installEventFilter(this);
  Edit_word->installEventFilter(this);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (isFolder(droppedPath(event->mimeData()))) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString path = droppedPath(event->mimeData());
  if (!isFolder(path)) return;
  Edit_path->setText(path);
  event->acceptProposedAction();
}

// A path dragged over an edit box: a file on "File words:" is the
// dictionary, a folder on either is the folder; any other path is refused,
// never typed in as a URL. Plain text is the box's own to take.
bool TForm1::dropOnEdit(QObject* watched, QEvent* event) {
  const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove;
  if (!drag && event->type() != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  if (drop->mimeData() == nullptr || !drop->mimeData()->hasUrls()) return false;
  const QString path = droppedPath(drop->mimeData());
  const bool dictionary = watched == Edit_word && isFile(path);
  if (!dictionary && !isFolder(path)) {
    drop->ignore();
    return true;
  }
  drop->acceptProposedAction();
  if (!drag) (dictionary ? Edit_word : Edit_path)->setText(path);
  return true;
}

}  // namespace kestrino
