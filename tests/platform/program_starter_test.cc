/*
 * Tests turning a stored command line into a program's arguments and starting it.
 * split_command_line splits on blanks with double quotes grouping. program_arguments puts the file
 * name where kFileNameToken stands, always as one argument, and resolves the program through
 * find_executable. CommandLine::text shows the line with the name in place.
 * make_program_starter()->start runs the program detached; the fixture has it record its arguments
 * to a file, which the test then waits for.
 */
#include "platform/program_starter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "temp_dir.h"

namespace kestrino {
namespace {

using Words = std::vector<std::string>;

// Quotes are removed and join with the text next to them, so a"b c"d becomes "ab cd". Tabs split
// words. An empty pair "" gives one empty word, and an unclosed quote runs to the end of the line.
// Backslashes are kept as they are.
TEST(SplitCommandLineTest, QuotesGroupBlanksSplit) {
  const struct {
    const char* line;
    Words words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog", {"prog"}},
      {"prog  a\tb ", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" \"%1\"", {"C:\\Program Files\\x.exe", "%1"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"prog \"\"", {"prog", ""}},
      {"prog \"open to the end", {"prog", "open to the end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.words) << c.line;
}

// The token becomes exactly one argument, whatever quotes, semicolons or spaces the name holds. A
// name starting with "-" gets "./" in front so that it cannot read as an option. Text around the
// token in the same word, like "--in=", is kept. The first word is replaced by find_executable's
// full path.
TEST(ProgramArgumentsTest, FileNameIsAlwaysOneArgument) {
  const std::string sh = find_executable("sh");
  ASSERT_FALSE(sh.empty());
  const struct {
    std::string line;
    std::string file_name;
    Words args;
  } cases[] = {
      {"sh \"" + kFileNameToken + "\"", "/t/a b\"c;d.txt", {sh, "/t/a b\"c;d.txt"}},
      {"sh  \"" + kFileNameToken + "\"", "x\" -rf \"y", {sh, "x\" -rf \"y"}},
      {"sh \"" + kFileNameToken + "\"", "-n", {sh, "./-n"}},
      {"sh \"--in=" + kFileNameToken + "\"", "a b", {sh, "--in=a b"}},
      {"\"sh\" -c \"x\" \"" + kFileNameToken + "\"", "f", {sh, "-c", "x", "f"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(program_arguments({c.line, c.file_name}), c.args) << c.file_name;
  }
  // An unknown program or an empty line gives no arguments at all.
  EXPECT_TRUE(program_arguments({"no-such-program-here \"" + kFileNameToken + "\"", "f"}).empty());
  EXPECT_TRUE(program_arguments({"", "f"}).empty());
}

// text() places the name where the token stood, inside the line's own quotes.
TEST(CommandLineTest, TextShowsTheFileNameInPlace) {
  EXPECT_EQ((CommandLine{"\"p\" \"" + kFileNameToken + "\"", "a b.txt"}.text()), "\"p\" \"a b.txt\"");
}

class ProgramStarterTest : public ::testing::Test {
 protected:

  // Mode 0755 makes the script runnable for start and for find_executable.
  std::string write_script(const std::string& name, const std::string& body) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << body;
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // A program that writes its arguments, NUL-terminated, to `record`; the
  // rename makes the record appear whole.
  std::string recorder() {
    // The space in "record args" means the program's path must be quoted in the command line to
    // start it.
    return write_script("record args", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" +
                                           folder_ + "/tmp\" && mv \"" + folder_ + "/tmp\" \"" + record() + "\"\n");
  }
  std::string record() const { return folder_ + "/record"; }

  // The program runs detached: wait for its record, long enough for a
  // loaded machine.
  Words recorded_args() const {
    // Waits at most 600 × 50 ms, which is 30 seconds.
    for (int i = 0; i < 600 && !std::filesystem::exists(record()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(record(), std::ios::binary);
    Words args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
  }

  TempDir temp_;
  std::string folder_ = temp_.path();
};

// The file name holds quotes, a semicolon, a space and "-x". Because it is a full path starting
// with "/", no "./" is added, and the recorder must see that single argument.
TEST_F(ProgramStarterTest, StartsTheProgramWithTheFileAsOneArgument) {
  const std::string program = recorder();
  const std::string file = folder_ + "/list \"of\" words; -x.txt";
  EXPECT_TRUE(make_program_starter()->start({"\"" + program + "\" \"" + kFileNameToken + "\"", file}));
  EXPECT_EQ(recorded_args(), Words{file});
}

// start must return false for a missing file, a non-executable file, a script whose interpreter
// does not exist, and a folder.
TEST_F(ProgramStarterTest, ReportsProgramsThatCannotStart) {
  const std::string not_executable = folder_ + "/plain";
  std::ofstream(not_executable) << "text";
  const std::string bad_interpreter = write_script("bad", "#!/no/such/interpreter\n");
  for (const std::string& program : {folder_ + "/missing", not_executable, bad_interpreter, folder_}) {
    EXPECT_FALSE(make_program_starter()->start({"\"" + program + "\" \"" + kFileNameToken + "\"", "f"}))
        << program;
  }
}

// A bare name is searched on PATH and comes back as an absolute path. A full path to an executable
// comes back unchanged. A non-executable file, "/", the empty name and an unknown name all give
// "".
TEST(FindExecutableTest, PathSearchAndFullPaths) {
  const std::string sh = find_executable("sh");
  EXPECT_EQ(sh.front(), '/');
  EXPECT_EQ(find_executable(sh), sh);
  EXPECT_EQ(find_executable("/etc/passwd"), "");
  EXPECT_EQ(find_executable("/"), "");
  EXPECT_EQ(find_executable(""), "");
  EXPECT_EQ(find_executable("no-such-program-here"), "");
}

}  // namespace
}  // namespace kestrino
