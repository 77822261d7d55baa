// Runs the built kestrino-cli on small fixture folders made at test time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// Shows a QByteArray as its text in failure messages, not as a byte dump.
void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << '"' << bytes.toStdString() << '"'; }

namespace {

namespace fs = std::filesystem;

struct CliResult {
  int exit_code = -1;
  QByteArray out;
  QByteArray err;
};

CliResult run_cli(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(KESTRINO_CLI_PATH), args);
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// The elapsed time varies: its line is checked for form, then replaced.
QByteArray with_fixed_time(QByteArray out) {
  static const QRegularExpression time_line(QStringLiteral("Temps: [0-9]+ ms\n"));
  const QString text = QString::fromLatin1(out);
  EXPECT_TRUE(time_line.match(text).hasMatch()) << out.toStdString();
  return QString(text).replace(time_line, QStringLiteral("Temps: T ms\n")).toLatin1();
}

// A root holding the scanned folder "scan" and files beside it:
// a.pas, b.pas (a word with byte 0xE9), big.pas (1000 LF, for the groups of
// three digits), an empty entry whose name is not UTF-8, and a .txt that the
// mask leaves out.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrino-cli-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    fs::create_directory(scan());
    write_file(scan() + "/a.pas", "Begin end;\r\nbegin\n");
    write_file(scan() + "/b.pas", "x\xe9y z\n");
    write_file(scan() + "/big.pas", std::string(1000, '\n'));
    write_file(scan() + "/\xe9t\xe9.pas", "");
    write_file(scan() + "/notes.txt", "left out\n");
    write_file(root_ + "/dico.txt", "begin\nend\n");
  }
  void TearDown() override {
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  std::string scan() const { return root_ + "/scan"; }
  std::string at(const std::string& name) const { return root_ + "/" + name; }

  std::string root_;
};

const QByteArray kTotals =
    "Nombre de fichier ouvert: 4\n"
    "Nombre de caractères total: 1.024\n"
    "Nombre de caractères significatif: 17\n"
    "Nombre de CR: 1\n"
    "Nombre de LF: 1.003\n"
    "Nombre de mots: 0\n"
    "Temps: T ms\n";

const QByteArray kWordRows = "Begin (2)\nend (1)\nx\xe9y (1)\nz (1)\n";

TEST_F(CliTest, PrintsTheTotalsAndNothingOnStderr) {
  const CliResult r = run_cli({q(scan())});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(with_fixed_time(r.out), kTotals);
  EXPECT_EQ(r.err, "");  // not a terminal: no progress line either
}

TEST_F(CliTest, WordsFollowTheTotalsAsRawRows) {
  const CliResult r = run_cli({"-w", q(scan()), "*.pas"});
  EXPECT_EQ(r.exit_code, 0);
  QByteArray expected = kTotals;
  expected.replace("Nombre de mots: 0", "Nombre de mots: 5");
  EXPECT_EQ(with_fixed_time(r.out), expected + kWordRows);
}

