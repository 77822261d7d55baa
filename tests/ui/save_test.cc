// "Sauvegarder...": the saved file's bytes, the offer to open it, a
// cancelled dialog, a replaced file and writes that fail.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/associated_program.h"
#include "platform/atomic_file.h"
#include "platform/fake_associated_programs.h"
#include "platform/fake_desktop.h"
#include "ui/fake_dialogs.h"
#include "ui/run_end.h"
#include "ui/unit1.h"

namespace kestrino {
namespace {

std::string bytes_of_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string expected_file(const std::string& folder, const std::string& mask,
                          const std::vector<std::string>& rows) {
  std::string out = "// Liste des mots du dossier " + folder + " extension " + mask + "\r\n";
  for (const std::string& row : rows) out += row + "\r\n";
  return out;
}

class SaveTest : public ::testing::Test {
 protected:
  // GIO reads the desktop once per process: made before any test runs.
  static void SetUpTestSuite() {
    desktop_ = new FakeDesktop;
    desktop_->set_default("text/plain", "\"" + desktop_->editor() + "\" %f");
  }
  static void TearDownTestSuite() { delete desktop_; }

  void SetUp() override {
    programs_.programs[".txt"] = {"text/plain", "plain text document"};
    services_.dialogs = &dialogs_;
    services_.associated_programs = &programs_;
    folder_ = QFile::encodeName(dir_.path()).toStdString();
  }

  // A run with the word list ticked over a folder of one file, so that the
  // save button is enabled and the window holds word rows.
  void run_with_words(TForm1& form) {
    const std::string scanned = folder_ + "/scanned";
    std::filesystem::create_directory(scanned);
    std::ofstream(scanned + "/a.pas") << "Begin end.\r\nbegin été\n";
    form.Edit_path->setText(QString::fromStdString(scanned));
    form.ComboBox1->setEditText("*.pas");
    form.CheckBox1->setChecked(true);
    form.Button_run->click();
    waitForRunEnd(form);
    ASSERT_TRUE(form.Button_sauver->isEnabled());
    ASSERT_FALSE(form.word_row_bytes().empty());
  }

  std::unique_ptr<TForm1> make_form() { return std::make_unique<TForm1>(services_); }

  static FakeDesktop* desktop_;
  QTemporaryDir dir_;
  std::string folder_;
  FakeDialogs dialogs_;
  FakeAssociatedPrograms programs_;
  Services services_;
};

FakeDesktop* SaveTest::desktop_ = nullptr;

TEST_F(SaveTest, WritesHeaderFromTheBoxesNowAndOffersToOpen) {
  const auto form = make_form();
  run_with_words(*form);
  // The boxes changed after the run name the folder and mask in the header.
  form->Edit_path->setText("c:\\a");
  form->ComboBox1->setEditText("*.txt é");
  const std::string path = folder_ + "/mots";  // no extension added
  dialogs_.files.push_back(QString::fromStdString(path));
  dialogs_.answers.push_back(Dialogs::Answer::no);
  form->Button_sauver->click();

  EXPECT_EQ(bytes_of_file(path), expected_file("c:\\a", "*.txt é", form->word_row_bytes()));
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  const FakeDialogs::Box& box = dialogs_.boxes[0];
  EXPECT_EQ(box.text, QString::fromUtf8(
                          "Voulez-vous ouvrir ce fichier avec le logiciel associé : \"plain text document\" ?"));
  EXPECT_EQ(box.caption, "Kestrino");
  EXPECT_EQ(box.buttons, Dialogs::Buttons::yesNo);
  EXPECT_EQ(box.icon, Dialogs::Icon::none);
  EXPECT_TRUE(programs_.launched.empty());

  // Yes starts the associated program on the chosen path.
  dialogs_.files.push_back(QString::fromStdString(path));
  form->Button_sauver->click();
  ASSERT_EQ(programs_.launched.size(), 1u);
  EXPECT_EQ(programs_.launched[0].path, path);
}

TEST_F(SaveTest, CancelWritesAndAsksNothing) {
  const auto form = make_form();
  run_with_words(*form);
  form->Button_sauver->click();  // no name queued: the dialog is cancelled
  EXPECT_EQ(dialogs_.save_dialogs, 1);
  EXPECT_TRUE(dialogs_.boxes.empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);  // "scanned" only
}

TEST_F(SaveTest, ReplacesAnExistingFileWithoutAQuestion) {
  const auto form = make_form();
  run_with_words(*form);
  const std::string path = folder_ + "/old.txt";
  std::ofstream(path) << std::string(10000, 'x');
  dialogs_.files.push_back(QString::fromStdString(path));
  dialogs_.answers.push_back(Dialogs::Answer::no);
  form->Button_sauver->click();
  EXPECT_EQ(bytes_of_file(path), expected_file(form->Edit_path->text().toStdString(), "*.pas",
                                               form->word_row_bytes()));
  EXPECT_EQ(dialogs_.boxes.size(), 1u);  // the offer to open, nothing else
}

TEST_F(SaveTest, FailedWriteShowsTheErrorKeepsTheOldFileAndOffersNothing) {
  const auto form = make_form();
  run_with_words(*form);
  const std::string old_path = folder_ + "/old.txt";
  std::ofstream(old_path) << "old words\r\n";
  std::filesystem::create_directory(folder_ + "/a folder");
  form->Edit_path->setText(QString(100000, 'p'));  // a file larger than the limit below

  // Root ignores permissions, so the failures are a missing folder, a
  // folder in the way and a file size limit that stops the write half-way.
  const std::string targets[] = {folder_ + "/missing/list.txt", folder_ + "/a folder", old_path};
  for (const std::string& target : targets) {
    dialogs_.boxes.clear();
    dialogs_.files.push_back(QString::fromStdString(target));
    const bool limit_size = target == old_path;
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    if (limit_size) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit small{4096, saved.rlim_max};
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    form->Button_sauver->click();
    if (limit_size) ::setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_EQ(dialogs_.boxes.size(), 1u) << target;
    EXPECT_EQ(dialogs_.boxes[0].icon, Dialogs::Icon::error) << target;
    EXPECT_EQ(dialogs_.boxes[0].caption, "Kestrino") << target;
    EXPECT_TRUE(dialogs_.boxes[0].text.contains(QString::fromStdString(target))) << target;
  }
  EXPECT_EQ(bytes_of_file(old_path), "old words\r\n");
  EXPECT_TRUE(programs_.launched.empty());
  // No temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a folder", "old.txt", "scanned"}));
}

// A folder that cannot be synced after the rename: the file is saved, so
// the window goes on as after any save and offers to open it.
TEST_F(SaveTest, FileSavedWithoutAFolderSyncStillGetsTheOffer) {
  const auto form = make_form();
  run_with_words(*form);
  const std::string path = folder_ + "/list.txt";
  dialogs_.files.push_back(QString::fromStdString(path));
  dialogs_.answers.push_back(Dialogs::Answer::no);
  set_folder_sync_for_testing([](const std::string&) { return EIO; });
  form->Button_sauver->click();
  set_folder_sync_for_testing(nullptr);
  EXPECT_EQ(bytes_of_file(path), expected_file(form->Edit_path->text().toStdString(), "*.pas",
                                               form->word_row_bytes()));
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].buttons, Dialogs::Buttons::yesNo);  // the offer, no error box
}

