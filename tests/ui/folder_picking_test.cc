#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>
#include <ostream>

#include "platform/io_error.h"
#include "platform/mounts.h"
#include "ui/directory_outline.h"
#include "ui/fake_dialogs.h"
#include "ui/unit1.h"

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kestrino {
namespace {

// A folder tree to walk: Alpha/Beta, lower, Zeta, a hidden folder and a file.
class FolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    root_ = temp_.path();
    for (const char* folder : {"Alpha/Beta", "lower", "Zeta", ".hidden"})
      ASSERT_TRUE(QDir(root_).mkpath(folder));
    QFile file(root_ + "/file.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    start_folder_ = QDir::currentPath();
  }

  void TearDown() override { QDir::setCurrent(start_folder_); }

  static QStringList childNames(QTreeWidgetItem* item) {
    item->setExpanded(true);
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i) names << item->child(i)->text(0);
    return names;
  }

  static QTreeWidgetItem* child(QTreeWidgetItem* item, const QString& name) {
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
      if (item->child(i)->text(0) == name) return item->child(i);
    return nullptr;
  }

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
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(DirectoryOutlineTest, APickBeforeTheEventLoopComesAfterTheStartAnnouncement) {
  ASSERT_TRUE(QDir::setCurrent(root_));
  DirectoryOutline tree;
  QSignalSpy changes(&tree, &DirectoryOutline::folderChanged);
  tree.setDrive(root_);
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
  tree.collapseAll();
  EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
  EXPECT_EQ(tree.currentFolder(), root_ + "/Alpha");  // collapsing keeps the folder
  QSignalSpy changes(&tree, &DirectoryOutline::folderChanged);
  tree.setCurrentItem(alpha);
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(DirectoryOutlineTest, ClickingTheSelectedTopItemAfterCollapsingPicksIt) {
  ASSERT_TRUE(QDir::setCurrent(root_ + "/Alpha"));
  DirectoryOutline tree;
  tree.resize(300, 300);
  tree.show();
  QCoreApplication::processEvents();
  tree.collapseAll();
  QSignalSpy changes(&tree, &DirectoryOutline::folderChanged);
  QTreeWidgetItem* top = tree.topLevelItem(0);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(top).center());
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(tree.currentFolder(), DirectoryOutline::folderOf(top));
  EXPECT_TRUE(tree.currentFolder().endsWith('/'));
}

TEST_F(DirectoryOutlineTest, AFolderRemovedSinceListedIsReportedAndChangesNothing) {
  DirectoryOutline tree;
  tree.setDrive(root_);
  QTreeWidgetItem* zeta = child(tree.topLevelItem(0), "Zeta");
  ASSERT_TRUE(QDir(root_).rmdir("Zeta"));
  QSignalSpy changes(&tree, &DirectoryOutline::folderChanged);
  QSignalSpy failures(&tree, &DirectoryOutline::enterFailed);
  tree.setCurrentItem(zeta);
  EXPECT_EQ(changes.count(), 0);
  ASSERT_EQ(failures.count(), 1);
  EXPECT_TRUE(failures[0][0].toString().contains(root_ + "/Zeta"));
  EXPECT_EQ(tree.currentFolder(), root_ + "/");
  EXPECT_EQ(QDir::currentPath(), root_);
}

TEST_F(DirectoryOutlineTest, SettingTheDriveRebuildsOnceAndFailsCleanly) {
  DirectoryOutline tree;
  tree.setDrive(root_);
  QCoreApplication::processEvents();
  child(tree.topLevelItem(0), "Alpha");
  QSignalSpy changes(&tree, &DirectoryOutline::folderChanged);

  tree.setDrive(root_);  // the current drive: no rebuild
  EXPECT_EQ(changes.count(), 0);
  EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());

  EXPECT_THROW(tree.setDrive(root_ + "/gone"), IoError);
  EXPECT_EQ(tree.currentDrive(), root_);
  EXPECT_EQ(changes.count(), 0);

  tree.setDrive(root_ + "/Alpha");
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(tree.currentDrive(), root_ + "/Alpha");
  EXPECT_EQ(tree.currentFolder(), root_ + "/Alpha/");
  EXPECT_EQ(QDir::currentPath(), root_ + "/Alpha");
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  EXPECT_EQ(tree.topLevelItem(0)->text(0), root_ + "/Alpha");
  EXPECT_FALSE(tree.topLevelItem(0)->isExpanded());
  EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
}

}  // namespace
}  // namespace kestrino
