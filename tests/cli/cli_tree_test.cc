// kestrino-cli over folder trees (-r), with per-entry counters (--json,
// --per-file, --csv) and the order and number of the word rows.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

class CliTreeTest : public ::testing::Test {
 protected:
  // Open to everyone: the program may run as "nobody".
  void SetUp() override {
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }

  // scan/ holds, besides its own files, a folder whose name matches the
  // mask, a hidden folder, a folder nobody may read, links to itself, to a
  // folder and to a file, and a FIFO two levels down.
  std::string make_tree() {
    const std::string s = scan();
    for (const char* folder : {"", "/dir.txt", "/.hidden", "/locked", "/sub", "/sub/deep"}) {
      fs::create_directory(s + folder);
    }
    // "alpha beta\n" is 11 bytes with one LF and two words, the first row of the expected table.
    write_file(s + "/a.txt", "alpha beta\n");
    // Four bytes of "Beta", then CR and LF, then five of "gamma" and a trailing space: 12 bytes,
    // one CR, one LF, two words.
    write_file(s + "/b c.txt", "Beta\r\ngamma ");
    write_file(s + "/notes.md", "not matched\n");
    write_file(s + "/dir.txt/inner.txt", "inner\n");
    write_file(s + "/.hidden/h.txt", "hidden\n");
    write_file(s + "/locked/x.txt", "never read\n");
    write_file(s + "/sub/Y.txt", "why\n");
    write_file(s + "/sub/deep/z.txt", "zed zed\n");
    // The FIFO matches the mask but is no regular file, so it becomes an unreadable entry and one
    // of the two error lines.
    EXPECT_EQ(::mkfifo((s + "/sub/deep/fifo.txt").c_str(), 0644), 0);
    // The relative target is resolved from scan/, so link.txt reads sub/Y.txt and counts its 4
    // bytes.
    fs::create_symlink("sub/Y.txt", s + "/link.txt");
    fs::create_symlink(".", s + "/loop.txt");
    // The recursive run lists sub/Y.txt once and nothing through loop.txt or linkdir, so the walk
    // does not enter linked folders.
    fs::create_symlink("sub", s + "/linkdir");
    // Revoked last, after x.txt has been written inside it; the walk then reports the folder and
    // skips x.txt.
    fs::permissions(s + "/locked", fs::perms::none);
    return s;
  }

  std::string scan() const { return root_ + "/scan"; }
  kestrino::TempDir temp_;
  // Initialised from temp_, so temp_ must stay declared above root_ to be built first.
  std::string root_ = temp_.path();
};

QJsonObject json_of(const CliResult& r) {
  QJsonParseError error;
  // On a parse error the document is null and its object() is empty, so later lookups fail as
  // expectations rather than crashing.
  const QJsonObject doc = QJsonDocument::fromJson(r.out, &error).object();
  EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
  return doc;
}

TEST_F(CliTreeTest, WalksTheTreeInOrderAndCountsEachEntry) {
  const std::string s = make_tree();
  const CliResult r = run_cli_unprivileged({"-r", "--json", "--words", q(s), "*.txt"});
  EXPECT_EQ(r.exit_code, 1);
  // The folder error comes before the FIFO error, as "locked" is reached before sub/deep.
  EXPECT_EQ(r.err, QByteArray::fromStdString("kestrino-cli: cannot open folder '" + s +
                                             "/locked': Permission denied\nkestrino-cli: " + s +
                                             "/sub/deep/fifo.txt: not a regular file\n"));
  const QJsonObject doc = json_of(r);

  // Walk order: a folder's files in byte order ("." sorts before "d"), then its subfolders
  // depth-first in byte order; the hidden folder is walked and the folder named dir.txt is
  // entered, not listed.
  const struct {
    const char* below;
    int64_t num_car, num_CR, num_LF, nb_mot;  // -1: unreadable
  } expected[] = {
      {"a.txt", 11, 0, 1, 2},         {"b c.txt", 12, 1, 1, 2},
      {"link.txt", 4, 0, 1, 1},       {".hidden/h.txt", 7, 0, 1, 1},
      {"dir.txt/inner.txt", 6, 0, 1, 1}, {"sub/Y.txt", 4, 0, 1, 1},
      {"sub/deep/fifo.txt", -1, 0, 0, 0}, {"sub/deep/z.txt", 8, 0, 1, 2},
  };
  const QJsonArray entries = doc["entries"].toArray();
  // ASSERT, not EXPECT: the loop indexes entries by the table's positions.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto& e = expected[i];
    const QJsonObject entry = entries[static_cast<qsizetype>(i)].toObject();
    const std::string below = e.below;
    EXPECT_EQ(exact_bytes(entry, "path"), QByteArray::fromStdString(s + "/" + below));
    // With no '/', rfind gives npos and npos + 1 wraps to 0, so "a.txt" keeps its whole name.
    EXPECT_EQ(exact_bytes(entry, "name"), QByteArray::fromStdString(below.substr(below.rfind('/') + 1)));
    // An unreadable entry carries a status but no counters at all.
    if (e.num_car < 0) {
      EXPECT_EQ(entry["status"], "unreadable") << below;
      EXPECT_FALSE(entry.contains("num_car")) << below;
      continue;
    }
    EXPECT_EQ(entry["status"], "ok") << below;
    EXPECT_EQ(entry["num_car"].toInteger(), e.num_car) << below;
    EXPECT_EQ(entry["num_CR"].toInteger(), e.num_CR) << below;
    EXPECT_EQ(entry["num_LF"].toInteger(), e.num_LF) << below;
    EXPECT_EQ(entry["nb_mot"].toInteger(), e.nb_mot) << below;
  }

  const QJsonObject totals = doc["totals"].toObject();
  // file_count includes the unreadable FIFO; num_car is 11+12+4+7+6+4+8 = 52 and nb_mot
  // 2+2+1+1+1+1+2 = 10.
  EXPECT_EQ(totals["file_count"].toInteger(), 8);
  EXPECT_EQ(totals["num_car"].toInteger(), 52);
  EXPECT_EQ(totals["nb_mot"].toInteger(), 10);
  // The word tally sees the entries in walk order.
  QByteArray rows;
  for (const QJsonValue& w : doc["words"].toArray()) {
    rows += exact_bytes(w.toObject(), "word") + " " + QByteArray::number(w["count"].toInteger()) + ",";
  }
  // "beta" takes the spelling first met and also counts "Beta"; "why" comes before "hidden"
  // because link.txt is walked before .hidden/.
  EXPECT_EQ(rows, "alpha 1,beta 2,gamma 1,why 2,hidden 1,inner 1,zed 2,");
}

