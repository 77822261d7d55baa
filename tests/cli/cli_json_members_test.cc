// Every member that kestrino-cli --json writes is described in the JSON
// OUTPUT section of its manual page.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>
#include <set>
#include <string>

#include "cli/cli_process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrino::test;

void collect_members(const QJsonValue& value, std::set<QString>& names) {
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      names.insert(it.key());
      collect_members(it.value(), names);
    }
  } else if (value.isArray()) {
    for (const QJsonValue& item : value.toArray()) collect_members(item, names);
  }
}

// The section's roff source, from its heading to the next one, without
// the changes of font ("\fBformat\fR" reads "format").
QString json_section_of_the_manual() {
  const QString page = QString::fromStdString(read_file(KESTRINO_SOURCE_DIR "/data/kestrino-cli.1"));
  const qsizetype start = page.indexOf(QStringLiteral("\n.SH JSON OUTPUT\n"));
  if (start < 0) return {};
  QString section = page.mid(start, page.indexOf(QStringLiteral("\n.SH "), start + 1) - start);
  static const QRegularExpression font_change(QStringLiteral(R"(\\f[BIRP])"));
  return section.remove(font_change);
}

// Runs that give every kind of member between them: words, a dictionary
// loaded and one missing, an unreadable entry, names that are not UTF-8,
// the automatic mode and a list of names.
TEST(CliJsonMembersTest, EveryMemberIsDescribedInTheManualPage) {
  const kestrino::TempDir temp;
  const std::string root = temp.path();
  fs::create_directories(root + "/scan\xe9/sub.txt");
  write_file(root + "/scan\xe9/a\xe9.txt", "caf\xe9 au lait\n");
  write_file(root + "/scan\xe9/b.txt", "plain words\n");
  write_file(root + "/dico\xe9.txt", "lait\n\xe9t\xe9\n");
  write_file(root + "/list\xe9", std::string("scan\xe9/b.txt\0", 12));
  // Names that are not UTF-8 go on the command line through the shell,
  // byte for byte ("\351" is 0xE9).
  const char* const runs[] = {
      R"sh("$0" --json --encoding auto -w -d "$(printf 'dico\351.txt')" "$(printf 'scan\351')" "$(printf '*.tx\351')")sh",
      R"sh("$0" --json --encoding auto -w -d "$(printf 'dico\351.txt')" "$(printf 'scan\351')" '*.txt')sh",
      R"sh("$0" --json -d missing.txt "$(printf 'scan\351')" '*.txt')sh",
      R"sh("$0" --json --files0-from="$(printf 'list\351')")sh",
  };
  std::set<QString> members;
  for (const char* run : runs) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(root));
    process.start(QStringLiteral("/bin/sh"), {"-c", QString::fromLatin1(run), QStringLiteral(KESTRINO_CLI_PATH)});
    ASSERT_TRUE(process.waitForFinished(60000));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(process.readAllStandardOutput(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run << ": " << process.readAllStandardError().toStdString();
    collect_members(doc.object(), members);
  }
  for (const char* expected : {"format", "folder", "mask", "files0_from", "encoding", "totals", "entries", "words",
                               "dictionary", "loaded", "reason", "name_b64", "path_b64", "folder_b64", "mask_b64",
                               "files0_from_b64", "file_b64", "word_b64"}) {
    EXPECT_EQ(members.count(QString::fromLatin1(expected)), 1u) << "no run gave '" << expected << "': a case is missing";
  }

  const QString section = json_section_of_the_manual();
  ASSERT_FALSE(section.isEmpty()) << "no JSON OUTPUT section in kestrino-cli.1";
  for (const QString& member : members) {
    const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9_])") + member + QStringLiteral("(?![A-Za-z0-9_])"));
    EXPECT_TRUE(section.contains(word)) << "'" << member.toStdString() << "' is not described under JSON OUTPUT";
  }
}

}  // namespace
