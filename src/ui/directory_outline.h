#pragma once
// The folder tree beside the main window's fields: folders only, filled
// lazily as items are opened. It keeps a current folder and a current drive
// (the mount point of the file system it shows); every folder it takes also
// becomes the process's current folder.

#include <QIcon>
#include <QString>
#include <QTreeWidget>

class QMouseEvent;

namespace kestrino {

class DirectoryOutline : public QTreeWidget {
  Q_OBJECT

 public:
  /// Shows the process's current folder below the root of its file system,
  /// selected; the change it makes is announced once control returns to the
  /// event loop, so that the window's handler, connected after construction,
  /// sees it.
  explicit DirectoryOutline(QWidget* parent = nullptr);

  /// Full path of the folder taken last, names as the file system has them;
  /// a file system's root ends in "/", no other folder does.
  QString currentFolder() const { return currentFolder_; }

  /// Mount point of the file system shown, as the mount table lists it.
  QString currentDrive() const { return currentDrive_; }

  /// Shows the file system mounted at `mountPoint` as the only top item,
  /// collapsed and selected, and takes its root as the current folder.
  /// The current drive again does nothing. When its root cannot be
  /// entered, changes nothing and reports enterFailed().
  void setDrive(const QString& mountPoint);

  /// Collapses every item and selects the top one. The current folder stays
  /// and no change is announced.
  void collapseAll();

  /// The full path an item stands for, as currentFolder() reports it.
  static QString folderOf(const QTreeWidgetItem* item);

 signals:
  /// The current folder changed, by a pick in the tree or setDrive().
  void folderChanged();
  /// A folder or drive could not be entered; nothing changed.
  void enterFailed(const QString& message);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTreeWidgetItem* showDownTo(const QString& folder);
  QTreeWidgetItem* addRootItem();
  QTreeWidgetItem* addFolderItem(QTreeWidgetItem* parent, const QString& name);
  QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& name);
  void listSubfolders(QTreeWidgetItem* item);
  void pick(QTreeWidgetItem* item);
  bool enter(const QString& folder);
  void selectQuietly(QTreeWidgetItem* item);
  void announceChange();
  void announceInitialChange();
  void fitColumn();

  QString currentFolder_;
  QString currentDrive_;
  QIcon folderIcon_;
  bool quiet_ = false;  ///< selection moves made by the tree itself pick nothing
  bool initialChangePending_ = true;
};

}  // namespace kestrino
