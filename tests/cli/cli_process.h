#pragma once
// Runs the built kestrino-cli and reads back what it wrote.

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

// Shows a QByteArray as its text in failure messages, not as a byte dump.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << '"' << bytes.toStdString() << '"'; }

namespace kestrino::test {

struct CliResult {
  int exit_code = -1;
  QByteArray out;
  QByteArray err;
};

/// `in_child`, when given, runs in the child before kestrino-cli starts.
inline CliResult run_cli(const QStringList& args, const std::function<void()>& in_child = {}) {
  QProcess process;
  if (in_child) process.setChildProcessModifier(in_child);
  process.start(QStringLiteral(KESTRINO_CLI_PATH), args);
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

/// run_cli with `input` on standard input, in the folder `working_folder`.
inline CliResult run_cli_in(const std::string& working_folder, const QStringList& args,
                            const QByteArray& input = {}) {
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(working_folder));
  process.start(QStringLiteral(KESTRINO_CLI_PATH), args);
  process.write(input);
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

/// For run_cli's `in_child`: a folder that cannot be read must stay
/// unreadable for root too, so as root the program runs as "nobody".
inline void drop_root_in_child() {
  if (::geteuid() != 0) return;
  constexpr uid_t kNobody = 65534;
  if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
      ::setresuid(kNobody, kNobody, kNobody) != 0) {
    ::_exit(99);
  }
}

/// A folder that "nobody" can enter, holding a copy of kestrino-cli and of
/// the leak suppressions it reads. The build tree may lie under a folder
/// only its owner can enter (a 0700 home, a checkout in `mktemp -d`), where
/// a child that gave up root could not even start the program. The folder
/// goes when the test process ends normally.
class ReachableCli {
 public:
  static const ReachableCli& get() {
    static const ReachableCli instance;
    return instance;
  }
  const std::string& program() const { return program_; }
  const std::string& folder() const { return folder_; }
  /// The test's environment, with leak suppressions read from the copy.
  const QProcessEnvironment& environment() const { return environment_; }

 private:
  ReachableCli() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "kestrino-cli-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for kestrino-cli");
    folder_ = pattern;
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    program_ = folder_ + "/kestrino-cli";
    fs::copy_file(KESTRINO_CLI_PATH, program_);
    fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    environment_ = QProcessEnvironment::systemEnvironment();
    static const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]+)"));
    QString lsan = environment_.value(QStringLiteral("LSAN_OPTIONS"));
    const QRegularExpressionMatch match = suppressions.match(lsan);
    if (match.hasMatch()) {
      const std::string copy = folder_ + "/lsan.supp";
      std::error_code ec;
      fs::copy_file(match.captured(1).toStdString(), copy, ec);
      fs::permissions(copy, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, ec);
      lsan.replace(match.capturedStart(1), match.capturedLength(1), QString::fromStdString(copy));
      environment_.insert(QStringLiteral("LSAN_OPTIONS"), lsan);
    }
  }
  ~ReachableCli() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string folder_;
  std::string program_;
  QProcessEnvironment environment_;
};

/// run_cli as "nobody" when the test runs as root: from the reachable copy,
/// in its folder, since the test's own folder may be closed to that user.
/// `then`, when given, runs in the child after root is given up; with
/// `starts_no_thread`, the leak check, which needs a thread of its own, is
/// left out as well.
inline CliResult run_cli_unprivileged(const QStringList& args, const std::function<void()>& then = {},
                                      bool starts_no_thread = false) {
  const ReachableCli& cli = ReachableCli::get();
  QProcess process;
  process.setChildProcessModifier([then] {
    drop_root_in_child();
    if (then) then();
  });
  QProcessEnvironment environment = cli.environment();
  if (starts_no_thread) {
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
  }
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(QString::fromStdString(cli.folder()));
  process.start(QString::fromStdString(cli.program()), args);
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline QString q(const std::string& s) { return QString::fromStdString(s); }

// The elapsed time varies: its line is checked for form, then replaced.
inline QByteArray with_fixed_time(QByteArray out) {
  static const QRegularExpression time_line(QStringLiteral("Temps: [0-9]+ ms\n"));
  const QString text = QString::fromLatin1(out);
  EXPECT_TRUE(time_line.match(text).hasMatch()) << out.toStdString();
  return QString(text).replace(time_line, QStringLiteral("Temps: T ms\n")).toLatin1();
}

/// The exact bytes of a text member: its "_b64" twin decoded when present.
inline QByteArray exact_bytes(const QJsonObject& object, const QString& key) {
  const QJsonValue b64 = object.value(key + "_b64");
  if (b64.isString()) return QByteArray::fromBase64(b64.toString().toLatin1());
  return object.value(key).toString().toUtf8();
}

}  // namespace kestrino::test
