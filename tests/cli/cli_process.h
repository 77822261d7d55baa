#pragma once
// Runs the built kestrino-cli and reads back what it wrote.

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <fstream>
#include <functional>
#include <iterator>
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
