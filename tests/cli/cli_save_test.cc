// Where kestrino-cli saves its word list and report: what the target is
// decides between a file replaced whole and a stream written in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cli/cli_process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrino::test;

class CliSaveTest : public ::testing::Test {
 protected:
  // Open to everyone: the program may run as "nobody".
  void SetUp() override {
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(scan());
    write_file(scan() + "/a.txt", "alpha beta alpha\n");
  }

  std::string scan() const { return root_ + "/scan"; }
  kestrino::TempDir temp_;
  std::string root_ = temp_.path();
};

const QByteArray kSavedRows = "alpha (2)\r\nbeta (1)\r\n";

// A folder its user may write but not read (a drop box) cannot be synced
// after the rename: the list is saved all the same, with a warning.
TEST_F(CliSaveTest, FolderThatCannotBeSyncedGivesAWarningAndExitZero) {
  const std::string drop = root_ + "/drop";
  fs::create_directory(drop);
  fs::permissions(drop, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                            fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec);
  const std::string saved = drop + "/words.txt";
  const CliResult r = run_cli_unprivileged({"-w", "--save-words", q(saved), q(scan()), "*.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.startsWith("kestrino-cli: warning: ")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QByteArray::fromStdString(saved))) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("Nombre de mots: 3\n")) << r.out.toStdString();
  EXPECT_TRUE(QByteArray::fromStdString(read_file(saved)).endsWith(kSavedRows));
}

}  // namespace
