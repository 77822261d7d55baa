// Runs the built kestrino-cli on small fixture folders made at test time.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <csignal>
#include <filesystem>
#include <string>

#include "cli/cli_process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrino::test;

// A root holding the scanned folder "scan" and files beside it:
// a.pas, b.pas (a word with byte 0xE9), big.pas (1000 LF, for the groups of
// three digits), an empty entry whose name is not UTF-8, and a .txt that the
// mask leaves out.
class CliTest : public ::testing::Test {
 protected:
  // kTotals is traced from these files under the default mask: the four .pas files hold
  // 18+6+1000+0 = 1024 bytes, notes.txt being left out, with 1 CR from a.pas and 2+1+1000 = 1003
  // LF.
  void SetUp() override {
    fs::create_directory(scan());
    write_file(scan() + "/a.pas", "Begin end;\r\nbegin\n");
    write_file(scan() + "/b.pas", "x\xe9y z\n");
    write_file(scan() + "/big.pas", std::string(1000, '\n'));
    // An empty file whose name bytes are not UTF-8: it still counts as an opened file, and JSON
    // must give its name's exact bytes.
    write_file(scan() + "/\xe9t\xe9.pas", "");
    write_file(scan() + "/notes.txt", "left out\n");
    // dico.txt lies beside scan, not in it, so no scan of that folder reads it.
    write_file(root_ + "/dico.txt", "begin\nend\n");
  }
  std::string scan() const { return root_ + "/scan"; }
  std::string at(const std::string& name) const { return root_ + "/" + name; }

  kestrino::TempDir temp_;
  // temp_ is declared before root_, so it is built first and root_ can take its path.
  std::string root_ = temp_.path();
};

// Counts of four digits or more print in groups of three separated by dots, so 1024 reads "1.024".
// Words stay 0 because no word option is given.
const QByteArray kTotals =
    "Nombre de fichier ouvert: 4\n"
    "Nombre de caractères total: 1.024\n"
    "Nombre de caractères significatif: 17\n"
    "Nombre de CR: 1\n"
    "Nombre de LF: 1.003\n"
    "Nombre de mots: 0\n"
    "Temps: T ms\n";

// "Begin" and "begin" tally as one row under "Begin", and "end;" gives "end" without its
// semicolon: 2+1+1+1 = 5, the word count the word tests put in the totals.
const QByteArray kWordRows = "Begin (2)\nend (1)\nx\xe9y (1)\nz (1)\n";

TEST_F(CliTest, PrintsTheTotalsAndNothingOnStderr) {
  const CliResult r = run_cli({q(scan())});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(with_fixed_time(r.out), kTotals);
  EXPECT_EQ(r.err, "");  // not a terminal: no progress line either
}

TEST_F(CliTest, WordsFollowTheTotalsAsRawRows) {
  // The explicit *.pas mask yields the same totals as the default, so only the word count and the
  // word rows differ.
  const CliResult r = run_cli({"-w", q(scan()), "*.pas"});
  EXPECT_EQ(r.exit_code, 0);
  QByteArray expected = kTotals;
  expected.replace("Nombre de mots: 0", "Nombre de mots: 5");
  EXPECT_EQ(with_fixed_time(r.out), expected + kWordRows);
}

