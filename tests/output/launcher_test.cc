#include "output/launcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/associations.h"
#include "platform/program_starter.h"

namespace kestrino {
namespace {

class RecordingStarter : public ProgramStarter {
 public:
  bool start(const CommandLine& command) override {
    started.push_back(command);
    return result;
  }
  std::vector<CommandLine> started;
  bool result = true;
};

using Keys = std::vector<std::pair<std::string, std::optional<std::string>>>;

// ".txt" names "txtfile"; the case adds the command keys.
Keys text_file_with(Keys commands) {
  Keys keys = {{".txt", "txtfile"}, {"txtfile", std::nullopt}};
  keys.insert(keys.end(), commands.begin(), commands.end());
  return keys;
}

const char kOpen[] = "txtfile\\shell\\open\\command";
const char kEdit[] = "txtfile\\shell\\edit\\command";
const char kFile[] = "C:\\w\\mots.txt";

TEST(ComposeCommandLineTest, ThreeWaysOfPuttingTheFileIn) {
  const struct {
    const char* command;
    const char* composed;
  } cases[] = {
      {"\"C:\\p.exe\" \"%1\"", "\"C:\\p.exe\" \"F\""},
      {"C:\\p.exe %1", "C:\\p.exe  \"F\""},
      {"C:\\p.exe \"%1\" /a /b", "C:\\p.exe \"F\""},
      {"C:\\p.exe %1 /a", "C:\\p.exe  \"F\""},
      {"%1 x.exe", " \"F\""},
      {"C:\\p.exe /dde", "C:\\p.exe  \"F\""},
      {"C:\\p.exe /dde /x", "C:\\p.exe  \"F\""},
      {"C:\\p.exe /DDE", "C:\\p.exe /DDE \"F\""},
      {"C:\\p.exe", "C:\\p.exe \"F\""},
      {"C:\\p.exe %1 \"%1\"", "C:\\p.exe  \"F\""},
  };
  for (const auto& c : cases) EXPECT_EQ(compose_command_line(c.command, "F"), c.composed) << c.command;
  const std::string long_name(5000, 'n');
  EXPECT_EQ(compose_command_line("p.exe \"%1\"", long_name), "p.exe \"" + long_name + "\"");
}

TEST(OpenWithAssociatedTest, PathsThroughTheAssociations) {
  const struct {
    const char* name;
    Keys keys;
    bool answer_yes;
    bool start_succeeds;
    bool asked;
    std::optional<std::string> started;  // the composed text, when started
    bool result;
  } cases[] = {
      {"edit command before open command",
       text_file_with({{kEdit, "\"C:\\e.exe\" \"%1\""}, {kOpen, "\"C:\\o.exe\" \"%1\""}}), true, true, true,
       "\"C:\\e.exe\" \"C:\\w\\mots.txt\"", true},
      {"open command when no edit command", text_file_with({{kOpen, "C:\\o.exe %1"}}), true, true, true,
       "C:\\o.exe  \"C:\\w\\mots.txt\"", true},
      {"edit key without value is not passed over", text_file_with({{kEdit, std::nullopt}, {kOpen, "o.exe"}}),
       true, true, false, std::nullopt, false},
      {"capital E then small letters asks nothing", text_file_with({{kOpen, "C:\\App.Exe %1"}}), true, true,
       false, std::nullopt, false},
      {"capitals EXE pass", text_file_with({{kOpen, "C:\\APP.EXE %1"}}), true, true, true,
       "C:\\APP.EXE  \"C:\\w\\mots.txt\"", true},
      {"a program found on PATH passes", text_file_with({{kOpen, "sh \"%1\""}}), true, true, true,
       "sh \"C:\\w\\mots.txt\"", true},
      {"a command naming no executable asks nothing", text_file_with({{kOpen, "no-such-editor %1"}}), true,
       true, false, std::nullopt, false},
      {"answer No starts nothing", text_file_with({{kOpen, "o.exe %1"}}), false, true, true, std::nullopt,
       false},
      {"start that fails", text_file_with({{kOpen, "o.exe %1"}}), true, false, true, "o.exe  \"C:\\w\\mots.txt\"",
       false},
      {"extension not registered", {{".doc", "docfile"}}, true, true, false, std::nullopt, false},
      {"extension without type name", {{".txt", std::nullopt}, {"txtfile", std::nullopt}}, true, true, false,
       std::nullopt, false},
      {"type key missing", {{".txt", "txtfile"}, {kOpen, "o.exe %1"}}, true, true, false, std::nullopt, false},
      {"no command key", text_file_with({{"txtfile\\shell\\print\\command", "p.exe %1"}}), true, true, false,
       std::nullopt, false},
  };
  for (const auto& c : cases) {
    MemoryAssociationStore store;
    for (const auto& [path, value] : c.keys) store.add(path, value);
    RecordingStarter starter;
    starter.result = c.start_succeeds;
    int questions = 0;
    int repaints = 0;
    const auto ask = [&](const std::string&, const std::string&) {
      ++questions;
      return c.answer_yes;
    };
    const bool result = Open_with_associated(ask, [&] { ++repaints; }, store, starter, ".txt", kFile);

    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(questions, c.asked ? 1 : 0) << c.name;
    EXPECT_EQ(repaints, c.asked && c.answer_yes ? 1 : 0) << c.name;
    ASSERT_EQ(starter.started.size(), c.started ? 1u : 0u) << c.name;
    if (c.started) {
      EXPECT_EQ(starter.started[0].text(), *c.started) << c.name;
      EXPECT_EQ(starter.started[0].file_name, kFile) << c.name;
    }
    EXPECT_EQ(store.open_count(), 0u) << c.name;
    EXPECT_EQ(store.opened(), store.closed()) << c.name;
  }
}

TEST(OpenWithAssociatedTest, QuestionNamesTheTypeAndKeysCloseInReverse) {
  MemoryAssociationStore store;
  for (const auto& [path, value] : text_file_with({{kOpen, "\"C:\\o.exe\" \"%1\""}})) store.add(path, value);
  RecordingStarter starter;
  std::string question;
  std::string caption;
  const auto ask = [&](const std::string& q, const std::string& c) {
    question = q;
    caption = c;
    return true;
  };
  EXPECT_TRUE(Open_with_associated(ask, nullptr, store, starter, ".txt", "a \"b\".txt"));
  EXPECT_EQ(question, "Voulez-vous ouvrir ce fichier avec le logiciel associé : \"txtfile\" ?");
  EXPECT_EQ(caption, "Kestrino");
  EXPECT_EQ(store.close_order(), (std::vector<std::string>{kOpen, "txtfile", ".txt"}));
  // The file name stays apart from the line, so it reaches the program whole.
  ASSERT_EQ(starter.started.size(), 1u);
  EXPECT_EQ(starter.started[0].line, "\"C:\\o.exe\" \"" + kFileNameToken + "\"");
  EXPECT_EQ(starter.started[0].file_name, "a \"b\".txt");
}

}  // namespace
}  // namespace kestrino
