#pragma once
// Starting a program from a command line in the other platform's form:
// double quotes group, the rest splits at blanks. The file that the program
// is to open travels beside the line, so that it always reaches the program
// as exactly one argument, whatever bytes its name holds.

#include <memory>
#include <string>
#include <vector>

namespace kestrino {

/// Marks, in a composed command line, where the file name goes. A NUL can
/// stand in no command that a store returns and in no argument of a program.
inline const std::string kFileNameToken(1, '\0');

struct CommandLine {
  std::string line;       ///< program and arguments, kFileNameToken where the file goes
  std::string file_name;  ///< put in whole at each kFileNameToken

  /// The line with the file name written in, as it would be typed.
  std::string text() const;
};

/// The words of `line`: a double quote starts or ends a group in which
/// blanks do not split; the quotes themselves are dropped.
std::vector<std::string> split_command_line(const std::string& line);

/// The full path of the executable file `name` (one holding "/" is taken as
/// it stands, any other is searched on PATH); "" when there is none.
std::string find_executable(const std::string& name);

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  /// Starts the program and does not wait for it; true once it runs.
  virtual bool start(const CommandLine& command) = 0;
};

/// Starts programs without a shell, detached from this process (own
/// session, reaped at once, so no zombie is left).
std::unique_ptr<ProgramStarter> make_program_starter();

/// The program path and its arguments (argv[0] first) for `command`, or
/// nothing when the program cannot be found. A file name argument that
/// begins with "-" is written "./-..." so that it cannot pass for an option.
std::vector<std::string> program_arguments(const CommandLine& command);

}  // namespace kestrino
