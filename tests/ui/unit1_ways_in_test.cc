// What the window remembers of the last run from one start to the next, and
// the ways a folder or a dictionary comes in: dropped, or named on the
// command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "settings/window_settings.h"
#include "ui/fake_dialogs.h"
#include "ui/run_end.h"
#include "ui/unit1.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace kestrino {
namespace {

class WaysInTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data").constData(), 1);
  }

  void SetUp() override {
    std::remove(window_settings_path().c_str());  // a fresh profile
    services_.dialogs = &dialogs_;
    services_.reportPath = [this](std::string& path) {
      path = QFile::encodeName(dir_.path() + "/out.htm").toStdString();
      return Status();
    };
    folder_ = dir_.path() + "/scanned";
    ASSERT_TRUE(QDir().mkpath(folder_));
    dictionary_ = dir_.path() + "/words.txt";
    std::ofstream(QFile::encodeName(dictionary_).toStdString()) << "alpha\n";
    std::ofstream(QFile::encodeName(folder_ + "/a.pas").toStdString()) << "alpha beta\n";
    start();
  }

  // A new start of the program.
  void start() {
    form_.reset();
    first_change_seen = false;
    form_ = std::make_unique<TForm1>(services_);
    form_->show();
    QCoreApplication::processEvents();
  }

  void run(bool words, bool subFolders) {
    form_->Edit_path->setText(folder_);
    form_->Edit_word->setText(dictionary_);
    form_->CheckBox1->setChecked(words);
    form_->CheckBox_subfolders->setChecked(subFolders);
    form_->Button_run->click();
    waitForRunEnd(*form_);
  }

  QTemporaryDir dir_;
  QString folder_, dictionary_;
  FakeDialogs dialogs_;
  Services services_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(WaysInTest, AFreshProfileShowsTheDesignTexts) {
  EXPECT_EQ(form_->Edit_path->text(), "c:\\a");
  EXPECT_EQ(form_->ComboBox1->currentText(), "*.pas");
  EXPECT_EQ(form_->Edit_word->text(), "");
  EXPECT_FALSE(form_->CheckBox1->isChecked());
  EXPECT_FALSE(form_->CheckBox_subfolders->isChecked());
}

TEST_F(WaysInTest, WhatTheLastRunWasGivenComesBackAtTheNextStart) {
  for (const bool ticked : {true, false}) {
    SCOPED_TRACE(ticked ? "ticked" : "unticked");
    run(ticked, ticked);
    // Typed after the run, never run: not remembered.
    form_->Edit_path->setText(dir_.path());
    start();
    EXPECT_EQ(form_->Edit_path->text(), folder_);
    EXPECT_EQ(form_->Edit_word->text(), dictionary_);
    EXPECT_EQ(form_->CheckBox1->isChecked(), ticked);
    EXPECT_EQ(form_->CheckBox_subfolders->isChecked(), ticked);
    EXPECT_EQ(form_->ComboBox1->currentText(), "*.pas");  // the mask box keeps its design text
  }
}

// A tick is kept without a run; the folder only with one.
TEST_F(WaysInTest, TheCheckBoxesAreKeptAsTickedBetweenRuns) {
  form_->CheckBox_subfolders->setChecked(true);
  form_->Edit_path->setText(folder_);
  start();
  EXPECT_TRUE(form_->CheckBox_subfolders->isChecked());
  EXPECT_FALSE(form_->CheckBox1->isChecked());
  EXPECT_EQ(form_->Edit_path->text(), "c:\\a");
  run(true, false);
  form_->CheckBox1->setChecked(false);
  start();
  EXPECT_FALSE(form_->CheckBox1->isChecked());
  EXPECT_FALSE(form_->CheckBox_subfolders->isChecked());
  EXPECT_EQ(form_->Edit_path->text(), folder_);
}

TEST_F(WaysInTest, AFolderGoneSinceTheLastRunIsNotOffered) {
  run(false, true);
  ASSERT_TRUE(QFile::remove(folder_ + "/a.pas"));
  ASSERT_TRUE(QDir().rmdir(folder_));
  start();
  EXPECT_EQ(form_->Edit_path->text(), "c:\\a");
  EXPECT_EQ(form_->Edit_word->text(), dictionary_);  // the dictionary is told missing when run
  EXPECT_TRUE(form_->CheckBox_subfolders->isChecked());
}

// A path dropped on the window or on an edit box: a folder is the folder
// anywhere, a file is the dictionary on "File words:" alone; the rest
// changes nothing, nor is the URL typed in.
TEST_F(WaysInTest, ADroppedFolderOrDictionaryFillsItsField) {
  const QString other = dir_.path() + "/other";
  ASSERT_TRUE(QDir().mkpath(other));
  const struct {
    const char* where;
    QString path;
    bool accepted;
    QString folder, words;
  } cases[] = {
      {"window", other, true, other, ""},
      {"window", dictionary_, false, "c:\\a", ""},
      {"Find path:", other, true, other, ""},
      {"Find path:", dictionary_, false, "c:\\a", ""},
      {"File words:", dictionary_, true, "c:\\a", dictionary_},
      {"File words:", other, true, other, ""},
      {"File words:", dir_.path() + "/missing.txt", false, "c:\\a", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " " + c.path.toStdString());
    start();
    QWidget* target = QString(c.where) == "window"       ? static_cast<QWidget*>(form_.get())
                      : QString(c.where) == "Find path:" ? form_->Edit_path
                                                         : form_->Edit_word;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(c.path)});
    data.setText(QUrl::fromLocalFile(c.path).toString());  // as file managers offer it too
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_EQ(form_->Edit_path->text(), c.folder);
    EXPECT_EQ(form_->Edit_word->text(), c.words);
  }
}

TEST_F(WaysInTest, AFolderNamedOnTheCommandLineIsMadeAbsolute) {
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  form_->takeFolderArgument("scanned/../scanned");
  QDir::setCurrent(before);
  EXPECT_EQ(form_->Edit_path->text(), folder_);
}

// Answered without a display, and the program ends there.
TEST(WindowCommandLineTest, HelpAndVersionPrintAndExit) {
  const struct {
    const char* option;
    const char* printed;
  } cases[] = {{"--version", "Kestrino " KESTRINO_VERSION "\n"}, {"--help", "[FOLDER]"}};
  for (const auto& c : cases) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(env);
    program.start(KESTRINO_WINDOW_PATH, {c.option});
    ASSERT_TRUE(program.waitForFinished(30000)) << c.option;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << c.option;
    EXPECT_TRUE(QString::fromLocal8Bit(program.readAllStandardOutput()).contains(c.printed)) << c.option;
  }
}

}  // namespace
}  // namespace kestrino
