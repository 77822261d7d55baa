#include "platform/associated_program.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/fake_desktop.h"
#include "platform/file_opener.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

// GIO reads the desktop once per process: every test shares one fake
// desktop made before the first GIO call.
class DesktopProgramsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new FakeDesktop;
    desktop_->set_default("text/plain", "\"" + desktop_->editor() + "\" %f");
    desktop_->set_default("image/jpeg", "no-such-program-here %f");
  }
  static void TearDownTestSuite() { delete desktop_; }

  static FakeDesktop* desktop_;
};

FakeDesktop* DesktopProgramsTest::desktop_ = nullptr;

TEST_F(DesktopProgramsTest, ExtensionGivesTheKindAndOnlyAProgramThatCanStart) {
  const struct {
    const char* extension;
    std::optional<std::string> content_type;
    std::string file_kind;
  } cases[] = {
      {".txt", "text/plain", "plain text document"},
      {".c", "text/x-csrc", "C source code"},  // a kind of text: the text editor opens it
      {".png", std::nullopt, ""},              // no program for the kind
      {".jpg", std::nullopt, ""},              // its program is missing
      {".zzqqxx", std::nullopt, ""},           // a kind the desktop does not know
      {"txt", std::nullopt, ""},
      {".", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"./a.txt", std::nullopt, ""},
  };
  DesktopAssociatedPrograms programs;
  for (const auto& c : cases) {
    const std::optional<AssociatedProgram> program = programs.program_for_extension(c.extension);
    ASSERT_EQ(program.has_value(), c.content_type.has_value()) << c.extension;
    if (!program) continue;
    EXPECT_EQ(program->content_type, *c.content_type) << c.extension;
    EXPECT_EQ(program->file_kind, c.file_kind) << c.extension;
  }
}

TEST_F(DesktopProgramsTest, LaunchFailsWithoutAProgramForTheKind) {
  const Status status = DesktopAssociatedPrograms().launch({"image/png", "PNG image"}, "/w/a.png");
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("/w/a.png"), std::string::npos) << status.message();
}

TEST_F(DesktopProgramsTest, FileOpenerStartsTheProgramForTheFileContent) {
  const TempDir dir;
  const std::string text = dir.write("notes with spaces", "plain words\n");  // text without an extension
  ASSERT_TRUE(DesktopFileOpener().open(text).ok());
  EXPECT_EQ(desktop_->editor_args(), std::vector<std::string>{text});

  const Status folder = DesktopFileOpener().open(dir.path());  // no program opens a folder here
  EXPECT_FALSE(folder.ok());
  EXPECT_NE(folder.message().find(dir.path()), std::string::npos) << folder.message();
}

}  // namespace
}  // namespace kestrino