TEST_F(CliTest, NothingFoundGivesZeroCounters) {
  const CliResult r = run_cli({q(at("missing-folder")), "--words"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(with_fixed_time(r.out),
            "Nombre de fichier ouvert: 0\nNombre de caractères total: 0\n"
            "Nombre de caractères significatif: 0\nNombre de CR: 0\nNombre de LF: 0\n"
            "Nombre de mots: 0\nTemps: T ms\n");
}

TEST_F(CliTest, WrongUsageExitsWithTwoAndAShortMessage) {
  const QStringList cases[] = {
      {},
      {"--bogus", "folder"},
      {"-x", "folder"},
      {"folder", "*.pas", "extra"},
      {"folder", "--dict"},
      {"--save-words"},
      {"-j", "0", "folder"},
      {"--jobs", "two", "folder"},
      {"-j", "-1", "folder"},
      {"-j", "2x", "folder"},
      {"-j", "", "folder"},
      {"--jobs=257", "folder"},
      {"folder", "-j"},
  };
  for (const QStringList& args : cases) {
    const CliResult r = run_cli(args);
    EXPECT_EQ(r.exit_code, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.startsWith("kestrino-cli: ")) << r.err.toStdString();
    EXPECT_LE(r.err.count('\n'), 2);
  }
}

TEST_F(CliTest, HelpAndVersion) {
  const CliResult help = run_cli({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.out.startsWith("Usage: kestrino-cli [OPTIONS] FOLDER [MASK]\n"));
  const CliResult version = run_cli({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "kestrino-cli 1.10.0\n");
}

TEST_F(CliTest, UnreadableEntryIsReportedCountedAndTheRunGoesOn) {
  fs::create_directory(scan() + "/sub.pas");
  const CliResult r = run_cli({q(scan())});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.startsWith(QByteArray::fromStdString(scan() + "/sub.pas: "))) << r.err.toStdString();
  EXPECT_EQ(r.err.count('\n'), 1);
  QByteArray expected = kTotals;
  expected.replace("ouvert: 4", "ouvert: 5");
  EXPECT_EQ(with_fixed_time(r.out), expected);
}

TEST_F(CliTest, SaveWordsWritesCrLfLinesWithTheTextsAsGiven) {
  const std::string target = at("words.txt");
  const CliResult r = run_cli({"--save-words", q(target), q(scan() + "/"), "*.PAS"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(target), "// Liste des mots du dossier " + scan() +
                                   "/ extension *.PAS\r\nBegin (2)\r\nend (1)\r\nx\xe9y (1)\r\nz (1)\r\n");
  // Saving cuts words, printing them is --words' business.
  EXPECT_TRUE(r.out.contains("Nombre de mots: 5\n"));
  EXPECT_FALSE(r.out.contains("Begin (2)"));
}

TEST_F(CliTest, FailedSaveReportsAndKeepsTheTotals) {
  const CliResult r = run_cli({"--save-words", q(at("no-such-folder/words.txt")), q(scan())});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.contains("no-such-folder/words.txt")) << r.err.toStdString();
  EXPECT_EQ(with_fixed_time(r.out), QByteArray(kTotals).replace("mots: 0", "mots: 5"));
  EXPECT_FALSE(fs::exists(at("no-such-folder")));
}

TEST_F(CliTest, FailedSaveLeavesTheOlderFileWhole) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  fs::create_directory(at("locked"));
  write_file(at("locked/words.txt"), "older\r\n");
  ::chmod(at("locked").c_str(), 0555);
  const CliResult r = run_cli({"--save-words", q(at("locked/words.txt")), q(scan())});
  ::chmod(at("locked").c_str(), 0755);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(at("locked/words.txt")), "older\r\n");
  EXPECT_EQ(fs::directory_iterator(at("locked"))->path().filename(), "words.txt");
}

TEST_F(CliTest, DictionaryRowsEndThePlainOutput) {
  const CliResult r = run_cli({"-w", "-d", q(at("dico.txt")), q(scan())});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.out.endsWith(kWordRows + "Dico:\nbegin (2)\nend (2)\n")) << r.out.toStdString();

  const CliResult without_words = run_cli({"--dict", q(at("dico.txt")), q(scan())});
  EXPECT_EQ(with_fixed_time(without_words.out), kTotals + "Dico:\nbegin (2)\nend (2)\n");
}

TEST_F(CliTest, MissingDictionaryIsReportedAndTheRunGoesOn) {
  const std::string dict = at("nope.txt");
  const CliResult r = run_cli({"-d", q(dict), "--report", q(at("out.htm")), q(scan())});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, QByteArray::fromStdString("le fichier '" + dict + "' n'existe pas!\n"));
  EXPECT_EQ(with_fixed_time(r.out), kTotals);
  EXPECT_FALSE(fs::exists(at("out.htm")));
}

// /proc/self/mem opens but every read at offset 0 fails, even for root.
TEST_F(CliTest, UnreadableDictionaryEndsTheRunEarly) {
  const CliResult r = run_cli({"-d", "/proc/self/mem", "--save-words", q(at("w.txt")), q(scan())});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_TRUE(r.err.startsWith("kestrino-cli: ")) << r.err.toStdString();
  EXPECT_FALSE(fs::exists(at("w.txt")));
}