// Nothing reads a FIFO for the window, which must not wait: it says so in
// its error box, and the FIFO stays a FIFO.
TEST_F(SaveTest, AFifoIsRefusedAtOnce) {
  const auto form = make_form();
  run_with_words(*form);
  const std::string fifo = folder_ + "/list.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  dialogs_.files.push_back(QString::fromStdString(fifo));
  form->Button_sauver->click();
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].icon, Dialogs::Icon::error);
  EXPECT_TRUE(dialogs_.boxes[0].text.contains(QString::fromStdString(fifo))) << dialogs_.boxes[0].text.toStdString();
  EXPECT_TRUE(dialogs_.boxes[0].text.contains("FIFO")) << dialogs_.boxes[0].text.toStdString();
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(programs_.launched.empty());
}

// The list saved over the file it was counted from, or over the dictionary
// of that run, would lose it: the error box says so and nothing is written.
TEST_F(SaveTest, TheRunsOwnEntriesAndDictionaryAreRefused) {
  const auto form = make_form();
  const std::string dictionary = folder_ + "/dico.txt";
  std::ofstream(dictionary) << "begin\n";
  form->Edit_word->setText(QString::fromStdString(dictionary));
  run_with_words(*form);
  const std::string entry = folder_ + "/scanned/a.pas";
  const std::string entry_before = bytes_of_file(entry);
  const std::string link = folder_ + "/link-to-dico";
  std::filesystem::create_symlink(dictionary, link);
  const struct {
    std::string target;
    const char* said;
  } cases[] = {{entry, "an entry"}, {dictionary, "the dictionary"}, {link, "the dictionary"}};
  for (const auto& c : cases) {
    dialogs_.boxes.clear();
    dialogs_.files.push_back(QString::fromStdString(c.target));
    form->Button_sauver->click();
    ASSERT_EQ(dialogs_.boxes.size(), 1u) << c.target;
    EXPECT_EQ(dialogs_.boxes[0].icon, Dialogs::Icon::error) << c.target;
    EXPECT_TRUE(dialogs_.boxes[0].text.contains(QString::fromStdString(c.target))) << c.target;
    EXPECT_TRUE(dialogs_.boxes[0].text.contains(c.said)) << dialogs_.boxes[0].text.toStdString();
  }
  EXPECT_EQ(bytes_of_file(entry), entry_before);
  EXPECT_EQ(bytes_of_file(dictionary), "begin\n");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(programs_.launched.empty());
}

TEST_F(SaveTest, DesktopDefaultProgramGetsTheSavedFileAsOneArgument) {
  DesktopAssociatedPrograms programs;
  services_.associated_programs = &programs;
  const auto form = make_form();
  run_with_words(*form);
  for (const std::string name : {"mots.txt", "liste des \"mots\"; -x"}) {
    const std::string path = folder_ + "/" + name;
    dialogs_.files.push_back(QString::fromStdString(path));
    form->Button_sauver->click();
    EXPECT_EQ(desktop_->editor_args(), std::vector<std::string>{path});
    EXPECT_EQ(bytes_of_file(path), expected_file(form->Edit_path->text().toStdString(), "*.pas",
                                                 form->word_row_bytes()));
  }
  EXPECT_TRUE(dialogs_.boxes.back().text.endsWith("\"plain text document\" ?"));
}

}  // namespace
}  // namespace kestrino
