#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/io_error.h"
#include "scratch_file.h"

namespace kestrino {
namespace {

using namespace std::string_literals;

class ProfileFileTest : public ScratchFileTest {
 protected:
  ProfileFileTest() : ScratchFileTest("test.ini") {}
};

TEST_F(ProfileFileTest, MissingFileGivesDefaults) {
  ProfileFile profile(path_);
  EXPECT_EQ(profile.get_int("kestrino", "number", 7), 7);
  EXPECT_EQ(profile.get_string("kestrino", "1", "dflt"), "dflt");
  EXPECT_TRUE(profile.get_section("kestrino").empty());
}

TEST_F(ProfileFileTest, IntegerValues) {
  const struct {
    const char* value;
    std::int64_t expected;
  } cases[] = {
      {"12", 12},   {"12abc", 12}, {"abc", 0},  {"", 0},       {" 5", 5},
      {"-3", -3},   {"+4", 4},     {"x1", 0},   {"99999999999999999999", INT64_MAX},
  };
  for (const auto& c : cases) {
    put(std::string("[kestrino]\nnumber=") + c.value + "\n");
    EXPECT_EQ(ProfileFile(path_).get_int("kestrino", "number", 42), c.expected) << c.value;
  }
}

TEST_F(ProfileFileTest, NamesIgnoreAsciiCaseAndFirstSectionAndKeyWin) {
  put("[KESTRINO]\nNumber=1\nnumber=2\n[kestrino]\nnumber=3\n");
  ProfileFile profile(path_);
  EXPECT_EQ(profile.get_int("kestrino", "NUMBER", 0), 1);
  const ProfileFile::Entries entries = profile.get_section("Kestrino");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second, "1");
}

TEST_F(ProfileFileTest, ValuesReadBackExactly) {
  ProfileFile profile(path_);
  for (const std::string value : {"  *.pas  ", "\"quoted\"", "a=b", "'x'", ";not a comment", ""}) {
    profile.write_string("kestrino", "1", value);
    EXPECT_EQ(profile.get_string("kestrino", "1", "dflt"), value);
  }
  const std::string long_value(100000, 'm');
  profile.write_string("kestrino", "2", long_value);
  EXPECT_EQ(profile.get_string("kestrino", "2", ""), long_value);
}

TEST_F(ProfileFileTest, WriteCreatesFolderFileSectionAndKeysInOrder) {
  ProfileFile profile(folder_ + "/new/sub/test.ini");
  profile.write_string("kestrino", "number", "1");
  profile.write_string("kestrino", "1", "*.pas");
  profile.write_string("kestrino", "number", "2");
  profile.write_string("kestrino", "2", "*.cpp");
  path_ = profile.path();
  EXPECT_EQ(bytes(), "[kestrino]\nnumber=2\n1=*.pas\n2=*.cpp\n");
}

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
    profile.write_string("kestrino", "Number", "5");
    profile.write_string("kestrino", "k", "v");
    EXPECT_EQ(bytes(), c.after) << c.name;
    EXPECT_EQ(profile.get_int("kestrino", "number", 0), 5) << c.name;
  }
}

TEST_F(ProfileFileTest, HugeJunkFileKeepsValidKeys) {
  {
    std::ofstream out(path_, std::ios::binary);
    out << "[kestrino]\nnumber=1\n";
    const std::string junk(1 << 20, '\x01');
    for (int i = 0; i < 8; ++i) out << junk << "\n";
    out << "1=*.pas\n";
  }
  ProfileFile profile(path_);
  EXPECT_EQ(profile.get_string("kestrino", "1", ""), "*.pas");
  profile.write_string("kestrino", "2", "*.c");
  EXPECT_EQ(profile.get_string("kestrino", "1", ""), "*.pas");
  EXPECT_EQ(profile.get_string("kestrino", "2", ""), "*.c");
}

TEST_F(ProfileFileTest, FailedWriteThrowsAndLeavesNoTemporaryFile) {
  std::filesystem::create_directory(path_);  // the target is a folder
  EXPECT_THROW(ProfileFile(path_).write_string("kestrino", "number", "1"), IoError);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST(ProfilePathTest, UsesConfigHomeOrDotConfig) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_value = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/some/where", 1);
  EXPECT_EQ(profile_path("dalbret3.ini"), "/some/where/dalbret3.ini");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(profile_path("dalbret3.ini"), std::string(std::getenv("HOME")) + "/.config/dalbret3.ini");
  if (saved) setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1);
}

}  // namespace
}  // namespace kestrino