TEST_F(CliTest, ReportIsWrittenWhenADictionaryWasLoaded) {
  const CliResult r =
      run_cli({"-d", q(at("dico.txt")), "--report", q(at("out.htm")), q(scan()), "*.pas"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string report = read_file(at("out.htm"));
  EXPECT_NE(report.find(scan()), std::string::npos);
  EXPECT_NE(report.find(at("dico.txt")), std::string::npos);
  EXPECT_NE(report.find("begin"), std::string::npos);
}

QByteArray exact_bytes(const QJsonObject& object, const QString& key) {
  const QJsonValue b64 = object.value(key + "_b64");
  if (b64.isString()) return QByteArray::fromBase64(b64.toString().toLatin1());
  return object.value(key).toString().toUtf8();
}

TEST_F(CliTest, JsonHoldsTotalsEntriesWordsAndDictionaryWithTheirExactBytes) {
  fs::create_directory(scan() + "/sub.pas");
  const CliResult r = run_cli({"--json", "-w", "-d", q(at("dico.txt")), q(scan())});
  EXPECT_EQ(r.exit_code, 1);
  QJsonParseError error;
  const QJsonObject doc = QJsonDocument::fromJson(r.out, &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();

  const QJsonObject totals = doc["totals"].toObject();
  EXPECT_EQ(totals["file_count"].toInteger(), 5);
  EXPECT_EQ(totals["num_car"].toInteger(), 1024);
  EXPECT_EQ(totals["num_LF"].toInteger(), 1003);
  EXPECT_EQ(totals["nb_mot"].toInteger(), 5);

  const QJsonArray entries = doc["entries"].toArray();
  ASSERT_EQ(entries.size(), 5);
  EXPECT_EQ(exact_bytes(entries[3].toObject(), "name"), "sub.pas");
  EXPECT_EQ(entries[3]["status"], "unreadable");
  EXPECT_FALSE(entries[3]["reason"].toString().isEmpty());
  EXPECT_EQ(entries[0]["status"], "ok");
  EXPECT_EQ(exact_bytes(entries[4].toObject(), "name"), "\xe9t\xe9.pas");
  EXPECT_EQ(exact_bytes(entries[4].toObject(), "path"), QByteArray::fromStdString(scan() + "/\xe9t\xe9.pas"));

  QByteArray rows;
  for (const QJsonValue& w : doc["words"].toArray()) {
    rows += exact_bytes(w.toObject(), "word") + " (" + QByteArray::number(w["count"].toInteger()) + ")\n";
  }
  EXPECT_EQ(rows, kWordRows);

  const QJsonObject dico = doc["dictionary"].toObject();
  EXPECT_TRUE(dico["loaded"].toBool());
  const QJsonArray dico_entries = dico["entries"].toArray();
  ASSERT_EQ(dico_entries.size(), 2);
  EXPECT_EQ(dico_entries[0]["word"], "begin");
  EXPECT_EQ(dico_entries[0]["count"].toInteger(), 2);
}

// Random words in several spellings and separators; `long_words` adds
// words that outgrow a read block.
std::string random_text(std::mt19937& rng, size_t size, bool long_words) {
  static const char* const kTokens[] = {"Le", "le", "LE", "les", "fin", "Fin", "\xe9t\xe9", "\xc9t\xe9",
                                        "x.y", "3.14", " ", " ", "\r\n", "\n", "\t", ";", "(a)"};
  std::string out;
  while (out.size() < size) {
    if (long_words && rng() % 5000 == 0) out.append(1 + rng() % 3000000, 'w');
    out += kTokens[rng() % std::size(kTokens)];
  }
  return out;
}

// What may differ between two runs of the same count: the elapsed time,
// and the report's date and time.
QByteArray without_times(QByteArray bytes) {
  static const QRegularExpression times(
      QStringLiteral("Temps: [0-9]+ ms\n|\"elapsed_ms\":[0-9]+|Gen(Date|Time) is [^<]*<br>"));
  return QString::fromLatin1(bytes).replace(times, QStringLiteral("T")).toLatin1();
}

TEST_F(CliTest, EveryJobCountGivesTheSameBytes) {
  std::mt19937 rng(2);
  for (int folder = 0; folder < 3; ++folder) {
    fs::remove_all(scan());
    fs::create_directory(scan());
    fs::create_directory(scan() + "/sub.pas");  // unreadable
    const int files = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < files; ++i) {
      const size_t size = rng() % 4 == 0 ? 2'500'000 + rng() % 1'000'000 : rng() % 3000;
      write_file(scan() + "/f" + std::to_string(i) + ".pas", random_text(rng, size, size > 1'000'000));
    }
    write_file(at("dico.txt"), "le\nfin\n\xe9t\xe9\n3.1\n;\r\nw\n");
    const QStringList option_sets[] = {
        {},
        {"--words"},
        {"--json", "-w", "-d", q(at("dico.txt"))},
        {"-d", q(at("dico.txt")), "--report", q(at("out.htm")), "--save-words", q(at("words.txt"))},
    };
    for (const QStringList& options : option_sets) {
      SCOPED_TRACE(testing::Message() << "folder " << folder << ", " << options.join(' ').toStdString());
      QByteArray first;
      for (const char* jobs : {"1", "2", "4"}) {
        fs::remove(at("out.htm"));
        fs::remove(at("words.txt"));
        const CliResult r = run_cli(QStringList{"-j", jobs} + options + QStringList{q(scan())});
        EXPECT_EQ(r.exit_code, 1);  // sub.pas
        const QByteArray all = without_times(r.out) + "\n--\n" + r.err + "\n--\n" +
                               without_times(QByteArray::fromStdString(read_file(at("out.htm")))) +
                               "\n--\n" + QByteArray::fromStdString(read_file(at("words.txt")));
        if (first.isEmpty()) {
          first = all;
        } else {
          EXPECT_EQ(all, first) << "-j " << jobs;
        }
      }
    }
  }
}

}  // namespace