TEST_F(CliTreeTest, WithoutRecursionOnlyTheFolderItselfCounts) {
  const std::string s = make_tree();
  const CliResult r = run_cli_unprivileged({"--json", q(s), "*.txt"});
  QByteArray paths;
  for (const QJsonValue& e : json_of(r)["entries"].toArray()) paths += exact_bytes(e.toObject(), "name") + ",";
  // The folder and the link to a folder are entries here, reported unreadable.
  EXPECT_EQ(paths, "a.txt,b c.txt,dir.txt,link.txt,loop.txt,");
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(CliTreeTest, PerFileTableBeforeTheTotals) {
  const std::string s = make_tree();
  // "a.txt" shows 11 bytes of which 9 are in "alpha" and "beta"; the two unreadable entries count
  // among the 5 opened but get no row.
  const CliResult r = run_cli_unprivileged({"--per-file", "-w", q(s), "*.txt"});
  const std::string table =
      "num_car car_significatif num_CR num_LF nb_mot path\n"
      "     11                9      0      1      2 " + s + "/a.txt\n"
      "     12                9      1      1      2 " + s + "/b c.txt\n"
      "      4                3      0      1      1 " + s + "/link.txt\n"
      "Nombre de fichier ouvert: 5\n";
  // Only the head is checked: more output follows the count line.
  EXPECT_TRUE(r.out.startsWith(QByteArray::fromStdString(table))) << r.out.toStdString();
}

TEST_F(CliTreeTest, CsvTables) {
  const std::string s = scan();
  fs::create_directory(s);
  write_file(s + "/a.txt", "one two one\n");
  // The name holds a quote, a comma and a line break: the CSV field is quoted, the quote doubled
  // and the break kept.
  write_file(s + "/q\"u,o\nte.txt", "x\r\n");
  const struct {
    QStringList options;
    std::string table;
  } cases[] = {
      {{"--per-file"},
       "num_car,car_significatif,num_CR,num_LF,path\r\n"
       "12,9,0,1," + s + "/a.txt\r\n"
       "3,1,1,1,\"" + s + "/q\"\"u,o\nte.txt\"\r\n"},
      {{"--words", "--sort=count"}, "word,count\r\none,2\r\ntwo,1\r\nx,1\r\n"},
  };
  for (const auto& c : cases) {
    const CliResult r = run_cli(QStringList{"--csv"} + c.options + QStringList{q(s), "*.txt"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, QByteArray::fromStdString(c.table)) << c.options.join(' ').toStdString();
  }
  // Totals of the two files: 12+3 = 15 bytes, 9+1 = 10 significant; nb_mot is 0 without -w, and
  // elapsed_ms varies, so only the prefix is compared.
  const CliResult totals = run_cli({"--csv", q(s), "*.txt"});
  EXPECT_TRUE(totals.out.startsWith(
      "file_count,num_car,car_significatif,num_CR,num_LF,nb_mot,elapsed_ms\r\n2,15,10,1,2,0,"))
      << totals.out.toStdString();
}

// "Zed" and "_x": a-z fold before comparing, and "_" (95) comes after "Z" (90).
TEST_F(CliTreeTest, WordRowsSortedAndCut) {
  fs::create_directory(scan());
  // Ten words: "Zed"/"zed" 2, "_x" 3, "B2"/"b2" 3; with --sort=count the ties keep first-seen
  // order, "_x" before "B2" and "apple" before "9".
  write_file(scan() + "/w.txt", "Zed _x apple zed _x _x B2 b2 b2 9\n");
  const struct {
    QStringList options;
    const char* rows;
  } cases[] = {
      {{}, "Zed (2)\n_x (3)\napple (1)\nB2 (3)\n9 (1)\n"},
      {{"--sort=first"}, "Zed (2)\n_x (3)\napple (1)\nB2 (3)\n9 (1)\n"},
      {{"--sort=count"}, "_x (3)\nB2 (3)\nZed (2)\napple (1)\n9 (1)\n"},
      {{"--sort", "word"}, "9 (1)\napple (1)\nB2 (3)\nZed (2)\n_x (3)\n"},
      {{"--sort=count", "--top", "2"}, "_x (3)\nB2 (3)\n"},
      {{"--top", "0"}, ""},
      {{"--top", "99"}, "Zed (2)\n_x (3)\napple (1)\nB2 (3)\n9 (1)\n"},
  };
  for (const auto& c : cases) {
    // Saved outside scan/, so the saved list is never itself counted.
    const std::string saved = root_ + "/saved.txt";
    const CliResult r =
        run_cli(QStringList{"-w", "--save-words", q(saved)} + c.options + QStringList{q(scan()), "*.txt"});
    EXPECT_EQ(r.exit_code, 0);
    const QByteArray out = with_fixed_time(r.out);
    // The totals do not change with the rows shown.
    EXPECT_TRUE(out.contains("Nombre de mots: 10\nTemps: T ms\n")) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QByteArray("Temps: T ms\n") + c.rows)) << c.options.join(' ').toStdString();
    QByteArray saved_rows = QByteArray::fromStdString(read_file(saved));
    // Drops the header line, then turns CRLF into LF to compare with the console rows.
    saved_rows = saved_rows.mid(saved_rows.indexOf("\r\n") + 2).replace("\r\n", "\n");
    EXPECT_EQ(saved_rows, c.rows) << c.options.join(' ').toStdString();
  }
  QByteArray json_rows;
  const CliResult r = run_cli({"--json", "-w", "--sort=word", "--top", "2", q(scan()), "*.txt"});
  for (const QJsonValue& w : json_of(r)["words"].toArray()) json_rows += exact_bytes(w.toObject(), "word") + ",";
  EXPECT_EQ(json_rows, "9,apple,");
}

