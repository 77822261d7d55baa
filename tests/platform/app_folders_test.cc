#include "platform/app_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "temp_dir.h"
#include "unprivileged.h"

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
  // Root writes into read-only folders: the owner of the folder checks it,
  // as an ordinary user, before and after taking away its write permission.
  if (::geteuid() == 0) {
    const UnprivilegedUser user = unprivileged_user();
    ASSERT_EQ(::chown(folder.path().c_str(), user.uid, user.gid), 0);
  }
  const int outcome = run_unprivileged([&] {
    const bool writable = folder_is_writable(folder.path());
    ::chmod(folder.path().c_str(), 0555);
    return (writable ? 0 : 1) | (folder_is_writable(folder.path()) ? 2 : 0);
  });
  EXPECT_EQ(outcome, 0) << "1: writable folder refused, 2: read-only folder accepted";
}

// The test binary's folder is the build tree, which can be written.
TEST(AppFoldersTest, ReportOfABuildTreeStaysBesideTheExecutable) {
  std::string exe, folder, report, words;
  ASSERT_TRUE(executable_path(exe).ok());
  ASSERT_TRUE(executable_folder(folder).ok());
  EXPECT_EQ(folder, exe.substr(0, exe.rfind('/') + 1));
  ASSERT_TRUE(report_path(report).ok());
  ASSERT_TRUE(words_folder(words).ok());
  EXPECT_EQ(report, folder + "out.htm");
  EXPECT_EQ(words, folder + "words");
}

}  // namespace
}  // namespace kestrino
