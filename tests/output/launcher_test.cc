/*
 * Checks Open_with_associated, which finds the program tied to a file extension and asks a yes/no
 * question quoting that program's description. On Yes it calls the repaint callback and launches
 * the program on the path. The first tests use FakeAssociatedPrograms, which records each launch
 * or can be made to fail one. The later tests use DesktopAssociatedPrograms on a FakeDesktop,
 * whose default editor records the arguments it gets, including when it is started through a
 * terminal.
 */
#include "output/launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/associated_program.h"
#include "platform/fake_associated_programs.h"
#include "platform/fake_desktop.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

// The description, not the content type, is the text the question quotes.
const AssociatedProgram kTextEditor{"text/plain", "plain text document"};

TEST(OpenWithAssociatedTest, AsksOnlyWhenAProgramExistsAndStartsItOnlyOnYes) {
  // The first three flags set up the case; asked, launched and result are what it should produce.
  // result is true only when a launch was made and succeeded.
  const struct {
    const char* name;
    bool has_program;
    bool answer_yes;
    bool launch_fails;
    bool asked;
    bool launched;
    bool result;
  } cases[] = {
      {"no program: nothing shown", false, true, false, false, false, false},
      {"Yes starts the program", true, true, false, true, true, true},
      {"No starts nothing", true, false, false, true, false, false},
      {"a start that fails stays silent", true, true, true, true, true, false},
  };
  for (const auto& c : cases) {
    FakeAssociatedPrograms programs;
    // Only ".txt" is given a program, so any other extension finds none and nothing is asked.
    if (c.has_program) programs.programs[".txt"] = kTextEditor;
    programs.launch_fails = c.launch_fails;
    int questions = 0;
    int repaints = 0;
    const auto ask = [&](const std::string&, const std::string&) {
      ++questions;
      return c.answer_yes;
    };
    // The repaint callback is counted to check that it runs only after a Yes.
    const bool result = Open_with_associated(ask, [&] { ++repaints; }, programs, ".txt", "/w/mots.txt");

    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(questions, c.asked ? 1 : 0) << c.name;
    EXPECT_EQ(repaints, c.asked && c.answer_yes ? 1 : 0) << c.name;  // repainted once answered Yes
    ASSERT_EQ(programs.launched.size(), c.launched ? 1u : 0u) << c.name;
    if (c.launched) {
      EXPECT_EQ(programs.launched[0].content_type, "text/plain") << c.name;
      EXPECT_EQ(programs.launched[0].path, "/w/mots.txt") << c.name;
    }
  }
}

TEST(OpenWithAssociatedTest, QuestionNamesTheKindOfFileInWords) {
  FakeAssociatedPrograms programs;
  programs.programs[".txt"] = kTextEditor;
  std::string question;
  std::string caption;
  const auto ask = [&](const std::string& q, const std::string& c) {
    question = q;
    caption = c;
    return false;
  };
  // A null repaint callback is accepted. The path, quotes included, does not appear in the
  // question.
  EXPECT_FALSE(Open_with_associated(ask, nullptr, programs, ".txt", "a \"b\".txt"));
  EXPECT_EQ(question, "Voulez-vous ouvrir ce fichier avec le logiciel associé : \"plain text document\" ?");
  EXPECT_EQ(caption, "Kestrino");
  // ".md" has no program here, so ask is not called.
  EXPECT_FALSE(Open_with_associated(ask, nullptr, programs, ".md", "a.md"));  // asked once only
}

// The desktop's own defaults: a plain editor for text files and one that
// asks for a terminal for Markdown files. GIO reads the desktop once per
// process, so it is made before the first test of the suite.
class DesktopLauncherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new FakeDesktop;
    const std::string quoted_editor = "\"" + desktop_->editor() + "\"";
    // %f takes one file. Quoting the editor path keeps it a single word when the command line is
    // split.
    desktop_->set_default("text/plain", quoted_editor + " %f");
    // The final true marks this default as needing a terminal; %F and %i are the desktop-entry
    // file-list and icon codes.
    desktop_->set_default("text/markdown", quoted_editor + " %F %i", true);
  }
  // The desktop is deleted only after the last test of the suite.
  static void TearDownTestSuite() { delete desktop_; }

  static FakeDesktop* desktop_;
};

FakeDesktop* DesktopLauncherTest::desktop_ = nullptr;

TEST_F(DesktopLauncherTest, SavedFileReachesThePlainAndTheTerminalEditorWhole) {
  const TempDir saved;
  const std::string cwd = std::filesystem::current_path().string();
  // The file as given, and as the editor must receive it.
  const std::pair<std::string, std::string> files[] = {
      {saved.write("mots", "w (1)\r\n"), saved.at("mots")},
      {saved.write("liste des \"mots\"; 'x' $HOME", ""), saved.at("liste des \"mots\"; 'x' $HOME")},
      {saved.write("-n", ""), saved.at("-n")},
      {"-n", cwd + "/-n"},  // relative: made absolute, so never an option
  };
  // This reads the defaults that SetUpTestSuite gave the desktop, not a recorded table.
  DesktopAssociatedPrograms programs;
  for (const char* extension : {".txt", ".md"}) {
    const bool in_terminal = std::string(extension) == ".md";
    for (const auto& [given, received] : files) {
      std::string question;
      const auto yes = [&](const std::string& q, const std::string&) {
        question = q;
        return true;
      };
      ASSERT_TRUE(Open_with_associated(yes, nullptr, programs, extension, given)) << extension << " " << given;
      // The editor must get exactly one argument, the absolute path. Quotes, the semicolon, $HOME
      // and a leading dash pass through without being split or expanded, and without being read as
      // an option.
      EXPECT_EQ(desktop_->editor_args(), std::vector<std::string>{received}) << extension << " " << given;
      if (in_terminal) {
        // When the file is opened through a terminal, the editor and the file must be the
        // terminal's last two arguments.
        const std::vector<std::string> terminal = desktop_->terminal_args();
        ASSERT_GE(terminal.size(), 2u) << given;
        EXPECT_EQ(std::vector<std::string>(terminal.end() - 2, terminal.end()),
                  (std::vector<std::string>{desktop_->editor(), received}));
      }
      EXPECT_EQ(question, std::string("Voulez-vous ouvrir ce fichier avec le logiciel associé : \"") +
                              (in_terminal ? "Markdown document" : "plain text document") + "\" ?");
    }
  }
}

}  // namespace
}  // namespace kestrino