// A tree deeper than the usual limit of 1,024 open files: the walk gives
// up folders on the way down rather than entries, on one thread or several.
TEST_F(CliTreeTest, ATreeDeeperThanTheOpenFileLimitLosesNothing) {
  constexpr int kDepth = 1100;
  constexpr rlim_t kOpenFiles = 1024;
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Without a hard limit of 1,024 the child could not set both limits to that value.
  if (limit.rlim_max < kOpenFiles) GTEST_SKIP() << "the hard limit is below " << kOpenFiles;
  std::string folder = root_;
  int files = 0;
  for (int depth = 0; depth <= kDepth; ++depth) {
    // Depths 0, 100, ..., 1100 give 12 files, the deepest one at the bottom folder.
    if (depth % 100 == 0 || depth == kDepth) {
      write_file(folder + "/f.pas", "a\n");
      ++files;
    }
    if (depth < kDepth) {
      folder += "/d";
      // mkdir, unlike a recursive create, needs the parent just made; after the loop, folder is
      // the deepest path.
      ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    }
  }
  for (const char* jobs : {"1", "4"}) {
    // The callback sets soft and hard RLIMIT_NOFILE to 1,024 for the run.
    const CliResult r = run_cli({"-r", "-j", jobs, q(root_)}, [] {
      const rlimit low{kOpenFiles, kOpenFiles};
      ::setrlimit(RLIMIT_NOFILE, &low);
    });
    EXPECT_EQ(r.exit_code, 0) << jobs << " " << r.err.left(300).toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << jobs;
    EXPECT_TRUE(r.out.startsWith("Nombre de fichier ouvert: " + QByteArray::number(files) + "\n"))
        << jobs << " " << r.out.toStdString();
  }
  // Bottom up: a walk of the tree to remove it would run short of
  // descriptors itself.
  for (; folder != root_; folder.resize(folder.rfind('/'))) {
    // Only some levels hold f.pas; fs::remove returns false for the others, and rmdir needs the
    // folder empty.
    fs::remove(folder + "/f.pas");
    // Each pass trims the last "/d" until folder is root_ again, which TempDir removes itself.
    ASSERT_EQ(::rmdir(folder.c_str()), 0) << folder;
  }
}

}  // namespace
