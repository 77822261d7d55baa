/*
 * Turns a configured command line into a program's argument list and starts that program detached.
 * program_arguments splits the line into words, puts the file name in place of the token and
 * resolves the first word to an executable file, through PATH when it holds no slash. An empty
 * list means nothing is started. PosixProgramStarter then double-forks and reports success only
 * once exec has worked in the grandchild.
 */
#include "platform/program_starter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kestrino {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  // The search goes on past the inserted text, so a replacement that itself holds `from` is not
  // replaced again and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string search_path(const std::string& name) {
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t begin = 0;
  for (;;) {
    const size_t end = path.find(':', begin);
    std::string folder = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    // An empty PATH entry (a leading ":" or "::") stands for the current folder, as the shell
    // takes it.
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    if (end == std::string::npos) return {};
    begin = end + 1;
  }
}

ssize_t read_fully(int fd, void* buffer, size_t size) {
  ssize_t n;
  // Retried on EINTR; 0 is end of file, which spawn_detached reads as an exec that worked.
  do n = ::read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

void report_errno(int fd) {
  const int err = errno;
  // The errno goes to the pipe, where spawn_detached reads it as a failure.
  ssize_t ignored = ::write(fd, &err, sizeof err);
  (void)ignored;
}

// Runs in the forked children: only async-signal-safe calls from here on.
[[noreturn]] void run_detached(const char* program, char* const* argv, int error_fd) {
  const pid_t grandchild = ::fork();
  if (grandchild == 0) {
    ::setsid();
    // The program starts with an empty signal mask rather than whatever mask the caller had;
    // setsid above takes it out of the caller's session.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(program, argv);
    report_errno(error_fd);
    ::_exit(127);
  }
  // A failed second fork also sends its errno, so the parent does not mistake it for success.
  if (grandchild < 0) report_errno(error_fd);
  ::_exit(0);
}

// Double fork: the grandchild belongs to init once its parent, reaped
// here, is gone. The close-on-exec pipe stays open until exec succeeded
// (end of file) or carries the errno of the failure.
bool spawn_detached(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  // argv is built before the fork because the child may only make async-signal-safe calls.
  if (child == 0) run_detached(args[0].c_str(), argv.data(), fds[1]);
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    return false;
  }
  // Reaps the middle child, which exits at once, so it does not linger as a zombie.
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  int exec_error = 0;
  const ssize_t n = read_fully(fds[0], &exec_error, sizeof exec_error);
  ::close(fds[0]);
  // A read of 0 bytes means every write end closed without an errno: the pipe closed on a
  // successful exec.
  return n == 0;
}

class PosixProgramStarter : public ProgramStarter {
 public:
  bool start(const CommandLine& command) override {
    const std::vector<std::string> args = program_arguments(command);
    return !args.empty() && spawn_detached(args);
  }
};

}  // namespace

std::string CommandLine::text() const {
  std::string out = line;
  replace_all(out, kFileNameToken, file_name);
  return out;
}

std::vector<std::string> split_command_line(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (const char c : line) {
    // Quotes only toggle quoting, so `a "" b` gives three words, the middle one empty.
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && is_blank(c)) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::string find_executable(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return is_executable_file(name) ? name : std::string();
  return search_path(name);
}

std::vector<std::string> program_arguments(const CommandLine& command) {
  // A file name starting with '-', such as "-x.txt", becomes "./-x.txt" so the program cannot take
  // it for an option. This applies only where a word is the token alone.
  const std::string file_argument =
      !command.file_name.empty() && command.file_name[0] == '-' ? "./" + command.file_name : command.file_name;
  std::vector<std::string> args = split_command_line(command.line);
  for (std::string& arg : args) {
    replace_all(arg, kFileNameToken, arg == kFileNameToken ? file_argument : command.file_name);
  }
  if (args.empty()) return {};
  // execv does not search PATH, so the first word must be the resolved path.
  args[0] = find_executable(args[0]);
  if (args[0].empty()) return {};
  return args;
}

std::unique_ptr<ProgramStarter> make_program_starter() { return std::make_unique<PosixProgramStarter>(); }

}  // namespace kestrino
