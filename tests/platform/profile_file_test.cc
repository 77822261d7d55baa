/*
 * Tests ProfileFile, an INI-style settings file. The tests cover reading integers and strings with
 * defaults, section and key names that ignore case, and writes that replace or add keys while
 * copying every other byte as it stood. They also cover refusing line breaks, and reading only a
 * regular file of at most 1 MiB. Most tests set the file's bytes with put, read them back raw with
 * bytes, and make a fresh ProfileFile so that only what is on disk counts. A last test checks
 * where profile_path and old_profile_path place a file, relative to XDG_CONFIG_HOME or HOME.
 */
#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/io_error.h"
#include "scratch_file.h"

namespace kestrino {
namespace {

using namespace std::string_literals;

// Every test in this fixture works on a scratch file named "test.ini".
class ProfileFileTest : public ScratchFileTest {
 protected:
  ProfileFileTest() : ScratchFileTest("test.ini") {}
};

// For an absent file, every getter returns the default it was given and every section reads as
// empty.
TEST_F(ProfileFileTest, MissingFileGivesDefaults) {
  ProfileFile profile(path_);
  EXPECT_EQ(profile.get_int("kestrino", "number", 7), 7);
  EXPECT_EQ(profile.get_string("kestrino", "1", "dflt"), "dflt");
  EXPECT_TRUE(profile.get_section("kestrino").empty());
}

// get_int reads a leading number and ignores the rest. It skips leading blanks and takes an
// optional sign. With no digits it gives 0, not the default 42, and on overflow it saturates to
// INT64_MAX. For example, "12abc" gives 12, "x1" gives 0 and "+4" gives 4.
TEST_F(ProfileFileTest, IntegerValues) {
  const struct {
    const char* value;
    std::int64_t expected;
  } cases[] = {
      {"12", 12},   {"12abc", 12}, {"abc", 0},  {"", 0},       {" 5", 5},
      {"-3", -3},   {"+4", 4},     {"x1", 0},   {"99999999999999999999", INT64_MAX},
  };
  // Each case rewrites the file and reads it through a new ProfileFile, so nothing from the
  // previous case carries over.
  for (const auto& c : cases) {
    put(std::string("[kestrino]\nnumber=") + c.value + "\n");
    EXPECT_EQ(ProfileFile(path_).get_int("kestrino", "number", 42), c.expected) << c.value;
  }
}

// "[KESTRINO]" and "[kestrino]" name one section, and "Number" and "number" name one key. The
// first of each wins, so the value is 1 rather than 2 or 3, and get_section lists a single entry.
TEST_F(ProfileFileTest, NamesIgnoreAsciiCaseAndFirstSectionAndKeyWin) {
  put("[KESTRINO]\nNumber=1\nnumber=2\n[kestrino]\nnumber=3\n");
  ProfileFile profile(path_);
  EXPECT_EQ(profile.get_int("kestrino", "NUMBER", 0), 1);
  const ProfileFile::Entries entries = profile.get_section("Kestrino");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second, "1");
}

// Values come back byte for byte. Surrounding spaces, quotes, an inner "=", a leading ";" and the
// empty string are not trimmed, unquoted or taken as comments. The 100000-byte value shows that no
// line-length limit cuts it.
TEST_F(ProfileFileTest, ValuesReadBackExactly) {
  ProfileFile profile(path_);
  for (const std::string value : {"  *.pas  ", "\"quoted\"", "a=b", "'x'", ";not a comment", ""}) {
    EXPECT_TRUE(profile.write_string("kestrino", "1", value).ok());
    EXPECT_EQ(profile.get_string("kestrino", "1", "dflt"), value);
  }
  const std::string long_value(100000, 'm');
  EXPECT_TRUE(profile.write_string("kestrino", "2", long_value).ok());
  EXPECT_EQ(profile.get_string("kestrino", "2", ""), long_value);
}

// The first write creates the missing folders new/sub. Rewriting "number" replaces it where it
// first stood, and new keys follow in the order they were written. path_ is pointed at this file
// so that bytes() reads it.
TEST_F(ProfileFileTest, WriteCreatesFolderFileSectionAndKeysInOrder) {
  ProfileFile profile(folder_ + "/new/sub/test.ini");
  EXPECT_TRUE(profile.write_string("kestrino", "number", "1").ok());
  EXPECT_TRUE(profile.write_string("kestrino", "1", "*.pas").ok());
  EXPECT_TRUE(profile.write_string("kestrino", "number", "2").ok());
  EXPECT_TRUE(profile.write_string("kestrino", "2", "*.cpp").ok());
  path_ = profile.path();
  EXPECT_EQ(bytes(), "[kestrino]\nnumber=2\n1=*.pas\n2=*.cpp\n");
}

// When an existing key is replaced, its value changes but its "\r" line ending stays. A new key
// goes after the section's last non-blank line, ahead of the blank lines that follow it. A missing
// section is appended at the end, with a newline added first if the last line lacked one. Binary
// junk and lines without "=" are copied unchanged.
TEST_F(ProfileFileTest, WriteKeepsEveryOtherLineByteForByte) {
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"other sections kept in order",
       "; comment\n[a]\nx=1\n\n[KESTRINO]\nNumber= 1\r\njunk line\n\n\n[b]\ny=2",
       "; comment\n[a]\nx=1\n\n[KESTRINO]\nNumber=5\r\njunk line\nk=v\n\n\n[b]\ny=2"},
      {"section appended after a last line without newline", "[a]\nx=1",
       "[a]\nx=1\n[kestrino]\nNumber=5\nk=v\n"},
      {"binary junk and lines without =",
       "\x00\xff\x01garbage\n[kestrino]\nno equals here\n\x7f\x80"s,
       "\x00\xff\x01garbage\n[kestrino]\nno equals here\n\x7f\x80\nNumber=5\nk=v\n"s},
      {"section at end without newline", "[kestrino]", "[kestrino]\nNumber=5\nk=v\n"},
  };
  for (const auto& c : cases) {
    put(c.before);
    ProfileFile profile(path_);
    EXPECT_TRUE(profile.write_string("kestrino", "Number", "5").ok());
    EXPECT_TRUE(profile.write_string("kestrino", "k", "v").ok());
    EXPECT_EQ(bytes(), c.after) << c.name;
    // Reading "number" in lower case finds the key written as "Number".
    EXPECT_EQ(profile.get_int("kestrino", "number", 0), 5) << c.name;
  }
}

