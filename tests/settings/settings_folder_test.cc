#include "settings/settings_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/profile_file.h"
#include "settings/mask_history.h"
#include "settings/text_mode_setting.h"
#include "settings/window_settings.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

namespace fs = std::filesystem;

// A configuration folder of the test's own, as $XDG_CONFIG_HOME.
class SettingsFolderTest : public ::testing::Test {
 protected:
  SettingsFolderTest() {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    if (saved) saved_ = saved;
    had_ = saved != nullptr;
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
  }
  ~SettingsFolderTest() override {
    if (had_) {
      ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }
  std::string old_place(const std::string& name) const { return config_.at(name); }
  std::string new_place(const std::string& name) const { return config_.at("kestrino/" + name); }

  TempDir config_;
  std::string saved_;
  bool had_ = false;
};

// A history in the old layout, odd bytes included, so that a rewrite
// would show.
const std::string kOldHistory = "; kept\r\n[kestrino]\nnumber=2\n1=*.pas\n\n2=*.TXT  \n";

TEST_F(SettingsFolderTest, FilesOfTheOldPlaceMoveOnceWithTheirBytes) {
  config_.write("dalbret3.ini", kOldHistory);
  config_.write(".dalbret3.ini.lock", "");
  config_.write("kestrino-window.ini", "[window]\nwidth=640\nheight=480\n");
  config_.write("kestrino-text.ini", "[kestrino]\nencoding=utf-8\n");
  config_.write("other.ini", "not ours\n");
  ASSERT_TRUE(Move_settings_to_their_folder().ok());

  EXPECT_EQ(mask_history_path(), new_place("dalbret3.ini"));
  EXPECT_EQ(config_.read("kestrino/dalbret3.ini"), kOldHistory);
  EXPECT_EQ(Load_mask_history(), (std::vector<std::string>{"*.pas", "*.TXT  "}));
  EXPECT_EQ(Load_window_size()->width, 640);
  EXPECT_EQ(Load_text_mode(), TextMode::utf_8);
  for (const char* name : {"dalbret3.ini", ".dalbret3.ini.lock", "kestrino-window.ini", "kestrino-text.ini"}) {
    EXPECT_FALSE(fs::exists(old_place(name))) << name;
  }
  EXPECT_EQ(config_.read("other.ini"), "not ours\n");

  // Once: a file an earlier version leaves at the old place later stays there.
  config_.write("dalbret3.ini", "[kestrino]\nnumber=1\n1=*.old\n");
  ASSERT_TRUE(Move_settings_to_their_folder().ok());
  EXPECT_EQ(config_.read("kestrino/dalbret3.ini"), kOldHistory);
  EXPECT_EQ(config_.read("dalbret3.ini"), "[kestrino]\nnumber=1\n1=*.old\n");
}

TEST_F(SettingsFolderTest, NothingToMoveMakesNoFolder) {
  ASSERT_TRUE(Move_settings_to_their_folder().ok());
  EXPECT_FALSE(fs::exists(profile_folder()));
  Remember_mask("*.cc");  // the first mask makes the folder and the file
  EXPECT_EQ(config_.read("kestrino/dalbret3.ini"), "[kestrino]\nnumber=1\n1=*.cc\n");
}

// What is not a settings file at the old place is the user's business.
TEST_F(SettingsFolderTest, OnlyARegularFileMoves) {
  fs::create_directory(old_place("dalbret3.ini"));
  ASSERT_EQ(::mkfifo(old_place("kestrino-text.ini").c_str(), 0600), 0);
  config_.write("elsewhere.ini", "[window]\nwidth=800\nheight=600\n");
  fs::create_symlink(old_place("elsewhere.ini"), old_place("kestrino-window.ini"));
  ASSERT_TRUE(Move_settings_to_their_folder().ok());
  EXPECT_TRUE(fs::is_directory(old_place("dalbret3.ini")));
  EXPECT_TRUE(fs::is_fifo(old_place("kestrino-text.ini")));
  EXPECT_TRUE(fs::is_symlink(old_place("kestrino-window.ini")));
  EXPECT_FALSE(fs::exists(profile_folder()));
}

// A "kestrino" that is a file leaves no folder to move into: the failure
// names the file, which stays where it was, and the others move all the same.
TEST_F(SettingsFolderTest, AFileThatCannotMoveStaysAndIsNamed) {
  config_.write("kestrino", "");
  config_.write("dalbret3.ini", kOldHistory);
  const Status moved = Move_settings_to_their_folder();
  EXPECT_FALSE(moved.ok());
  EXPECT_NE(moved.message().find(profile_folder()), std::string::npos) << moved.message();
  EXPECT_EQ(config_.read("dalbret3.ini"), kOldHistory);
}

}  // namespace
}  // namespace kestrino
