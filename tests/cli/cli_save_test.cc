// Where kestrino-cli saves its word list and report: what the target is
// decides between a file replaced whole and a stream written in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cli/cli_process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrino::test;

class CliSaveTest : public ::testing::Test {
 protected:
  // Open to everyone: the program may run as "nobody".
  void SetUp() override {
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(scan());
    write_file(scan() + "/a.txt", "alpha beta alpha\n");
  }

  std::string scan() const { return root_ + "/scan"; }
  kestrino::TempDir temp_;
  std::string root_ = temp_.path();
};

const QByteArray kSavedRows = "alpha (2)\r\nbeta (1)\r\n";

// A folder its user may write but not read (a drop box) cannot be synced
// after the rename: the list is saved all the same, with a warning.
TEST_F(CliSaveTest, FolderThatCannotBeSyncedGivesAWarningAndExitZero) {
  const std::string drop = root_ + "/drop";
  fs::create_directory(drop);
  fs::permissions(drop, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                            fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec);
  const std::string saved = drop + "/words.txt";
  const CliResult r = run_cli_unprivileged({"-w", "--save-words", q(saved), q(scan()), "*.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.startsWith("kestrino-cli: warning: ")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QByteArray::fromStdString(saved))) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("Nombre de mots: 3\n")) << r.out.toStdString();
  EXPECT_TRUE(QByteArray::fromStdString(read_file(saved)).endsWith(kSavedRows));
}

// Runs kestrino-cli with its standard output and error going to files, as a
// shell's redirections would have them.
CliResult run_cli_into_files(const QStringList& args, const std::string& out_file, const std::string& err_file) {
  QProcess process;
  process.setStandardOutputFile(q(out_file));
  process.setStandardErrorFile(q(err_file));
  process.start(QStringLiteral(KESTRINO_CLI_PATH), args);
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), QByteArray::fromStdString(read_file(out_file)),
          QByteArray::fromStdString(read_file(err_file))};
}

// The program's own standard output or error, named through /proc (the
// path /dev/stdout leads to): the list goes through that descriptor. The
// file a shell opened for it is not replaced, so the totals printed after
// the list follow it there.
TEST_F(CliSaveTest, OwnStandardStreamsAreWrittenThroughNotReplaced) {
  const QByteArray header = QByteArray("// Liste des mots du dossier ") + q(scan()).toUtf8() + " extension *.txt\r\n";
  const QByteArray totals = "Nombre de mots: 3\n";
  // Through pipes.
  CliResult r = run_cli({"-w", "--save-words", "/proc/self/fd/1", q(scan()), "*.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith(header + kSavedRows)) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(totals)) << r.out.toStdString();
  // Into files a shell opened.
  const std::string out = root_ + "/out.txt", err = root_ + "/err.txt";
  r = run_cli_into_files({"-w", "--save-words", "/proc/self/fd/1", q(scan()), "*.txt"}, out, err);
  EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith(header + kSavedRows)) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(totals)) << r.out.toStdString();
  r = run_cli_into_files({"-w", "--save-words", "/proc/self/fd/2", q(scan()), "*.txt"}, out, err);
  EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
  EXPECT_EQ(r.err, header + kSavedRows);
  EXPECT_TRUE(r.out.contains(totals)) << r.out.toStdString();
  EXPECT_FALSE(r.out.contains(kSavedRows)) << r.out.toStdString();
}

// A FIFO gets the list for the program reading it, and stays a FIFO.
TEST_F(CliSaveTest, AFifoGetsTheListForItsReader) {
  const std::string fifo = root_ + "/list.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string read_back;
  std::thread reader([&] { read_back = read_file(fifo); });
  const CliResult r = run_cli({"-w", "--save-words", q(fifo), q(scan()), "*.txt"});
  reader.join();
  EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
  EXPECT_TRUE(QByteArray::fromStdString(read_back).endsWith(kSavedRows)) << read_back;
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A link planted by another user in a sticky folder that everyone may
// write is not followed: the save fails with a message that says why, and
// the file it leads to is left as it was.
TEST_F(CliSaveTest, ALinkOfAnotherUserInASharedFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a link of another user";
  const std::string shared = root_ + "/shared";
  fs::create_directory(shared);
  const std::string open = root_ + "/open";  // "nobody" could replace what is in it
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all);
  const std::string target = open + "/target.txt";
  write_file(target, "old");
  ::chmod(target.c_str(), 0666);
  const std::string link = shared + "/words.txt";
  fs::create_symlink(target, link);
  ASSERT_EQ(::lchown(link.c_str(), 1, 1), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const CliResult r = run_cli_unprivileged({"-w", "--save-words", q(link), q(scan()), "*.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.contains("kestrino-cli: Will not follow a link of another user in a shared folder '" +
                             q(link).toUtf8() + "': Permission denied"))
      << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("Nombre de mots: 3\n")) << r.out.toStdString();
  EXPECT_EQ(read_file(target), "old");
}