// Eight junk lines of 100 << 10 = 102400 bytes each stay under the 1 MiB bound. Keys both before
// and after the junk must still be found, before and after a write.
TEST_F(ProfileFileTest, LongJunkLinesKeepValidKeys) {
  {
    // The inner block closes the stream, so the file is complete before ProfileFile opens it.
    std::ofstream out(path_, std::ios::binary);
    out << "[kestrino]\nnumber=1\n";
    const std::string junk(100 << 10, '\x01');
    for (int i = 0; i < 8; ++i) out << junk << "\n";
    out << "1=*.pas\n";
  }
  ProfileFile profile(path_);
  EXPECT_EQ(profile.get_string("kestrino", "1", ""), "*.pas");
  EXPECT_TRUE(profile.write_string("kestrino", "2", "*.c").ok());
  EXPECT_EQ(profile.get_string("kestrino", "1", ""), "*.pas");
  EXPECT_EQ(profile.get_string("kestrino", "2", ""), "*.c");
}

// What stands in the file's place and is no settings file of ours: reading
// it could block for ever (a FIFO), never end (a device) or fill memory (a
// huge file). It reads as absent, and a write leaves it as it was.
TEST_F(ProfileFileTest, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
  TempDir memory(TempDir::Place::memory);
  const std::string keys = "[kestrino]\nnumber=5\n1=*.pas\n";
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"link to /dev/urandom", [](const std::string& p) { std::filesystem::create_symlink("/dev/urandom", p); }},
      {"file a byte over 1 MiB",
       [&keys](const std::string& p) {
         // Writes exactly (1 << 20) + 1 = 1048577 bytes, with the keys at the start, so the only
         // reason not to read them is the size bound.
         std::ofstream(p, std::ios::binary) << keys << std::string((1 << 20) + 1 - keys.size(), '\n');
       }},
      {"sparse file of 64 MiB",
       [&keys](const std::string& p) {
         std::ofstream(p, std::ios::binary) << keys;
         // resize_file grows the file to 64 << 20 = 67108864 bytes without writing data, so the
         // keys stay at the start.
         std::filesystem::resize_file(p, 64 << 20);
       }},
  };
  for (const auto& c : cases) {
    const std::string path = memory.at("test.ini");
    c.make(path);
    // The kind and size are recorded beforehand to check that the refused write changes neither.
    // The link must stay a link, the FIFO a FIFO, and a regular file keeps its size.
    const auto kind_before = std::filesystem::symlink_status(path).type();
    // Only a regular file's size is taken. is_regular_file follows the link, so the links to
    // devices count 0 and skip the size check below.
    const auto size_before = std::filesystem::is_regular_file(path) ? std::filesystem::file_size(path) : 0;
    ProfileFile profile(path);
    EXPECT_EQ(profile.get_int("kestrino", "number", 0), 0) << c.name;
    EXPECT_EQ(profile.get_string("kestrino", "1", "dflt"), "dflt") << c.name;
    EXPECT_TRUE(profile.get_section("kestrino").empty()) << c.name;
    EXPECT_FALSE(profile.write_string("kestrino", "2", "*.c").ok()) << c.name;
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), kind_before) << c.name;
    if (size_before != 0) {
      EXPECT_EQ(std::filesystem::file_size(path), size_before) << c.name;
    }
    // Removing the path lets the next case create its own kind of file at the same name.
    std::filesystem::remove(path);
  }
  // The bound itself is read.
  put(keys + std::string((1 << 20) - keys.size(), '\n'));
  EXPECT_EQ(ProfileFile(path_).get_int("kestrino", "number", 0), 5);
}

