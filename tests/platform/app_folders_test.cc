#include "platform/app_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/profile_file.h"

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
  const AppFolders f = choose_app_folders(exe.slash(), true, data.slash(), "/home/u");
  EXPECT_EQ(f.report_path, exe.slash() + "out.htm");
  EXPECT_EQ(f.words_folder, exe.slash() + "words");
  EXPECT_FALSE(f.uses_data_folder);
}

TEST(AppFoldersTest, ReadOnlyExecutableFolderSendsReportToDataFolder) {
  TempFolder exe, data;
  const AppFolders without_words = choose_app_folders(exe.slash(), false, data.slash(), "/home/u");
  EXPECT_EQ(without_words.report_path, data.slash() + "out.htm");
  EXPECT_EQ(without_words.words_folder, exe.slash() + "words");
  EXPECT_TRUE(without_words.uses_data_folder);

  fs::create_directory(data.slash() + "words");
  const AppFolders with_words = choose_app_folders(exe.slash(), false, data.slash(), "/home/u");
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

// Root may write /usr/bin, and a user ~/.local/bin: the "bin" folder of an
// installation is never taken for a portable copy, writable or not.
TEST(AppFoldersTest, AnInstalledProgramNeverWritesBesideItself) {
  TempFolder data;
  const struct {
    const char* exe_folder;
    bool beside;
  } cases[] = {
      {"/usr/bin/", false},
      {"/usr/local/bin/", false},
      {"/home/u/.local/bin/", false},
      {"/opt/kestrino/bin/", false},
      {"/bin/", false},
      {"/home/u/kestrino/build/src/ui/", true},
      {"/home/u/kestrino-1.0/", true},
      {"/home/u/binaries/", true},
      {"/home/u/bin.old/", true},
  };
  for (const auto& c : cases) {
    const AppFolders f = choose_app_folders(c.exe_folder, true, data.slash(), "/home/u");
    const std::string expected = c.beside ? std::string(c.exe_folder) + "out.htm" : data.slash() + "out.htm";
    EXPECT_EQ(f.report_path, expected) << c.exe_folder;
    EXPECT_EQ(f.uses_data_folder, !c.beside) << c.exe_folder;
  }
}

// An installation's "bin" holds no words: the chooser starts in the word
// folder when there is one, else at home, writable "bin" or not.
TEST(AppFoldersTest, AnInstalledChooserStartsInTheWordFolderOrAtHome) {
  TempFolder data;
  for (const bool writable : {false, true}) {
    fs::remove_all(data.slash() + "words");
    EXPECT_EQ(choose_app_folders("/usr/bin/", writable, data.slash(), "/home/u").words_folder, "/home/u");
    fs::create_directory(data.slash() + "words");
    EXPECT_EQ(choose_app_folders("/usr/bin/", writable, data.slash(), "/home/u").words_folder,
              data.slash() + "words");
  }
}

// Sets the variables for one test and puts back what was there.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const char* value) {
    if (saved_.find(name) == saved_.end()) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// The report, the word folder and the settings share one home: without
// HOME, the one the password database gives the user, not "/".
TEST(AppFoldersTest, WithoutHomeEveryFolderComesFromThePasswordDatabase) {
  const passwd* pw = ::getpwuid(::geteuid());
  if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] == '\0') {
    GTEST_SKIP() << "no home in the password database";
  }
  const std::string home = pw->pw_dir;
  ScopedEnvironment env;
  env.set("XDG_DATA_HOME", nullptr);
  env.set("XDG_CONFIG_HOME", nullptr);
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    env.set("HOME", value);
    SCOPED_TRACE(value ? "HOME empty" : "HOME unset");
    EXPECT_EQ(home_folder(), home);
    EXPECT_EQ(user_data_folder(), home + "/.local/share/kestrino/");
    EXPECT_EQ(user_config_folder(), home + "/.config");
    EXPECT_EQ(profile_path("dalbret3.ini"), home + "/.config/kestrino/dalbret3.ini");
  }
  env.set("HOME", "/home/elsewhere");
  EXPECT_EQ(user_data_folder(), "/home/elsewhere/.local/share/kestrino/");
  EXPECT_EQ(profile_path("dalbret3.ini"), "/home/elsewhere/.config/kestrino/dalbret3.ini");
  env.set("XDG_DATA_HOME", "/xdg/data");
  env.set("XDG_CONFIG_HOME", "/xdg/config");
  EXPECT_EQ(user_data_folder(), "/xdg/data/kestrino/");
  EXPECT_EQ(profile_path("dalbret3.ini"), "/xdg/config/kestrino/dalbret3.ini");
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