TEST_F(CliTest, TheWordThatEndsAFileCountsWhateverTheJobs) {
  // a.txt ends in "world" and b.txt in a 300000-byte word, both without a line end; with one job
  // or two, each must still be counted, giving 2+2 = 4 words.
  fs::create_directory(at("last"));
  write_file(at("last") + "/a.txt", "hello world");
  write_file(at("last") + "/b.txt", "x\n" + std::string(300000, 'y'));
  for (const char* jobs : {"1", "2"}) {
    const CliResult r = run_cli({"-j", jobs, "-w", "--per-file", q(at("last")), "*.txt"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.contains("Nombre de mots: 4\n")) << r.out.toStdString();
    // The per-file row for a.txt, whose word column reads 2.
    EXPECT_TRUE(r.out.contains(" 2 " + q(at("last")).toUtf8() + "/a.txt\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("hello (1)\nworld (1)\nx (1)\ny")) << jobs;
    // The long word sorts last, so its row ends the output.
    EXPECT_TRUE(r.out.endsWith("y (1)\n")) << jobs;
  }
}

const QByteArray kZeroTotals =
    "Nombre de fichier ouvert: 0\nNombre de caractères total: 0\n"
    "Nombre de caractères significatif: 0\nNombre de CR: 0\nNombre de LF: 0\n"
    "Nombre de mots: 0\nTemps: T ms\n";

TEST_F(CliTest, NothingFoundGivesZeroCounters) {
  // No file matches *.none: the run succeeds, and --words adds no rows because no words were
  // found.
  const CliResult r = run_cli({q(scan()), "*.none", "--words"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(with_fixed_time(r.out), kZeroTotals);
  EXPECT_EQ(r.err, "");
}

// A typo in a script must not pass for an empty folder.
TEST_F(CliTest, AFolderThatCannotBeOpenedIsAFailure) {
  // Each case pairs a folder with the system's error text for why it cannot be opened.
  const struct {
    std::string folder;
    const char* reason;
  } cases[] = {
      {at("missing-folder"), "No such file or directory"},
      {scan() + "/a.pas", "Not a directory"},
  };
  for (const auto& c : cases) {
    const CliResult r = run_cli({q(c.folder), "*"});
    EXPECT_EQ(r.exit_code, 1) << c.folder;
    EXPECT_EQ(r.err, QByteArray::fromStdString("kestrino-cli: cannot open folder '" + c.folder + "': " +
                                               c.reason + "\n"));
    // Stdout still carries the zero totals even though the run fails.
    EXPECT_EQ(with_fixed_time(r.out), kZeroTotals);
  }
}

TEST_F(CliTest, WrongUsageExitsWithTwoAndAShortMessage) {
  // The cases cover unknown options, extra or missing arguments, options whose prerequisites are
  // absent, malformed or out-of-range job and top counts, and empty folder names.
  const QStringList cases[] = {
      {},
      {"--bogus", "folder"},
      {"-x", "folder"},
      {"folder", "*.pas", "extra"},
      {"folder", "--dict"},
      {"--save-words"},
      {"--report", "out.htm", "folder"},  // no dictionary to report on
      {"--report", "out.htm", "--dict", "", "folder"},
      {"-w", "--sort=size", "folder"},
      {"-w", "--top", "-1", "folder"},
      {"-w", "--top", "3x", "folder"},
      {"--top", "3", "folder"},  // no word rows to cut
      {"--json", "--csv", "folder"},
      {"-j", "0", "folder"},
      {"--jobs", "two", "folder"},
      {"-j", "-1", "folder"},
      {"-j", "2x", "folder"},
      {"-j", "", "folder"},
      {"--jobs=257", "folder"},
      {"folder", "-j"},
      {""},  // an unset variable: not the root
      {"", "*.pas"},
      {"-r", "", "*.pas"},
  };
  for (const QStringList& args : cases) {
    const CliResult r = run_cli(args);
    EXPECT_EQ(r.exit_code, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.startsWith("kestrino-cli: ")) << r.err.toStdString();
    // At most two lines: the message and, where given, the --help hint that
    // AWrongOptionIsNamedAsTyped checks.
    EXPECT_LE(r.err.count('\n'), 2);
  }
}

// getopt_long leaves a long option's own value where a short option's
// letter would be: each message names the option as it was typed.
TEST_F(CliTest, AWrongOptionIsNamedAsTyped) {
  // --rec and --di are accepted abbreviations, so the message names the abbreviation as typed;
  // "--s" matches two options, so it is ambiguous and both are listed; in -rx and -rd the bad
  // letter is named alone.
  const struct {
    QStringList args;
    const char* message;
  } cases[] = {
      {{"--version=1"}, "option '--version' takes no argument"},
      {{"--json=1", "folder"}, "option '--json' takes no argument"},
      {{"--recursive=x", "folder"}, "option '--recursive' takes no argument"},
      {{"--rec=x", "folder"}, "option '--rec' takes no argument"},
      {{"--words", "--per-file=", "folder"}, "option '--per-file' takes no argument"},
      {{"--bogus=3", "folder"}, "unknown option '--bogus'"},
      {{"-x", "folder"}, "unknown option '-x'"},
      {{"--json", "-rx", "folder"}, "unknown option '-x'"},
      {{"--s=word", "folder"}, "option '--s' is ambiguous (--save-words, --sort)"},
      {{"folder", "--dict"}, "option '--dict' needs an argument"},
      {{"folder", "--di"}, "option '--di' needs an argument"},
      {{"folder", "-rd"}, "option '-d' needs an argument"},
      {{"folder", "-j"}, "option '-j' needs an argument"},
  };
  for (const auto& c : cases) {
    const CliResult r = run_cli(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args.join(' ').toStdString();
    EXPECT_EQ(r.err, QByteArray("kestrino-cli: ") + c.message + "\nTry 'kestrino-cli --help' for more information.\n");
  }
}

TEST_F(CliTest, HelpAndVersion) {
  const CliResult help = run_cli({"--help"});
  EXPECT_EQ(run_cli({"-h"}).out, help.out);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.out.startsWith("Usage: kestrino-cli [OPTIONS] FOLDER [MASK]\n"));
  // Checks the exact wrapping and indentation of one help line, not only its words.
  EXPECT_TRUE(help.out.contains("auto is\n                         what most text needs")) << help.out.toStdString();
  const CliResult version = run_cli({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "kestrino-cli 1.10.0\n");
}

// A full disk under the output: the message says so, as every other
// failed write does, whatever is printed.
TEST_F(CliTest, AFullDiskUnderTheOutputIsToldWithItsReason) {
  // /dev/full accepts the open but fails each write with ENOSPC; the cases cover plain totals,
  // JSON with words, and the help text.
  const QStringList cases[] = {{q(scan())}, {"-w", "--json", q(scan())}, {"--help"}};
  for (const QStringList& args : cases) {
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(KESTRINO_CLI_PATH), args);
    ASSERT_TRUE(process.waitForFinished(60000));
    // Even --help, which exits 0 on a normal stdout, must exit 1 here.
    EXPECT_EQ(process.exitCode(), 1) << args.join(' ').toStdString();
    EXPECT_EQ(process.readAllStandardError(), "kestrino-cli: cannot write the output: No space left on device\n");
  }
}

TEST_F(CliTest, UnreadableEntryIsReportedCountedAndTheRunGoesOn) {
  // A directory named sub.pas matches the mask: it counts as a fifth opened file but adds nothing
  // to the counters.
  fs::create_directory(scan() + "/sub.pas");
  const CliResult r = run_cli({q(scan())});
  // One unreadable entry makes the exit code 1, while the run still goes on to print its totals.
  EXPECT_EQ(r.exit_code, 1);
  // The error line names the entry by its full path, followed by the reason.
  EXPECT_TRUE(r.err.startsWith(QByteArray::fromStdString("kestrino-cli: " + scan() + "/sub.pas: "))) << r.err.toStdString();
  EXPECT_EQ(r.err.count('\n'), 1);
  QByteArray expected = kTotals;
  expected.replace("ouvert: 4", "ouvert: 5");
  EXPECT_EQ(with_fixed_time(r.out), expected);
}

// Stderr is the user's terminal: a name must not be able to drive it.
// Stdout is data and keeps the bytes.
TEST_F(CliTest, ControlBytesInNamesAreEscapedOnStderrOnly) {
  // ESC, BEL and a line feed inside a folder name; the name still ends in .pas, so the mask picks
  // it.
  const std::string name = "\033]0;title\007\n.pas";
  fs::create_directory(scan() + "/" + name);
  const CliResult r = run_cli({"--json", q(scan()), "*.pas"});
  EXPECT_EQ(r.exit_code, 1);
  // On stderr ESC shows as \033, BEL as \x07 and the line feed as \n.
  EXPECT_EQ(r.err, QByteArray::fromStdString("kestrino-cli: " + scan() + "/\\033]0;title\\x07\\n.pas: Is a directory\n"));
  const QJsonArray entries = QJsonDocument::fromJson(r.out).object()["entries"].toArray();
  ASSERT_EQ(entries.size(), 5);
  // Entries come in byte order of their names, so this one, starting with byte 0x1B, is first, and
  // JSON keeps its raw bytes.
  EXPECT_EQ(exact_bytes(entries[0].toObject(), "name"), QByteArray::fromStdString(name));
}

TEST_F(CliTest, SaveWordsWritesCrLfLinesWithTheTextsAsGiven) {
  const std::string target = at("words.txt");
  // The mask *.PAS still picks the .pas files, and the folder, trailing slash included, appears in
  // the header as typed.
  const CliResult r = run_cli({"--save-words", q(target), q(scan() + "/"), "*.PAS"});
  EXPECT_EQ(r.exit_code, 0);
  // A header line, then one row per word, each ended by CR LF; byte 0xE9 is written unchanged.
  EXPECT_EQ(read_file(target), "// Liste des mots du dossier " + scan() +
                                   "/ extension *.PAS\r\nBegin (2)\r\nend (1)\r\nx\xe9y (1)\r\nz (1)\r\n");
  // Saving cuts words, printing them is --words' business.
  EXPECT_TRUE(r.out.contains("Nombre de mots: 5\n"));
  EXPECT_FALSE(r.out.contains("Begin (2)"));
}

TEST_F(CliTest, FailedSaveReportsAndKeepsTheTotals) {
  // The save target's folder does not exist, so the save fails.
  const CliResult r = run_cli({"--save-words", q(at("no-such-folder/words.txt")), q(scan())});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.contains("no-such-folder/words.txt")) << r.err.toStdString();
  EXPECT_EQ(with_fixed_time(r.out), QByteArray(kTotals).replace("mots: 0", "mots: 5"));
  // A failed save does not create the missing folder.
  EXPECT_FALSE(fs::exists(at("no-such-folder")));
}

TEST_F(CliTest, FailedSaveLeavesTheOlderFileWhole) {
  fs::create_directory(at("saved"));
  write_file(at("saved/words.txt"), "older\r\n");
  // A file size limit makes the save fail halfway through, root or not.
  QProcess process;
  // This runs in the child before exec: with SIGXFSZ ignored, a write past the 16-byte limit fails
  // with an error instead of killing the process.
  process.setChildProcessModifier([] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  process.start(QStringLiteral(KESTRINO_CLI_PATH), {"-w", "--save-words", q(at("saved/words.txt")), q(scan())});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_TRUE(process.readAllStandardError().contains("words.txt"));
  // The older contents survive and the folder holds no other file, so a failed save leaves no
  // partial file behind.
  EXPECT_EQ(read_file(at("saved/words.txt")), "older\r\n");
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(at("saved"))) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<fs::path>{"words.txt"});
}

TEST_F(CliTest, DictionaryRowsEndThePlainOutput) {
  // With -w the dictionary rows come after the word rows, under a "Dico:" line.
  const CliResult r = run_cli({"-w", "-d", q(at("dico.txt")), q(scan())});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.out.endsWith(kWordRows + "Dico:\nbegin (1)\nend (1)\n")) << r.out.toStdString();

  const CliResult without_words = run_cli({"--dict", q(at("dico.txt")), q(scan())});
  // Without -w the dictionary rows follow the totals directly.
  EXPECT_EQ(with_fixed_time(without_words.out), kTotals + "Dico:\nbegin (1)\nend (1)\n");
}

TEST_F(CliTest, MissingDictionaryIsReportedAndTheRunGoesOn) {
  const std::string dict = at("nope.txt");
  // A missing dictionary is reported in French and the totals still print, but --report, which
  // needs a loaded dictionary, writes nothing.
  const CliResult r = run_cli({"-d", q(dict), "--report", q(at("out.htm")), q(scan())});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, QByteArray::fromStdString("kestrino-cli: le fichier '" + dict + "' n'existe pas!\n"));
  EXPECT_EQ(with_fixed_time(r.out), kTotals);
  EXPECT_FALSE(fs::exists(at("out.htm")));
}

// /proc/self/mem opens but every read at offset 0 fails, even for root.
TEST_F(CliTest, UnreadableDictionaryEndsTheRunEarly) {
  // Unlike a missing dictionary, a failed read stops the run before the scan: no totals, and
  // --save-words writes no file.
  const CliResult r = run_cli({"-d", "/proc/self/mem", "--save-words", q(at("w.txt")), q(scan())});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_TRUE(r.err.startsWith("kestrino-cli: ")) << r.err.toStdString();
  EXPECT_FALSE(fs::exists(at("w.txt")));
}

TEST_F(CliTest, ReportIsWrittenWhenADictionaryWasLoaded) {
  // The report must name the folder, the dictionary and a dictionary word.
  const CliResult r =
      run_cli({"-d", q(at("dico.txt")), "--report", q(at("out.htm")), q(scan()), "*.pas"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string report = read_file(at("out.htm"));
  EXPECT_NE(report.find(scan()), std::string::npos);
  EXPECT_NE(report.find(at("dico.txt")), std::string::npos);
  EXPECT_NE(report.find("begin"), std::string::npos);
}

TEST_F(CliTest, JsonHoldsTotalsEntriesWordsAndDictionaryNamesWithTheirExactBytes) {
  // The sub.pas directory makes the exit code 1 while stdout still holds a whole JSON document.
  fs::create_directory(scan() + "/sub.pas");
  const CliResult r = run_cli({"--json", "-w", "-d", q(at("dico.txt")), q(scan())});
  EXPECT_EQ(r.exit_code, 1);
  QJsonParseError error;
  const QJsonObject doc = QJsonDocument::fromJson(r.out, &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();

  // The format first; the members after it as they always were.
  EXPECT_TRUE(r.out.startsWith("{\"format\":1,\"folder\":\"" + q(scan()).toUtf8() + "\",\"mask\":\"*.pas\","))
      << r.out.toStdString();
  // Five entries, including the unreadable sub.pas; the characters and LF match kTotals and the
  // words match kWordRows.
  const QJsonObject totals = doc["totals"].toObject();
  EXPECT_EQ(totals["file_count"].toInteger(), 5);
  EXPECT_EQ(totals["num_car"].toInteger(), 1024);
  EXPECT_EQ(totals["num_LF"].toInteger(), 1003);
  EXPECT_EQ(totals["nb_mot"].toInteger(), 5);

  const QJsonArray entries = doc["entries"].toArray();
  ASSERT_EQ(entries.size(), 5);
  // The byte order of the names puts a.pas, b.pas, big.pas and sub.pas first and the name starting
  // with 0xE9 last.
  EXPECT_EQ(exact_bytes(entries[3].toObject(), "name"), "sub.pas");
  EXPECT_EQ(entries[3]["status"], "unreadable");
  EXPECT_FALSE(entries[3]["reason"].toString().isEmpty());
  EXPECT_EQ(entries[0]["status"], "ok");
  EXPECT_EQ(exact_bytes(entries[4].toObject(), "name"), "\xe9t\xe9.pas");
  EXPECT_EQ(exact_bytes(entries[4].toObject(), "path"), QByteArray::fromStdString(scan() + "/\xe9t\xe9.pas"));

  // Words are the Windows-1252 mode's text, given decoded: UTF-8, without
  // a "_b64" member.
  QByteArray rows;
  for (const QJsonValue& w : doc["words"].toArray()) {
    EXPECT_FALSE(w.toObject().contains("word_b64"));
    // Rebuilds the plain-output rows so they can be compared with kWordRows in its UTF-8 form.
    rows += w["word"].toString().toUtf8() + " (" + QByteArray::number(w["count"].toInteger()) + ")\n";
  }
  // Byte 0xE9 read as Windows-1252 is é, which UTF-8 writes as C3 A9.
  EXPECT_EQ(rows, "Begin (2)\nend (1)\nx\xc3\xa9y (1)\nz (1)\n");

  const QJsonObject dico = doc["dictionary"].toObject();
  EXPECT_TRUE(dico["loaded"].toBool());
  const QJsonArray dico_entries = dico["entries"].toArray();
  ASSERT_EQ(dico_entries.size(), 2);
  EXPECT_EQ(dico_entries[0]["word"], "begin");
  EXPECT_EQ(dico_entries[0]["count"].toInteger(), 1);  // "Begin" is another line
}

// The French text of a user's editor, in UTF-8, without a line end after
// its last word.
const std::string kFrench =
    "L\u2019\u00e9t\u00e9 dernier, l\u2019\u00c9cole fran\u00e7aise a re\u00e7u \u00ab na\u00efve \u00bb Zo\u00eb "
    "et Fran\u00e7ois.\n\u00c9t\u00e9, \u00e9t\u00e9, \u00c9T\u00c9. \u00c7a co\u00fbte 3,50 \u20ac \u2014 d\u00e9j\u00e0 vu.";

TEST_F(CliTest, Utf8ModeCountsCharactersAndCaselessWords) {
  write_file(at("fr.txt"), kFrench);
  for (const char* jobs : {"1", "2"}) {
    // The loop requires one job and two jobs to give the same output.
    const CliResult r = run_cli({"--encoding", "UTF-8", "-j", jobs, "--words", "--sort=word", q(root_), "fr.txt"});
    EXPECT_EQ(r.exit_code, 0);
    // In the expected rows the apostrophe splits "L’été" into "L" and "été" and the comma splits
    // "3,50", "Été" and "été" merge into été (3), while "ÉTÉ." keeps its period and stays apart:
    // 16 single rows plus 3 plus 2 give 21 words.
    EXPECT_EQ(with_fixed_time(r.out),
              "Nombre de fichier ouvert: 1\n"
              "Nombre de caractères total: 108\n"
              "Nombre de caractères significatif: 81\n"
              "Nombre de CR: 0\nNombre de LF: 1\n"
              "Nombre de mots: 21\n"
              "Temps: T ms\n"
              // By code points of the caseless, decomposed forms: "É" is "e" and an accent.
              "3 (1)\n50 (1)\na (1)\nco\u00fbte (1)\n\u00c7a (1)\ndernier (1)\nd\u00e9j\u00e0 (1)\net (1)\n"
              "\u00c9cole (1)\n\u00e9t\u00e9 (3)\n\u00c9T\u00c9. (1)\nfran\u00e7aise (1)\nFran\u00e7ois. (1)\n"
              "L (2)\nna\u00efve (1)\nre\u00e7u (1)\nvu. (1)\nZo\u00eb (1)\n");
  }
  // The default reads the same bytes one byte a character, as before.
  const CliResult bytes = run_cli({q(root_), "fr.txt"});
  // The default mode counts bytes: 136 for the same file that holds 108 code points.
  EXPECT_TRUE(with_fixed_time(bytes.out).contains("Nombre de caractères total: 136\n"));
}

// True when the bytes decode as UTF-8 with no invalid sequence.
bool is_utf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder(bytes);
  return !decoder.hasError();
}

// The French text saved by an editor as Windows-1252 and as UTF-8, in one
// folder: each file is read in its own encoding, into one tally, and the
// outputs name each file's encoding.
TEST_F(CliTest, AutoModeReadsEachFileInItsOwnEncoding) {
  write_file(at("fr-utf8.txt"), kFrench);
  // Windows-1252 gives each of these characters one byte, so both files hold 108 characters.
  const QByteArray cp1252 = QStringEncoder("windows-1252").encode(QString::fromStdString(kFrench));
  write_file(at("fr-1252.txt"), cp1252.toStdString());
  // --top 3 cuts the word rows to three, and the per-file table gains an encoding column.
  const CliResult text = run_cli({"--encoding", "Auto", "--per-file", "-w", "--top", "3", q(root_), "fr-*.txt"});
  EXPECT_EQ(text.exit_code, 0) << text.err.toStdString();
  const QByteArray path = QByteArray::fromStdString(root_);
  EXPECT_EQ(with_fixed_time(text.out),
            "num_car car_significatif num_CR num_LF nb_mot encoding     path\n"
            "    108               81      0      1     21 windows-1252 " + path + "/fr-1252.txt\n"
            "    108               81      0      1     21 utf-8        " + path + "/fr-utf8.txt\n"
            "Nombre de fichier ouvert: 2\n"
            "Nombre de caractères total: 216\n"
            "Nombre de caractères significatif: 162\n"
            "Nombre de CR: 0\nNombre de LF: 2\n"
            "Nombre de mots: 42\n"
            "Temps: T ms\n"
            "L (4)\n\u00e9t\u00e9 (6)\ndernier (2)\n");

  // The mode name is accepted in any case, and JSON names it "auto".
  const CliResult json = run_cli({"--encoding=auto", "--json", "-w", q(root_), "fr-*.txt"});
  ASSERT_TRUE(is_utf8(json.out));
  const QJsonObject doc = QJsonDocument::fromJson(json.out).object();
  EXPECT_EQ(doc["encoding"], "auto");
  const QJsonArray entries = doc["entries"].toArray();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0]["encoding"], "windows-1252");
  EXPECT_EQ(entries[1]["encoding"], "utf-8");
  // Both files feed one tally: été counts 3 in each.
  EXPECT_EQ(doc["words"].toArray()[1].toObject()["word"], "\u00e9t\u00e9");
  EXPECT_EQ(doc["words"].toArray()[1].toObject()["count"].toInteger(), 6);

  const CliResult csv = run_cli({"--encoding=auto", "--csv", "--per-file", q(root_), "fr-*.txt"});
  // Without -w the CSV has no nb_mot column; in auto mode each row names its file's encoding.
  EXPECT_EQ(csv.out, "num_car,car_significatif,num_CR,num_LF,encoding,path\r\n"
                     "108,81,0,1,windows-1252," + path + "/fr-1252.txt\r\n"
                     "108,81,0,1,utf-8," + path + "/fr-utf8.txt\r\n");
  // The other modes name no entry's encoding: they read every entry alike.
  const CliResult utf8 = run_cli({"--encoding=utf-8", "--csv", "--per-file", q(root_), "fr-*.txt"});
  EXPECT_TRUE(utf8.out.startsWith("num_car,car_significatif,num_CR,num_LF,path\r\n"));
  EXPECT_FALSE(QJsonDocument::fromJson(run_cli({"--json", q(root_), "fr-*.txt"}).out)["entries"][0]
                   .toObject()
                   .contains("encoding"));
}

// The Windows-1252 mode's words are given decoded: JSON and CSV are UTF-8.
TEST_F(CliTest, Windows1252WordsAreDecodedInJsonAndCsv) {
  // In the expected output neither the lone 0x80 byte nor the lone 0x81 byte gets a word row, so
  // only garçon and été appear.
  write_file(at("cp.txt"), "\x80 gar\xe7on \xe9t\xe9 \x81\n");
  const CliResult csv = run_cli({"--csv", "-w", q(root_), "cp.txt"});
  EXPECT_TRUE(is_utf8(csv.out));
  EXPECT_EQ(csv.out, "word,count\r\ngar\u00e7on,1\r\n\u00e9t\u00e9,1\r\n");
  // Overwrites the fixture's dico.txt with two lines of Windows-1252 bytes.
  write_file(at("dico.txt"), "\xe9t\xe9\n\x80\n");
  const CliResult json = run_cli({"--json", "-w", "-d", q(at("dico.txt")), q(root_), "cp.txt"});
  ASSERT_TRUE(is_utf8(json.out));
  EXPECT_FALSE(json.out.contains("_b64")) << json.out.toStdString();
  const QJsonObject doc = QJsonDocument::fromJson(json.out).object();
  EXPECT_EQ(doc["words"].toArray()[0].toObject()["word"], "gar\u00e7on");
  const QJsonArray dico = doc["dictionary"].toObject()["entries"].toArray();
  EXPECT_EQ(dico[0].toObject()["word"], "\u00e9t\u00e9");
  EXPECT_EQ(dico[1].toObject()["word"], "\u20ac");
  EXPECT_EQ(dico[1].toObject()["count"].toInteger(), 1);
}

TEST_F(CliTest, EncodingIsNamedInJsonAndCheckedOnTheCommandLine) {
  write_file(at("fr.txt"), kFrench);
  // utf8 and Utf-8 are accepted spellings, both named "utf-8" in JSON, and they give the same
  // counts as Utf8ModeCountsCharactersAndCaselessWords.
  for (const char* option : {"--encoding=utf8", "--encoding=Utf-8"}) {
    const CliResult r = run_cli({option, "--json", "--per-file", "-w", q(root_), "fr.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(doc["encoding"], "utf-8");
    EXPECT_EQ(doc["totals"].toObject()["num_car"].toInteger(), 108);
    EXPECT_EQ(doc["entries"].toArray()[0].toObject()["nb_mot"].toInteger(), 21);
    EXPECT_EQ(doc["words"].toArray()[1].toObject()["word"], "\u00e9t\u00e9");
  }
  for (const char* option : {"--encoding=CP1252", "--encoding=windows-1252"}) {
    const CliResult r = run_cli({option, "--json", q(root_), "fr.txt"});
    EXPECT_EQ(QJsonDocument::fromJson(r.out).object()["encoding"], "windows-1252");
  }
  // With no --encoding the mode is windows-1252.
  EXPECT_EQ(QJsonDocument::fromJson(run_cli({"--json", q(root_), "fr.txt"}).out).object()["encoding"],
            "windows-1252");
  // An unknown name or an empty value is a usage error with exit code 2.
  for (const char* value : {"latin1", "utf-16", ""}) {
    const CliResult r = run_cli({"--encoding", value, q(root_)});
    EXPECT_EQ(r.exit_code, 2) << value;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.startsWith("kestrino-cli: invalid encoding")) << r.err.toStdString();
  }
}

}  // namespace