// The target is a folder, so the write must fail. The test expects a nonzero errno, a message
// naming the path, and no file left in folder_ whose name contains ".kestrino.tmp-".
TEST_F(ProfileFileTest, FailedWriteReportsAndLeavesNoTemporaryFile) {
  std::filesystem::create_directory(path_);  // the target is a folder
  const Status status = ProfileFile(path_).write_string("kestrino", "number", "1");
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.error_number(), 0);
  EXPECT_NE(status.message().find(path_), std::string::npos) << status.message();
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    EXPECT_EQ(entry.path().filename().string().find(".kestrino.tmp-"), std::string::npos) << entry.path();
  }
}

// A line break in a key or value would end its line early, and what follows
// would read back as keys or sections of its own.
TEST_F(ProfileFileTest, LineBreaksAreRefusedAndNothingIsWritten) {
  // Each case puts a CR or LF into the value, the key or the section. write_strings must return
  // EINVAL and leave the file byte-identical, which means even the valid "number"="2" pair is not
  // written.
  const std::string before = "[kestrino]\nnumber=1\n1=*.a\n";
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"kestrino", "2", "*.b\nnumber=99"},
      {"kestrino", "2", "*.b\r7=x"},
      {"kestrino", "2", "\r\n"},
      {"kestrino", "2\nnumber", "99"},
      {"kestrino", "2\r", "x"},
      {"kestrino]\n[evil", "2", "x"},
  };
  for (const auto& c : cases) {
    put(before);
    ProfileFile profile(path_);
    const Status status = profile.write_strings(c.section, {{"number", "2"}, {c.key, c.value}});
    EXPECT_FALSE(status.ok()) << c.value;
    EXPECT_EQ(status.error_number(), EINVAL) << c.value;
    EXPECT_EQ(bytes(), before) << c.value;
  }
  // With no file present, a refused write must not create one.
  std::filesystem::remove(path_);
  EXPECT_FALSE(ProfileFile(path_).write_string("kestrino", "1", "a\nb").ok());
  EXPECT_FALSE(std::filesystem::exists(path_));
}

// Writing two keys in one write_strings call must give the same bytes as two write_string calls.
// The starting points are an empty file, a section without a final newline, a section followed by
// blank lines and another section, and a CRLF file with upper-case names.
TEST_F(ProfileFileTest, SeveralKeysInOneWriteLandAsWrittenOneByOne) {
  const char* befores[] = {"", "[a]\nx=1", "[kestrino]\nnumber=4\n\n\n[b]\n", "[KESTRINO]\r\n\r\nNUMBER=1\r\n"};
  for (const char* before : befores) {
    put(before);
    ASSERT_TRUE(ProfileFile(path_).write_string("kestrino", "number", "5").ok());
    ASSERT_TRUE(ProfileFile(path_).write_string("kestrino", "5", "*.e").ok());
    const std::string one_by_one = bytes();
    put(before);
    ASSERT_TRUE(ProfileFile(path_).write_strings("kestrino", {{"number", "5"}, {"5", "*.e"}}).ok());
    EXPECT_EQ(bytes(), one_by_one) << before;
  }
}

// Blank lines before a key that is replaced stay where they were.
TEST_F(ProfileFileTest, ReplacedKeyAfterBlankLinesKeepsTheirPlace) {
  put("[kestrino]\n\nnumber=1\n1=*.a\n");
  ASSERT_TRUE(ProfileFile(path_).write_string("kestrino", "number", "2").ok());
  EXPECT_EQ(bytes(), "[kestrino]\n\nnumber=2\n1=*.a\n");
}

// profile_path nests the name under XDG_CONFIG_HOME/kestrino, while old_profile_path puts it
// directly in XDG_CONFIG_HOME. With the variable unset, profile_path falls back to
// HOME/.config/kestrino.
TEST(ProfilePathTest, UsesConfigHomeOrDotConfig) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_value = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/some/where", 1);
  EXPECT_EQ(profile_path("dalbret3.ini"), "/some/where/kestrino/dalbret3.ini");
  EXPECT_EQ(old_profile_path("dalbret3.ini"), "/some/where/dalbret3.ini");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(profile_path("dalbret3.ini"), std::string(std::getenv("HOME")) + "/.config/kestrino/dalbret3.ini");
  // If the variable was unset before the test, it stays unset here because of the unsetenv above.
  if (saved) setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1);
}

}  // namespace
}  // namespace kestrino
