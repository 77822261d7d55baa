// kestrino-cli --files0-from: the entries named in a list of NUL-ended names.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <string>

#include "cli/cli_process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrino::test;

// A folder holding two files and a sub-folder, the run made inside it so
// that the names of the list are relative.
class CliNameListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(at("b.txt"), "one two\n");
    fs::create_directory(at("sub"));
    write_file(at("sub/a.txt"), "three\r\n");
  }
  std::string at(const std::string& name) const { return root_ + "/" + name; }
  CliResult run(const QStringList& args, const QByteArray& input = {}) const { return run_cli_in(root_, args, input); }

  kestrino::TempDir temp_;
  std::string root_ = temp_.path();
};

// The order of the list, not the order of names; the last name may end
// without its NUL.
TEST_F(CliNameListTest, CountsTheListedEntriesInTheListsOrder) {
  write_file(at("list"), std::string("sub/a.txt\0b.txt", 15));
  for (const QByteArray& input : {QByteArray("sub/a.txt\0b.txt\0", 16), QByteArray("sub/a.txt\0b.txt", 15)}) {
    const CliResult r = run({"--files0-from=-", "--per-file", "-w"}, input);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(with_fixed_time(r.out),
              "num_car car_significatif num_CR num_LF nb_mot path\n"
              "      7                5      1      1      1 sub/a.txt\n"
              "      8                6      0      1      2 b.txt\n"
              "Nombre de fichier ouvert: 2\n"
              "Nombre de caractères total: 15\n"
              "Nombre de caractères significatif: 11\n"
              "Nombre de CR: 1\n"
              "Nombre de LF: 2\n"
              "Nombre de mots: 3\n"
              "Temps: T ms\n"
              "three (1)\none (1)\ntwo (1)\n");
  }
  EXPECT_EQ(with_fixed_time(run({"--files0-from", "list", "-w"}).out),
            with_fixed_time(run({"--files0-from=-", "-w"}, QByteArray("sub/a.txt\0b.txt", 15)).out));
}

// A folder, a missing name and an empty name: each reported in its place,
// the first two counted as unreadable entries, as a folder's would be.
TEST_F(CliNameListTest, UnreadableMissingAndEmptyNamesAreReportedInOrder) {
  const QByteArray list("b.txt\0sub\0missing\0\0sub/a.txt\0", 29);
  const CliResult r = run({"--files0-from=-", "--json"}, list);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "kestrino-cli: sub: Is a directory\n"
            "kestrino-cli: missing: No such file or directory\n"
            "kestrino-cli: -:4: invalid zero-length file name\n");
  const QJsonObject doc = QJsonDocument::fromJson(r.out).object();
  EXPECT_EQ(doc["format"].toInt(), 1);
  EXPECT_EQ(doc["files0_from"], "-");
  EXPECT_FALSE(doc.contains("folder"));
  EXPECT_FALSE(doc.contains("mask"));
  EXPECT_EQ(doc["totals"]["file_count"].toInt(), 4);
  const QJsonArray entries = doc["entries"].toArray();
  ASSERT_EQ(entries.size(), 4);
  const char* const expected[][2] = {
      {"b.txt", "ok"}, {"sub", "unreadable"}, {"missing", "unreadable"}, {"sub/a.txt", "ok"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i]["path"], expected[i][0]);
    EXPECT_EQ(entries[i]["name"], expected[i][0]);
    EXPECT_EQ(entries[i]["status"], expected[i][1]);
  }
}

// As a folder that cannot be opened: told, the totals still printed.
TEST_F(CliNameListTest, AListThatCannotBeReadIsAFailure) {
  const struct {
    const char* list;
    const char* message;
  } cases[] = {
      {"no-list", "kestrino-cli: cannot open 'no-list' for reading: No such file or directory\n"},
      {"sub", "kestrino-cli: cannot read 'sub': Is a directory\n"},
  };
  for (const auto& c : cases) {
    const CliResult r = run({QStringLiteral("--files0-from=") + c.list});
    EXPECT_EQ(r.exit_code, 1) << c.list;
    EXPECT_EQ(r.err, c.message);
    EXPECT_TRUE(r.out.startsWith("Nombre de fichier ouvert: 0\n")) << r.out.toStdString();
  }
}

TEST_F(CliNameListTest, FolderMaskAndRecursionAreNotGivenWithAList) {
  const struct {
    QStringList args;
    const char* message;
  } cases[] = {
      {{"--files0-from=-", "."}, "FOLDER and MASK cannot be given with '--files0-from'"},
      {{"--files0-from=-", ".", "*.txt"}, "FOLDER and MASK cannot be given with '--files0-from'"},
      {{"-r", "--files0-from=-"}, "options '--files0-from' and '--recursive' exclude each other"},
      {{"--files0-from="}, "option '--files0-from' needs a file name ('-' for standard input)"},
      {{"--files0-from=-", "--top", "2"}, "options '--sort' and '--top' need '--words' or '--save-words'"},
  };
  for (const auto& c : cases) {
    const CliResult r = run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.startsWith(QByteArray("kestrino-cli: ") + c.message + "\n")) << r.err.toStdString();
  }
}

// The saved list's header names the list where it names a folder.
TEST_F(CliNameListTest, SavedWordsNameTheList) {
  const CliResult r = run({"--files0-from=-", "--save-words", "w.txt"}, QByteArray("b.txt", 5));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(at("w.txt")), "// Liste des mots du dossier - extension \r\none (1)\r\ntwo (1)\r\n");
}

}  // namespace
