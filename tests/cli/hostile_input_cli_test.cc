// kestrino-cli on hostile input: names holding a line break, ESC, bytes that
// are not UTF-8 or a leading "-", in every output; a 5 GiB file; a
// dictionary of 100,000 words. Standard output keeps the bytes as they are:
// they are data.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct SpawnResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

using kestrino::TempDir;
using kestrino::test::read_file;
using kestrino::test::write_file;

// Runs `program` in `folder` with the arguments as bytes (QProcess would
// pass them as text, and a name that is not UTF-8 would not survive), its
// standard output and error caught in files beside it.
SpawnResult run_in(const std::string& folder, const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out_path = folder + "/.stdout", err_path = folder + "/.stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  SpawnResult result;
  if (spawned != 0) return result;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  fs::remove(out_path);
  fs::remove(err_path);
  return result;
}

class HostileCliTest : public ::testing::Test {
 protected:
  SpawnResult run(const std::vector<std::string>& args) const { return run_in(root_, KESTRINO_CLI_PATH, args); }
  std::string at(const std::string& name) const { return temp_.at(name); }

  TempDir temp_;
  const std::string root_ = temp_.path();
};

// The folder itself is hostile too; it is named after "--", and every file
// argument is a relative name starting with "-".
const std::string kFolder = "-dir\nwith \x1b[31mred\x1b[0m \xff\xfe";
const std::vector<std::string> kNames = {"-n.txt", "new\nline.txt", "esc\x1b]0;title\x07.txt",
                                         "bad\xff\xc3.txt"};
const std::string kDictionary = "hostile\n\x1b[2J\n\xff\xfe\n";
const std::string kContent = "hostile words \x1b[2J \xff\xfe\n";

TEST_F(HostileCliTest, HostileNamesReachEveryOutputWhole) {
  fs::create_directory(at(kFolder));
  for (const std::string& name : kNames) write_file(at(kFolder + "/" + name), kContent);
  write_file(at("-dict.txt"), kDictionary);

  const SpawnResult r = run({"-w", "-d", "-dict.txt", "--save-words", "-saved.txt", "--report", "-report.htm",
                           "--", kFolder, "*.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Every entry was found and read by its exact name.
  const std::string total = std::to_string(kNames.size() * kContent.size());
  EXPECT_NE(r.out.find("Nombre de fichier ouvert: 4\nNombre de caract\xc3\xa8res total: " + total + "\n"),
            std::string::npos)
      << r.out;
  // Dictionary rows are data: their bytes reach standard output unchanged.
  EXPECT_NE(r.out.find("Dico:\nhostile (4)\n\x1b[2J (4)\n\xff\xfe (4)\n"), std::string::npos) << r.out;

  EXPECT_EQ(read_file(at("-saved.txt")),
            "// Liste des mots du dossier " + kFolder + " extension *.txt\r\nhostile (4)\r\nwords (4)\r\n2J (4)\r\n");
  const std::string report = read_file(at("-report.htm"));
  EXPECT_NE(report.find("Find path is " + kFolder + "<br>"), std::string::npos) << report;
  EXPECT_NE(report.find("<tr><td>\x1b[2J</td><td>4</td></tr>"), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with("</HTML>\r\n")) << "the report is whole";
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(root_), {}).size(), 4u) << "no temporary file left";
}

std::string json_text(const QJsonObject& object, const QString& key) {
  if (object.contains(key + "_b64"))
    return QByteArray::fromBase64(object[key + "_b64"].toString().toLatin1()).toStdString();
  return object[key].toString().toStdString();
}

TEST_F(HostileCliTest, HostileNamesInJsonParseAndGiveTheirBytesBack) {
  fs::create_directory(at(kFolder));
  for (const std::string& name : kNames) write_file(at(kFolder + "/" + name), kContent);
  const SpawnResult r = run({"--json", "--", kFolder, "*.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << r.out;
  const QJsonObject top = doc.object();
  EXPECT_EQ(json_text(top, "folder"), kFolder);
  std::vector<std::string> names;
  for (const QJsonValue& entry : top["entries"].toArray()) {
    names.push_back(json_text(entry.toObject(), "name"));
    EXPECT_EQ(json_text(entry.toObject(), "path"), kFolder + "/" + names.back());
    EXPECT_EQ(entry.toObject()["status"].toString(), "ok");
  }
  std::vector<std::string> expected = kNames;
  std::sort(expected.begin(), expected.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  // Control bytes are escaped, never raw, inside the JSON text.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find("\n"), r.out.size() - 1);
}

// 64-bit counters: a sparse 5 GiB file.
TEST_F(HostileCliTest, FiveGiBFileCountsExactlyWithDots) {
  const TempDir memory(TempDir::Place::memory);
  const std::string& base = memory.path();
  {
    std::ofstream out(base + "/big.bin", std::ios::binary);
    out << "x\n";
    out.seekp((5LL << 30) - 1);
    out << "\n";
  }
  const SpawnResult text = run({base, "*.bin"});
  const SpawnResult json = run({"--json", base, "*.bin"});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_NE(text.out.find("Nombre de caract\xc3\xa8res total: 5.368.709.120\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Nombre de LF: 2\n"), std::string::npos) << text.out;
  const QJsonObject totals = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object()["totals"].toObject();
  EXPECT_EQ(totals["num_car"].toInteger(), 5LL << 30);
}

// A line repeated among the first lines of the dictionary, which are
// listed together while the index is still small, over an empty folder:
// each line listed once, and the run ends at once.
TEST_F(HostileCliTest, LineRepeatedEarlyInTheDictionaryIsListedOnce) {
  std::string dictionary, rows;
  for (int i = 0; i <= 16; ++i) {
    dictionary += "w" + std::to_string(i) + "\n";
    rows += "w" + std::to_string(i) + " (0)\n";
  }
  write_file(at("repeat.txt"), dictionary + "w5\n");
  fs::create_directory(at("empty"));
  const SpawnResult r = run({"-d", at("repeat.txt"), at("empty"), "*.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const size_t dico = r.out.find("Dico:\n");
  ASSERT_NE(dico, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(dico), "Dico:\n" + rows);
}

// The peak memory of a run with a dictionary of 100,000 words over text
// that holds many of them, as GNU time measures it for the child alone.
TEST_F(HostileCliTest, HundredThousandWordDictionaryStaysSmall) {
  std::string dictionary, text;
  for (int i = 0; i < 100000; ++i) {
    const std::string word = "w" + std::to_string(i * 7919 % 1000003) + (i % 3 ? "x" : "");
    dictionary += word + "\n";
    if (i % 10 == 0) text += word + " ";
  }
  write_file(at("dict.txt"), dictionary);
  fs::create_directory(at("scan"));
  for (int copy = 0; copy < 8; ++copy) write_file(at("scan/t" + std::to_string(copy) + ".txt"), text);

  const SpawnResult r = run_in(root_, "/usr/bin/time",
                             {"-f", "%M", "-o", "rss.txt", KESTRINO_CLI_PATH, "-w", "-d", "dict.txt", "scan", "*.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Nombre de fichier ouvert: 8\n"), std::string::npos) << r.out;
  const long peak_kib = std::stol(read_file(at("rss.txt")));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' shadow memory (and quarantine) come on top.
  const long limit_kib = 4 * 64 * 1024;
#else
  const long limit_kib = 64 * 1024;
#endif
  EXPECT_LT(peak_kib, limit_kib);
  std::printf("peak RSS: %ld KiB\n", peak_kib);
}

}  // namespace