// An output that is the dictionary or an entry of the run, under its own
// name, a link or a hard link, would destroy what the run read.
TEST_F(CliSaveTest, AnOutputThatIsAnInputOfTheRunIsRefused) {
  const std::string dictionary = root_ + "/dico.txt";
  const std::string entry = scan() + "/a.txt";
  write_file(dictionary, "alpha\n");
  fs::create_symlink(dictionary, root_ + "/link-to-dico");
  fs::create_hard_link(entry, root_ + "/hard-link-to-a");
  const struct {
    const char* option;
    std::string target;
    const char* said;
  } cases[] = {
      {"--report", dictionary, "the dictionary"},
      {"--save-words", dictionary, "the dictionary"},
      {"--report", root_ + "/link-to-dico", "the dictionary"},
      {"--save-words", entry, "an entry"},
      {"--report", root_ + "/hard-link-to-a", "an entry"},
  };
  for (const auto& c : cases) {
    const CliResult r = run_cli({"-d", q(dictionary), c.option, q(c.target), q(scan()), "*.txt"});
    EXPECT_EQ(r.exit_code, 1) << c.option << " " << c.target;
    EXPECT_EQ(r.err, QByteArray::fromStdString("kestrino-cli: Will not write over '" + c.target + "': it is " +
                                               c.said + " of the run\n"));
    EXPECT_TRUE(r.out.contains("Nombre de fichier ouvert: 1\n")) << r.out.toStdString();
  }
  EXPECT_EQ(read_file(dictionary), "alpha\n");
  EXPECT_EQ(read_file(entry), "alpha beta alpha\n");
  EXPECT_TRUE(fs::is_symlink(root_ + "/link-to-dico"));
  for (const std::string folder : {root_, scan()}) {
    for (const auto& e : fs::directory_iterator(folder)) {
      EXPECT_EQ(e.path().filename().string().find(".kestrino.tmp-"), std::string::npos) << e.path();
    }
  }
}

// The signal masks the kernel shows for a process: "SigIgn" or "SigCgt".
unsigned long long signal_mask(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  }
  return 0;
}

bool in_mask(unsigned long long mask, int signal_number) { return (mask >> (signal_number - 1)) & 1; }

// kestrino-cli catches the signals that end a save, so that it can remove
// its temporary file (what the handler does is the platform's to test), and
// then dies of the signal itself. One ignored when it starts stays ignored.
TEST_F(CliSaveTest, TheSignalsThatEndASaveAreCaughtAndEndTheProgramAsThemselves) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer holds a signal back until the thread next calls into
  // the C library, and a write blocked on a full pipe never returns.
  GTEST_SKIP() << "signals wait for the sanitizer's next call";
#endif
  std::string words;
  for (int i = 0; i < 100000; ++i) words += "w" + std::to_string(i) + "\n";
  write_file(scan() + "/a.txt", words);
  const std::string folder = scan();  // made before the fork: the child may only exec
  for (const bool hang_up_ignored : {false, true}) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (const int s : {SIGINT, SIGHUP, SIGTERM}) ::signal(s, SIG_DFL);
      if (hang_up_ignored) ::signal(SIGHUP, SIG_IGN);
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(KESTRINO_CLI_PATH, "kestrino-cli", "-w", folder.c_str(), "*.txt", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // Its first byte out: the program has started to print, and the rest,
    // far more than a pipe holds, keeps it waiting for this reader.
    char first = 0;
    ASSERT_EQ(::read(out[0], &first, 1), 1);
    const unsigned long long caught = signal_mask(child, "SigCgt");
    const unsigned long long ignored = signal_mask(child, "SigIgn");
    EXPECT_TRUE(in_mask(caught, SIGINT));
    EXPECT_TRUE(in_mask(caught, SIGTERM));
    EXPECT_EQ(in_mask(caught, SIGHUP), !hang_up_ignored);
    EXPECT_EQ(in_mask(ignored, SIGHUP), hang_up_ignored);
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    ::close(out[0]);
  }
}

}  // namespace
