// kestrino-cli gives the same bytes whatever the number of jobs: random
// folder trees counted with -j 1, 2, 3, 8 and 16 under every output option.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "cli/cli_process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrino::test;

// Words in several spellings, separators and line ends; `long_words` adds
// now and then a word longer than the blocks the file is read in.
std::string random_text(std::mt19937& rng, size_t size, bool long_words) {
  static const char* const kTokens[] = {"Le", "le", "LE", "les", "fin", "Fin", "\xe9t\xe9", "\xc9t\xe9",
                                        "x.y", "3.14", " ", " ", "\r\n", "\n", "\t", ";", "(a)"};
  std::string out;
  while (out.size() < size) {
    if (long_words && rng() % 5000 == 0) out.append(1 + rng() % 600000, 'w');
    out += kTokens[rng() % std::size(kTokens)];
  }
  return out;
}

// UTF-8 text of several scripts, in spellings that fold together.
std::string random_utf8_text(std::mt19937& rng, size_t size) {
  static const char* const kTokens[] = {"\u00e9t\u00e9", "\u00c9T\u00c9", "Stra\u00dfe", "STRASSE", "\u03c3\u03bf\u03c2",
                                        "\u03a3\u039f\u03a3", "\u4e2d\u6587", "\u2014", "\u00ab", " ", " ", "\n",
                                        "\r\n", "fin", "Fin", "3.14"};
  std::string out;
  while (out.size() < size) out += kTokens[rng() % std::size(kTokens)];
  return out;
}

// What may differ between two counts of the same tree: the elapsed time,
// and the report's date and time.
QByteArray without_times(const QByteArray& bytes) {
  static const QRegularExpression times(
      QStringLiteral("Temps: [0-9]+ ms\n|\"elapsed_ms\":[0-9]+|Gen(Date|Time) is [^<]*<br>"));
  return QString::fromLatin1(bytes).replace(times, QStringLiteral("T")).toLatin1();
}

class CliJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(root_, fs::perms::all);  // written by the program, which may run as nobody
  }

  // Nested folders of random files, with entries that cannot be read (a
  // folder whose name matches the mask, a FIFO, a link to nothing), links to
  // a file and to a folder, an empty file and a folder nobody may read.
  void make_tree(std::mt19937& rng) {
    fs::remove_all(scan());
    fs::create_directory(scan());
    fill_folder(rng, scan(), 0);
    fs::create_directory(scan() + "/dir.txt");
    ASSERT_EQ(::mkfifo((scan() + "/dir.txt/fifo.txt").c_str(), 0644), 0);
    fs::create_directory(scan() + "/locked");
    write_file(scan() + "/locked/x.txt", "never read\n");
    fs::permissions(scan() + "/locked", fs::perms::none);
    write_file(scan() + "/empty.txt", "");
    fs::create_symlink("empty.txt", scan() + "/link.txt");
    fs::create_symlink("missing", scan() + "/dangling.txt");
    fs::create_symlink("dir.txt", scan() + "/folder-link.txt");
  }

  void fill_folder(std::mt19937& rng, const std::string& folder, int depth) {
    for (int i = static_cast<int>(rng() % 6); i > 0; --i) {
      const bool large = rng() % 12 == 0;
      const size_t size = large ? 600'000 + rng() % 900'000 : rng() % 3000;
      write_file(folder + "/f" + std::to_string(i) + (rng() % 2 ? ".txt" : ".TXT"),
                 random_text(rng, size, large));
    }
    if (depth == 3) return;
    for (int i = static_cast<int>(rng() % 3); i > 0; --i) {
      const std::string sub = folder + "/d" + std::to_string(i);
      fs::create_directory(sub);
      fill_folder(rng, sub, depth + 1);
    }
  }

  // Counts the tree with -j 1, 2, 3, 8 and 16 under each set of options and
  // expects the same output, messages and files each time.
  template <size_t N>
  void expect_same_bytes_for_every_job_count(const QStringList (&option_sets)[N], const std::string& what) {
    for (const QStringList& options : option_sets) {
      SCOPED_TRACE(testing::Message() << what << ", " << options.join(' ').toStdString());
      QByteArray first;
      for (const char* jobs : {"1", "2", "3", "8", "16"}) {
        fs::remove(at("out.htm"));
        fs::remove(at("words.txt"));
        const CliResult r =
            run_cli_unprivileged(QStringList{"-j", jobs} + options + QStringList{q(scan()), "*.txt"});
        EXPECT_EQ(r.exit_code, 1);  // dir.txt or the FIFO, and the locked folder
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

  std::string scan() const { return root_ + "/scan"; }
  std::string at(const std::string& name) const { return root_ + "/" + name; }

  kestrino::TempDir temp_;
  std::string root_ = temp_.path();
};

TEST_F(CliJobsTest, EveryJobCountGivesTheSameBytes) {
  std::mt19937 rng(14);
  for (int tree = 0; tree < 2; ++tree) {
    make_tree(rng);
    write_file(at("dico.txt"), "le\nfin\n\xe9t\xe9\n3.1\n;\r\nw\nLe\nlele\nww\n");
    const QString dico = q(at("dico.txt"));
    const QStringList option_sets[] = {
        {"--words"},
        {"-r"},
        {"-r", "--per-file", "-w"},
        {"-r", "--json", "-w", "-d", dico},
        {"-r", "--csv", "--per-file"},
        {"-r", "--csv", "-w", "--sort=count", "--top", "5"},
        {"-r", "-d", dico, "--report", q(at("out.htm")), "--save-words", q(at("words.txt")), "--sort=word"},
    };
    expect_same_bytes_for_every_job_count(option_sets, "tree " + std::to_string(tree));
  }
}

// A file large enough to be counted in parts by several threads, among
// small ones before and after it.
TEST_F(CliJobsTest, ALargeFileGivesTheSameBytes) {
  std::mt19937 rng(5);
  make_tree(rng);
  write_file(scan() + "/large.txt", random_text(rng, 17'500'000, true) + "Fin");
  write_file(at("dico.txt"), "le\nfin\n");
  const QStringList option_sets[] = {
      {"--words", "--save-words", q(at("words.txt"))},
      {"-r", "--per-file", "-w"},
      {"-r", "-d", q(at("dico.txt"))},
  };
  expect_same_bytes_for_every_job_count(option_sets, "large file");
}

// The automatic mode among files of both kinds, one of them large enough
// to be counted in parts, with one byte that is not UTF-8 near its end, and
// one that spans many blocks with a byte-order mark.
TEST_F(CliJobsTest, TheAutomaticModeGivesTheSameBytes) {
  std::mt19937 rng(36);
  make_tree(rng);
  std::string large = random_utf8_text(rng, 17'500'000);
  large.insert(large.size() - 1000, "\xff");
  write_file(scan() + "/large.txt", large);
  write_file(scan() + "/bom.txt", "\xef\xbb\xbf" + random_utf8_text(rng, 700'000));
  write_file(scan() + "/small.txt", random_utf8_text(rng, 2000));
  write_file(at("dico.txt"), "le\nfin\n\xe9t\xe9\n\u00e9t\u00e9\n\xff\n");
  const QStringList option_sets[] = {
      {"--encoding", "auto", "-r", "--per-file", "-w", "--save-words", q(at("words.txt"))},
      {"--encoding", "auto", "-r", "--json", "-w", "-d", q(at("dico.txt"))},
      {"--encoding", "auto", "-r", "--csv", "--per-file"},
  };
  expect_same_bytes_for_every_job_count(option_sets, "automatic mode");
}

// Many small Windows-1252 files, ASCII up to a last word that is not UTF-8:
// blocks shared by several files then cut some of them, whose pieces
// before the cut are counted as UTF-8 and read again from the file's start
// once the last piece shows the file is Windows-1252, also when the lanes
// read the file whole ahead of the count.
TEST_F(CliJobsTest, SmallWindows1252FilesReadAheadAreReadAgainWhole) {
  std::mt19937 rng(1252);
  fs::create_directory(scan());
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    std::string text;
    const size_t size = 1024 + rng() % (7 * 1024);
    while (text.size() < size) text += "word" + std::to_string(rng() % 50) + (rng() % 8 == 0 ? "\n" : " ");
    write_file(scan() + "/f" + std::to_string(i) + ".txt", text + "caf\xe9\n");
  }
  QByteArray first;
  for (const char* jobs : {"1", "2", "8"}) {
    SCOPED_TRACE(testing::Message() << "-j " << jobs);
    fs::remove(at("words.txt"));
    const CliResult r = run_cli_unprivileged({"-j", jobs, "--encoding", "auto", "--per-file", "-w", "--json",
                                              "--save-words", q(at("words.txt")), q(scan()), "*.txt"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // Every file's last word, decoded: none is left out or cut.
    const std::string words = read_file(at("words.txt"));
    EXPECT_NE(words.find("caf\u00e9"), std::string::npos);
    EXPECT_EQ(words.find("caf\xe9"), std::string::npos);
    EXPECT_EQ(r.out.count("windows-1252"), kFiles) << r.out.left(600).toStdString();
    const QByteArray all = without_times(r.out) + "\n--\n" + QByteArray::fromStdString(words);
    if (first.isEmpty()) {
      first = all;
    } else {
      EXPECT_EQ(all, first);
    }
  }
}

// A tree deeper than the descriptors left once the limit on open files is
// lowered, each folder with a file too large to be read ahead whole, which
// the threads opening entries ahead keep open for the count: the walk gives
// up the folders above and the threads hold no more than the walk leaves,
// so no entry and no folder fails for want of a descriptor.
TEST_F(CliJobsTest, ADeepTreeUnderALowLimitOnOpenFilesGivesTheSameBytes) {
  constexpr int kDepth = 280;
  std::string folder = scan();
  for (int depth = 0; depth < kDepth; ++depth, folder += "/d") {
    fs::create_directories(folder);
    write_file(folder + "/large.txt", std::string(66 * 1024 + depth, 'w') + " fin\n");
    write_file(folder + "/small.txt", "le " + std::to_string(depth) + "\n");
  }
  const auto few_open_files = [] {
    const rlimit limit{300, 300};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(98);
  };
  for (const QStringList& options : {QStringList{"-r", "--per-file", "-w"},
                                     QStringList{"-r", "--encoding", "auto", "--json", "-w"}}) {
    SCOPED_TRACE(options.join(' ').toStdString());
    QByteArray first;
    for (const char* jobs : {"1", "2", "8", "16"}) {
      const CliResult r =
          run_cli_unprivileged(QStringList{"-j", jobs} + options + QStringList{q(scan()), "*.txt"}, few_open_files);
      EXPECT_EQ(r.exit_code, 0) << "-j " << jobs;
      EXPECT_TRUE(r.err.isEmpty()) << "-j " << jobs << ": " << r.err.right(200).toStdString();
      const QByteArray out = without_times(r.out);
      if (first.isEmpty()) {
        first = out;
        EXPECT_EQ(out.count("/large.txt"), kDepth);
      } else {
        EXPECT_EQ(out, first) << "-j " << jobs;
      }
    }
  }
}

// As when the system's limit of processes is reached: not one more thread
// starts, and the run counts on its own thread with the same results.
TEST_F(CliJobsTest, ThreadsThatCannotStartChangeNothing) {
  std::mt19937 rng(8);
  make_tree(rng);
  write_file(scan() + "/large.txt", random_text(rng, 17'500'000, true) + "Fin");
  write_file(at("dico.txt"), "le\nfin\n");
  const auto no_more_threads = [] {
    const rlimit one{1, 1};  // this process counts as one already
    if (::setrlimit(RLIMIT_NPROC, &one) != 0) ::_exit(98);
  };
  for (const QStringList& options : {QStringList{"-r", "--per-file", "-w"},
                                     QStringList{"--json", "-w", "-d", q(at("dico.txt"))}}) {
    SCOPED_TRACE(options.join(' ').toStdString());
    const QStringList args = QStringList{"-j", "4"} + options + QStringList{q(scan()), "*.txt"};
    const CliResult free = run_cli_unprivileged(args);
    const CliResult limited = run_cli_unprivileged(args, no_more_threads, /*starts_no_thread=*/true);
    EXPECT_EQ(limited.exit_code, free.exit_code);
    EXPECT_EQ(without_times(limited.out), without_times(free.out));
    EXPECT_EQ(limited.err, free.err);
  }
}

}  // namespace
