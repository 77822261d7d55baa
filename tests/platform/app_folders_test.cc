#include "platform/app_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "temp_dir.h"

namespace kestrino {
namespace {

namespace fs = std::filesystem;

// The folders under test, each named with its trailing "/".
class TempFolder : public TempDir {
 public:
  std::string slash() const { return path() + "/"; }
};

TEST(AppFoldersTest, UserDataFolderFollowsXdgDataHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/data", "/home/u", "/data/kestrino/"},
      {nullptr, "/home/u", "/home/u/.local/share/kestrino/"},
      {"", "/home/u", "/home/u/.local/share/kestrino/"},
      {"relative/data", "/home/u", "/home/u/.local/share/kestrino/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_data_folder(c.xdg, c.home), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(AppFoldersTest, WritableExecutableFolderKeepsBothBesideIt) {
  TempFolder exe, data;
  fs::create_directory(data.slash() + "words");
  const AppFolders f = choose_app_folders(exe.slash(), true, data.slash());
  EXPECT_EQ(f.report_path, exe.slash() + "out.htm");
  EXPECT_EQ(f.words_folder, exe.slash() + "words");
  EXPECT_FALSE(f.uses_data_folder);
}

TEST(AppFoldersTest, ReadOnlyExecutableFolderSendsReportToDataFolder) {
  TempFolder exe, data;
  const AppFolders without_words = choose_app_folders(exe.slash(), false, data.slash());
  EXPECT_EQ(without_words.report_path, data.slash() + "out.htm");
  EXPECT_EQ(without_words.words_folder, exe.slash() + "words");
  EXPECT_TRUE(without_words.uses_data_folder);

  fs::create_directory(data.slash() + "words");
  const AppFolders with_words = choose_app_folders(exe.slash(), false, data.slash());
  EXPECT_EQ(with_words.report_path, data.slash() + "out.htm");
  EXPECT_EQ(with_words.words_folder, data.slash() + "words");
}

TEST(AppFoldersTest, FolderIsWritable) {
  TempFolder folder;
  EXPECT_TRUE(folder_is_writable(folder.path()));
  EXPECT_FALSE(folder_is_writable(folder.slash() + "missing"));
  EXPECT_FALSE(folder_is_writable(""));
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ::chmod(folder.path().c_str(), 0555);
  EXPECT_FALSE(folder_is_writable(folder.path()));
}

// The test binary's folder is the build tree, which can be written.
TEST(AppFoldersTest, ReportOfABuildTreeStaysBesideTheExecutable) {
  EXPECT_EQ(report_path(), executable_folder() + "out.htm");
  EXPECT_EQ(words_folder(), executable_folder() + "words");
}

}  // namespace
}  // namespace kestrino
