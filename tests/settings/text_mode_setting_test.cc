/*
 * Tests the text mode setting file. Load_text_mode matches the section, key and value without
 * regard to case, and falls back to automatic for a missing file or an unknown value.
 * Remember_text_mode writes the value in lower case and keeps the file's other lines.
 */
#include "settings/text_mode_setting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "scratch_file.h"
#include "settings/mask_history.h"

namespace kestrino {
namespace {

class TextModeSettingTest : public ScratchFileTest {
 protected:
  TextModeSettingTest() : ScratchFileTest("kestrino-text.ini") {}
};

TEST_F(TextModeSettingTest, RememberAndLoad) {
  const struct {
    const char* before;  // null: no file
    TextMode loaded;
  } reads[] = {
      {nullptr, TextMode::automatic},
      {"[kestrino]\nencoding=utf-8\n", TextMode::utf_8},
      {"[KESTRINO]\nEncoding=UTF-8\n", TextMode::utf_8},
      {"[kestrino]\nencoding=windows-1252\n", TextMode::windows_1252},
      {"[kestrino]\nencoding=Auto\n", TextMode::automatic},
      {"[kestrino]\nencoding=klingon\n", TextMode::automatic},
  };
  for (const auto& r : reads) {
    std::filesystem::remove(path_);
    if (r.before) put(r.before);
    EXPECT_EQ(Load_text_mode(path_), r.loaded) << (r.before ? r.before : "no file");
  }
  // The "; mine" line survives every rewrite, and only the encoding value changes.
  put("; mine\n[kestrino]\nencoding=windows-1252\n");
  Remember_text_mode(TextMode::utf_8, path_);
  EXPECT_EQ(bytes(), "; mine\n[kestrino]\nencoding=utf-8\n");
  Remember_text_mode(TextMode::automatic, path_);
  EXPECT_EQ(bytes(), "; mine\n[kestrino]\nencoding=auto\n");
  Remember_text_mode(TextMode::windows_1252, path_);
  EXPECT_EQ(Load_text_mode(path_), TextMode::windows_1252);
}

TEST_F(TextModeSettingTest, LivesBesideTheMaskHistoryInAFileOfItsOwn) {
  setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
  Remember_mask("*.txt");
  Remember_text_mode(TextMode::utf_8);
  EXPECT_EQ(Load_text_mode(), TextMode::utf_8);
  // The mask history's size equals its one mask entry, which shows that the text mode went into a
  // separate file in the same folder.
  EXPECT_EQ(std::filesystem::path(text_mode_setting_path()).parent_path(),
            std::filesystem::path(mask_history_path()).parent_path());
  EXPECT_EQ(std::filesystem::file_size(mask_history_path()), std::string("[kestrino]\nnumber=1\n1=*.txt\n").size());
}

}  // namespace
}  // namespace kestrino
