/*
 * Tests a folder tree widget, DirectoryOutline, on its own and inside the window TForm1. They
 * check where it starts, which folders it lists, how a pick sets both the tree's and the process's
 * current folder, and how failures come back through enterFailed or the window's error box. A
 * fixture builds a temporary tree holding a hidden folder and a file, and restores the process's
 * working folder after each test because picks change it. The window tests give TForm1 a fixed
 * mount table and fake dialogs, then drive the drive menu through its button and popup. QSignalSpy
 * counts the signals, some before and some after events run, because the start announcement comes
 * only once events are processed.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <QContextMenuEvent>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>
#include <cstdlib>
#include <memory>
#include <ostream>

#include "platform/fixed_mount_table.h"
#include "platform/mounts.h"
#include "ui/directory_outline.h"
#include "ui/fake_dialogs.h"
#include "ui/unit1.h"

// Lets gtest print a QString in a failed comparison as its text between quotes.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kestrino {
namespace {

// A folder tree to walk: Alpha/Beta, lower, Zeta, a hidden folder and a file.
class FolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp ends the test before its body runs, so no test works without a usable
    // temporary tree.
    ASSERT_TRUE(temp_.isValid());
    root_ = temp_.path();
    // mkpath makes both levels of "Alpha/Beta"; ".hidden" is there to show that hidden folders are
    // left out of the tree.
    for (const char* folder : {"Alpha/Beta", "lower", "Zeta", ".hidden"})
      ASSERT_TRUE(QDir(root_).mkpath(folder));
    // Opening for writing creates an empty file, which must never show among the folders.
    QFile file(root_ + "/file.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Recorded before any test moves the process, so TearDown can put it back.
    start_folder_ = QDir::currentPath();
  }

  // Picks and drives call into the process's working folder, so without this each test would start
  // wherever the previous one left off.
  void TearDown() override { QDir::setCurrent(start_folder_); }

  static QStringList childNames(QTreeWidgetItem* item) {
    // Expands before reading, as a user opens the item; the names come back in the tree's order.
    item->setExpanded(true);
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i) names << item->child(i)->text(0);
    return names;
  }

  // Exact, case-sensitive match on the item's text, or nullptr if no child has that name.
  static QTreeWidgetItem* child(QTreeWidgetItem* item, const QString& name) {
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
      if (item->child(i)->text(0) == name) return item->child(i);
    return nullptr;
  }

  // Removed with its contents when the fixture is destroyed.
  QTemporaryDir temp_;
  QString root_;
  QString start_folder_;
};

using DirectoryOutlineTest = FolderFixture;

TEST_F(DirectoryOutlineTest, StartsAtTheProcessFolderAndAnnouncesItOnce) {
  ASSERT_TRUE(QDir::setCurrent(root_ + "/Alpha/Beta"));
  DirectoryOutline tree;
  QSignalSpy changes(&tree, &DirectoryOutline::folderChanged);
  EXPECT_EQ(tree.currentFolder(), root_ + "/Alpha/Beta");
  ASSERT_NE(tree.currentItem(), nullptr);
  EXPECT_EQ(DirectoryOutline::folderOf(tree.currentItem()), root_ + "/Alpha/Beta");
  EXPECT_EQ(tree.topLevelItemCount(), 1);
  EXPECT_EQ(changes.count(), 0);  // not before the window could connect
  // Two rounds of event processing are given before the one announcement is expected.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(DirectoryOutlineTest, APickBeforeTheEventLoopComesAfterTheStartAnnouncement) {
  ASSERT_TRUE(QDir::setCurrent(root_));
  DirectoryOutline tree;
  QSignalSpy changes(&tree, &DirectoryOutline::folderChanged);
  tree.setDrive(root_);
  // Both arrive at once: the start announcement, then the drive's; the event loop afterwards adds
  // no third.
  EXPECT_EQ(changes.count(), 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(DirectoryOutlineTest, ListsVisibleFoldersOnlyWithTheirCase) {
  DirectoryOutline tree;
  tree.setDrive(root_);
  EXPECT_EQ(childNames(tree.topLevelItem(0)), (QStringList{"Alpha", "lower", "Zeta"}));
  EXPECT_EQ(childNames(child(tree.topLevelItem(0), "Alpha")), QStringList{"Beta"});
  EXPECT_TRUE(childNames(child(tree.topLevelItem(0), "Zeta")).isEmpty());
}

TEST_F(DirectoryOutlineTest, APickBecomesTheCurrentFolderOfTreeAndProcess) {
  DirectoryOutline tree;
  tree.setDrive(root_);
  // Lets the start announcement pass before the spy is attached, so the spy counts only the picks
  // below.
  QCoreApplication::processEvents();
  QSignalSpy changes(&tree, &DirectoryOutline::folderChanged);
  tree.setCurrentItem(child(child(tree.topLevelItem(0), "Alpha"), "Beta"));
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(tree.currentFolder(), root_ + "/Alpha/Beta");
  EXPECT_EQ(QDir::currentPath(), root_ + "/Alpha/Beta");
  tree.setCurrentItem(tree.topLevelItem(0));
  EXPECT_EQ(tree.currentFolder(), root_ + "/");  // a file system's root keeps its slash
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(DirectoryOutlineTest, ThePickOfTheCurrentFolderChangesNothing) {
  ASSERT_TRUE(QDir::setCurrent(root_ + "/Alpha"));
  DirectoryOutline tree;
  QCoreApplication::processEvents();
  QTreeWidgetItem* alpha = tree.currentItem();
  // Hiding the current child moves the current item to the top item, yet the folder stays Alpha,
  // as checked just below.
  tree.collapseAll();
  EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
  EXPECT_EQ(tree.currentFolder(), root_ + "/Alpha");  // collapsing keeps the folder
  QSignalSpy changes(&tree, &DirectoryOutline::folderChanged);
  // Alpha is already the current folder, so picking it again emits nothing.
  tree.setCurrentItem(alpha);
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(DirectoryOutlineTest, ClickingTheSelectedTopItemAfterCollapsingPicksIt) {
  ASSERT_TRUE(QDir::setCurrent(root_ + "/Alpha"));
  DirectoryOutline tree;
  // Shown at a size so the top item has an on-screen rectangle to click.
  tree.resize(300, 300);
  tree.show();
  QCoreApplication::processEvents();
  tree.collapseAll();
  QSignalSpy changes(&tree, &DirectoryOutline::folderChanged);
  QTreeWidgetItem* top = tree.topLevelItem(0);
  // The top item is already current after collapsing, but the folder is still Alpha, so this click
  // is a real pick of the drive's root.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(top).center());
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(tree.currentFolder(), DirectoryOutline::folderOf(top));
  EXPECT_TRUE(tree.currentFolder().endsWith('/'));
}

TEST_F(DirectoryOutlineTest, AFolderRemovedSinceListedIsReportedAndChangesNothing) {
  DirectoryOutline tree;
  tree.setDrive(root_);
  QTreeWidgetItem* zeta = child(tree.topLevelItem(0), "Zeta");
  // The item outlives its folder: the tree still holds it after the rmdir.
  ASSERT_TRUE(QDir(root_).rmdir("Zeta"));
  QSignalSpy changes(&tree, &DirectoryOutline::folderChanged);
  QSignalSpy failures(&tree, &DirectoryOutline::enterFailed);
  tree.setCurrentItem(zeta);
  EXPECT_EQ(changes.count(), 0);
  ASSERT_EQ(failures.count(), 1);
  EXPECT_TRUE(failures[0][0].toString().contains(root_ + "/Zeta"));
  EXPECT_EQ(tree.currentFolder(), root_ + "/");
  // The process stays where setDrive put it.
  EXPECT_EQ(QDir::currentPath(), root_);
}

TEST_F(DirectoryOutlineTest, SettingTheDriveRebuildsOnceAndFailsCleanly) {
  DirectoryOutline tree;
  tree.setDrive(root_);
  QCoreApplication::processEvents();
  // Called only for its expansion of the top item, which the unchanged drive below must keep.
  child(tree.topLevelItem(0), "Alpha");
  QSignalSpy changes(&tree, &DirectoryOutline::folderChanged);

  tree.setDrive(root_);  // the current drive: no rebuild
  EXPECT_EQ(changes.count(), 0);
  EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());

  QSignalSpy failures(&tree, &DirectoryOutline::enterFailed);
  // "/gone" is never created, so entering it fails and the drive stays root_.
  tree.setDrive(root_ + "/gone");
  ASSERT_EQ(failures.count(), 1);
  EXPECT_TRUE(failures[0][0].toString().contains(root_ + "/gone"));
  EXPECT_EQ(tree.currentDrive(), root_);
  EXPECT_EQ(changes.count(), 0);

  tree.setDrive(root_ + "/Alpha");
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(tree.currentDrive(), root_ + "/Alpha");
  EXPECT_EQ(tree.currentFolder(), root_ + "/Alpha/");
  EXPECT_EQ(QDir::currentPath(), root_ + "/Alpha");
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  // The top item shows the drive without a trailing slash, while currentFolder ends in one.
  EXPECT_EQ(tree.topLevelItem(0)->text(0), root_ + "/Alpha");
  EXPECT_FALSE(tree.topLevelItem(0)->isExpanded());
  EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
}

// The window with a mount table of every kind of file system; the "drives"
// that must be entered are folders of the fixture.
class FolderPickingTest : public FolderFixture {
 protected:
  static void SetUpTestSuite() {
    // Static, so the folder lives for the whole process; the window's settings land here rather
    // than in the user's own folders.
    static QTemporaryDir home;  // the mask history lands here
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data").constData(), 1);
  }

  void SetUp() override {
    FolderFixture::SetUp();
    ASSERT_TRUE(QDir(root_).mkpath("Alpha/Media"));
    // Only the disk, removable and network entries reach the menu, as the menu test below expects;
    // "cdrom", "ram" and "gone" are never created as folders.
    mounts_ = std::make_unique<FixedMountTable>(std::vector<MountedFileSystem>{
        {"/proc", "proc", "proc"},
        {path(root_ + "/lower"), "nfs4", "server:/export"},
        {path(root_), "ext4", "/dev/sda1"},
        {path(root_ + "/cdrom"), "iso9660", "/dev/sr0"},
        {path(root_ + "/Alpha/Media"), "vfat", "/dev/sdb1"},
        {path(root_ + "/ram"), "tmpfs", "tmpfs"},
        {path(root_ + "/gone"), "ext4", "/dev/sdc1"},
        {"/sys/fs/cgroup", "cgroup2", "cgroup2"},
    });
    // A flag shared by every window and set at its first folder change; resetting it makes each
    // window start as in a new process.
    first_change_seen = false;  // as in a fresh process
    services_.dialogs = &dialogs_;
    services_.mounts = mounts_.get();
    form_ = std::make_unique<TForm1>(services_);
    // Lets the window receive the tree's start announcement before the test begins.
    QCoreApplication::processEvents();
  }

  // Mount points are byte strings, encoded as the file system expects.
  static std::string path(const QString& text) { return QFile::encodeName(text).toStdString(); }

  QStringList menuTexts() const {
    QStringList texts;
    for (QAction* entry : form_->PopupMenu1->actions()) texts << entry->text();
    return texts;
  }

  void chooseDrive(const QString& mount_point) {
    // The click fills the menu, so its entries exist before they are searched.
    form_->SpeedButton1->click();
    for (QAction* entry : form_->PopupMenu1->actions())
      if (entry->text() == mount_point) return entry->trigger();
    // FAIL records the failure and returns only from this helper; the test goes on.
    FAIL() << "no drive entry " << mount_point.toStdString();
  }

  DirectoryOutline& tree() const { return *form_->DirectoryOutline1; }

  FakeDialogs dialogs_;
  std::unique_ptr<FixedMountTable> mounts_;
  Services services_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(FolderPickingTest, TheStartFolderIsDroppedAndTheDesignedPathStays) {
  EXPECT_TRUE(first_change_seen);
  // The pick of the start folder is not copied into Edit_path, which keeps the text it was
  // designed with.
  EXPECT_EQ(form_->Edit_path->text(), "c:\\a");
  EXPECT_EQ(tree().topLevelItemCount(), 1);
  EXPECT_EQ(tree().currentItem(), tree().topLevelItem(0));
  EXPECT_FALSE(tree().topLevelItem(0)->isExpanded());
}

TEST_F(FolderPickingTest, APickedFolderReachesEditPathWithItsCase) {
  chooseDrive(root_);
  EXPECT_EQ(form_->Edit_path->text(), root_ + "/");  // a root keeps its slash
  tree().setCurrentItem(child(tree().topLevelItem(0), "Alpha"));
  EXPECT_EQ(form_->Edit_path->text(), root_ + "/Alpha");

  form_->Edit_path->setText("typed");
  // Going through the top item makes the second pick of Alpha a real change, so the typed text is
  // replaced.
  tree().setCurrentItem(tree().topLevelItem(0));
  tree().setCurrentItem(child(tree().topLevelItem(0), "Alpha"));
  EXPECT_EQ(form_->Edit_path->text(), root_ + "/Alpha");
  EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(FolderPickingTest, PickingTheCurrentFolderAgainLeavesEditPath) {
  chooseDrive(root_);
  tree().setCurrentItem(child(tree().topLevelItem(0), "Zeta"));
  form_->Edit_path->setText("typed");
  // Collapsing moves the current item without changing the folder, so Zeta below is the current
  // folder picked again.
  tree().collapseAll();
  tree().setCurrentItem(child(tree().topLevelItem(0), "Zeta"));
  EXPECT_EQ(form_->Edit_path->text(), "typed");
}

TEST_F(FolderPickingTest, ARemovedFolderGivesTheErrorBoxAndNoChange) {
  chooseDrive(root_);
  QTreeWidgetItem* zeta = child(tree().topLevelItem(0), "Zeta");
  ASSERT_TRUE(QDir(root_).rmdir("Zeta"));
  tree().setCurrentItem(zeta);
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_TRUE(dialogs_.boxes[0].text.contains(root_ + "/Zeta"));
  EXPECT_EQ(dialogs_.boxes[0].icon, Dialogs::Icon::error);
  EXPECT_EQ(form_->Edit_path->text(), root_ + "/");
}

TEST_F(FolderPickingTest, TheMenuListsDiskRemovableAndNetworkDrivesInOrder) {
  form_->SpeedButton1Click();
  // The expected order is not the mount table's order.
  const QStringList expected{root_, root_ + "/Alpha/Media", root_ + "/gone", root_ + "/lower"};
  EXPECT_EQ(menuTexts(), expected);
  const QList<QAction*> entries = form_->PopupMenu1->actions();
  // Each entry's data is its position in the menu, starting at 0.
  for (int tag = 0; tag < entries.size(); ++tag) EXPECT_EQ(entries[tag]->data().toInt(), tag);

  // QPointer becomes null once its action is deleted, which shows the refill frees the old
  // entries.
  QPointer<QAction> first = entries[0];
  form_->SpeedButton1Click();
  EXPECT_EQ(menuTexts(), expected);  // refilled, not doubled
  EXPECT_TRUE(first.isNull());       // the old entries are freed
}

TEST_F(FolderPickingTest, ChoosingTheCurrentDriveChangesNothing) {
  chooseDrive(root_);
  tree().topLevelItem(0)->setExpanded(true);
  form_->Edit_path->setText("typed");
  // The drive already current: no rebuild, and the typed text stays.
  chooseDrive(root_);
  EXPECT_EQ(form_->Edit_path->text(), "typed");
  EXPECT_TRUE(tree().topLevelItem(0)->isExpanded());  // not rebuilt
}

TEST_F(FolderPickingTest, AnotherDriveRebuildsTheTreeAndSetsEditPath) {
  chooseDrive(root_);
  tree().setCurrentItem(child(tree().topLevelItem(0), "Alpha"));
  chooseDrive(root_ + "/lower");
  // A drive's root in Edit_path keeps its trailing slash.
  EXPECT_EQ(form_->Edit_path->text(), root_ + "/lower/");
  EXPECT_EQ(tree().currentDrive(), root_ + "/lower");
  EXPECT_EQ(QDir::currentPath(), root_ + "/lower");
  ASSERT_EQ(tree().topLevelItemCount(), 1);
  EXPECT_EQ(tree().topLevelItem(0)->text(0), root_ + "/lower");
  EXPECT_FALSE(tree().topLevelItem(0)->isExpanded());
  EXPECT_EQ(tree().currentItem(), tree().topLevelItem(0));
}

TEST_F(FolderPickingTest, ADriveThatCannotBeEnteredGivesTheErrorBox) {
  chooseDrive(root_);
  chooseDrive(root_ + "/gone");
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_TRUE(dialogs_.boxes[0].text.contains(root_ + "/gone"));
  // After the failure the window keeps the previous drive and the path shown.
  EXPECT_EQ(form_->Edit_path->text(), root_ + "/");
  EXPECT_EQ(tree().currentDrive(), root_);
}

// A fresh window, its drive menu opened first by a right click or first by
// the drive button: each menu opened stays open while the event loop runs.
// A right click before any press opens nothing, since an empty menu would
// be a window of no size that holds the pointer and makes the next menus
// vanish.
TEST_F(FolderPickingTest, TheDriveMenuStaysOpenWhicheverWayItIsFirstOpened) {
  for (const bool rightClickFirst : {true, false}) {
    SCOPED_TRACE(rightClickFirst ? "right click first" : "drive button first");
    // A fresh window each round, so neither opening order inherits the other's menu state.
    form_ = std::make_unique<TForm1>(services_);
    form_->show();
    QCoreApplication::processEvents();
    QMenu* menu = form_->PopupMenu1;
    const auto rightClick = [this] {
      // (50, 270) is taken in the window's coordinates and mapped to the screen for the event's
      // global position.
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 270), form_->mapToGlobal(QPoint(50, 270)));
      QCoreApplication::sendEvent(form_.get(), &event);
    };
    const auto staysOpen = [menu] {
      // Runs the event loop for a second, giving a menu that would close the time to do so.
      QTest::qWait(1000);
      EXPECT_TRUE(menu->isVisible());
      EXPECT_EQ(QApplication::activePopupWidget(), menu);
      // Closed here so the next opening starts from no popup.
      menu->close();
    };
    if (rightClickFirst) {
      rightClick();
      // With no press yet the menu is empty, so nothing may open.
      EXPECT_FALSE(menu->isVisible());
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    form_->SpeedButton1->click();
    staysOpen();
    rightClick();
    staysOpen();
    form_->SpeedButton1->click();
    staysOpen();
  }
}

}  // namespace
}  // namespace kestrino
