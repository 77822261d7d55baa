/*
 * Checks the HTML dictionary report in two ways. dictionary_report_bytes is compared byte for byte
 * with a layout built from kHead, kTableHead and kTail, with CRLF line ends, escaped user texts
 * and an optional UTF-8 declaration. Out_count_dico writes that layout to a file, and the tests
 * check that it replaces the earlier report and leaves no other file in the folder. They also
 * check that a size-limit failure, a cancelled write or a missing folder leave the earlier report
 * as it was. The words and fixture_fields helpers build the inputs that the exact-bytes test and
 * the written-file test share.
 */
#include "output/dictionary_report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "platform/io_error.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

namespace fs = std::filesystem;

// Reads in binary so the report's CRLF pairs come back unchanged; a file that cannot be opened
// gives an empty string.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts every entry in the folder, so a temporary file left beside the report would raise the
// count above one.
size_t file_count(const std::string& folder) {
  return std::distance(fs::directory_iterator(folder), {});
}

// Each line is added first and then given its count by index, so a count of 0 leaves the row at
// zero. Lines differing only in case stay separate rows, unlike in a word tally.
DictionaryList words(std::initializer_list<std::pair<const char*, int64_t>> rows) {
  DictionaryList list;
  for (const auto& [word, count] : rows) {
    list.add_line(word);
    list.add_count(list.size() - 1, count);
  }
  return list;
}

// These are the same date and time that WritesAndReplacesTheReport puts into the written file, so
// that file can be compared with these bytes.
ReportFields fixture_fields() {
  return ReportFields{"01/02/25", "10:11:12", "/data/src", "*.pas", "dico.txt"};
}

// This head has no charset declaration; DeclaresUtf8WhenAsked checks that a report without UTF-8
// still starts with exactly these bytes.
const char kHead[] =
    "<HTML><HEAD><TITLE>Analyse</TITLE></HEAD>\r\n"
    "<BODY>\r\n"
    "<H2><center>Kestrino</center></H2>\r\n";
const char kTableHead[] =
    "<hr><p>\r\n"
    "<TABLE border=1>\r\n"
    "<tr><td>Dico</td><td>count</td></tr>\r\n";
const char kTail[] =
    "</TABLE>\r\n"
    "</BODY>\r\n"
    "</HTML>\r\n";

// 12345678901 does not fit in 32 bits, so its row shows the count is printed at full 64-bit width.
// "x y " keeps its trailing space, and rows follow insertion order.
TEST(DictionaryReportTest, ExactBytes) {
  const DictionaryList list = words({{"Le", 1}, {"le", 0}, {"x y ", 1}, {"\xe9t\xe9", 12345678901}});
  EXPECT_EQ(dictionary_report_bytes(fixture_fields(), list),
            std::string(kHead) +
                "GenDate is 01/02/25<br>\r\n"
                "GenTime is 10:11:12<br>\r\n"
                "Find path is /data/src<br>\r\n"
                "File mask is *.pas<br>\r\n"
                "Dico file is dico.txt<br>\r\n" +
                kTableHead +
                "<tr><td>Le</td><td>1</td></tr>\r\n"
                "<tr><td>le</td><td>0</td></tr>\r\n"
                "<tr><td>x y </td><td>1</td></tr>\r\n"
                "<tr><td>\xe9t\xe9</td><td>12345678901</td></tr>\r\n" +
                kTail);
}

// Empty fields still produce all five labels and the table header, with nothing between each label
// and its <br>.
TEST(DictionaryReportTest, EmptyDictionaryAndEmptyTexts) {
  const DictionaryList list;
  EXPECT_EQ(dictionary_report_bytes(ReportFields{}, list),
            std::string(kHead) +
                "GenDate is <br>\r\nGenTime is <br>\r\nFind path is <br>\r\n"
                "File mask is <br>\r\nDico file is <br>\r\n" +
                kTableHead + kTail);
}

// The UTF-8 and automatic modes' reports say their text is UTF-8; the
// Windows-1252 mode's stays as it was.
TEST(DictionaryReportTest, DeclaresUtf8WhenAsked) {
  ReportFields fields;
  fields.utf8 = true;
  // The first line is cut just after its '\n', so the comparison includes the CRLF.
  const std::string bytes = dictionary_report_bytes(fields, DictionaryList{});
  EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1),
            "<HTML><HEAD><meta charset=\"utf-8\"><TITLE>Analyse</TITLE></HEAD>\r\n");
  fields.utf8 = false;
  // rfind with position 0 can only match at the start, so this is a starts-with test.
  EXPECT_EQ(dictionary_report_bytes(fields, DictionaryList{}).rfind(kHead, 0), 0u);
}

TEST(DictionaryReportTest, UserTextsAreEscaped) {
  // "&amp;" is escaped again into "&amp;amp;", so existing entities are not recognised. Single
  // quotes and backslashes pass through unchanged.
  const DictionaryList list = words({{"<script>", 1}, {"a&b", 3}, {"\"q\" 'r'", 1}, {"&amp;", 1}});
  const ReportFields fields{"d", "t", "/x/<a>&\"b\"", "<*>.pas", "C:\\w&s.txt"};
  const std::string bytes = dictionary_report_bytes(fields, list);
  const char* expected_lines[] = {
      "Find path is /x/&lt;a&gt;&amp;&quot;b&quot;<br>\r\n",
      "File mask is &lt;*&gt;.pas<br>\r\n",
      "Dico file is C:\\w&amp;s.txt<br>\r\n",
      "<tr><td>&lt;script&gt;</td><td>1</td></tr>\r\n",
      "<tr><td>a&amp;b</td><td>3</td></tr>\r\n",
      "<tr><td>&quot;q&quot; 'r'</td><td>1</td></tr>\r\n",
      "<tr><td>&amp;amp;</td><td>1</td></tr>\r\n",
  };
  // Each expected line is searched for anywhere in the report, since only the escaped lines matter
  // here.
  for (const char* line : expected_lines) EXPECT_NE(bytes.find(line), std::string::npos) << line;
}

TEST(DictionaryReportTest, DateAndTimeFollowTheLocale) {
  // Only the C locales are installed here: %x is MM/DD/YY and %X HH:MM:SS.
  EXPECT_TRUE(std::regex_match(locale_short_date(), std::regex(R"(\d\d/\d\d/\d\d)")))
      << locale_short_date();
  EXPECT_TRUE(std::regex_match(locale_long_time(), std::regex(R"(\d\d:\d\d:\d\d)")))
      << locale_long_time();
  // A locale the environment names but the system lacks falls back to C.
  ::setenv("LC_ALL", "xx_YY.nonexistent", 1);
  // With LC_ALL naming a locale that is not installed, the time keeps the C form HH:MM:SS.
  EXPECT_TRUE(std::regex_match(locale_long_time(), std::regex(R"(\d\d:\d\d:\d\d)")));
  ::unsetenv("LC_ALL");
}

// The written file: the fixture's bytes with the date and time of now.
TEST(DictionaryReportTest, WritesAndReplacesTheReport) {
  TempDir dir;
  const std::string path = dir.path() + "/out.htm";
  {
    const DictionaryList first = words({{"one", 1}, {"two", 2}, {"three", 3}});
    // This first write makes sure a report already exists, so the second call replaces a file
    // rather than creating one.
    ASSERT_TRUE(Out_count_dico(path, "/a", "*.txt", "d.txt", first).ok());
  }
  const DictionaryList list = words({{"w<", 4}});
  ASSERT_TRUE(Out_count_dico(path, "/data/src", "*.pas", "dico.txt", list).ok());

  std::string written = read_all(path);
  const std::regex date_time("GenDate is [^\r]*<br>\r\nGenTime is [^\r]*<br>\r\n");
  // The real date and time are swapped for the fixture's values, so the rest of the file can be
  // compared byte for byte.
  written = std::regex_replace(written, date_time, "GenDate is 01/02/25<br>\r\nGenTime is 10:11:12<br>\r\n");
  EXPECT_EQ(written, dictionary_report_bytes(fixture_fields(), list));
  EXPECT_EQ(file_count(dir.path()), 1u);  // no temporary file left beside it
}

// A write that fails half-way (here: the file size limit) must leave the
// previous report whole.
TEST(DictionaryReportTest, WriteFailureKeepsThePreviousReport) {
  TempDir dir;
  const std::string path = dir.path() + "/out.htm";
  ASSERT_TRUE(Out_count_dico(path, "/a", "*.txt", "d.txt", words({{"old", 1}})).ok());
  const std::string previous = read_all(path);

  DictionaryList big;
  // 20000 rows come to well over the 4096-byte limit set below, so the write fails part-way
  // through.
  for (int i = 0; i < 20000; ++i) big.add_line("word" + std::to_string(i));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Without ignoring SIGXFSZ, going past RLIMIT_FSIZE would kill the test process; with it
  // ignored, the write call fails instead and Out_count_dico throws IoError.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(Out_count_dico(path, "/b", "*.pas", "e.txt", big), IoError);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(read_all(path), previous);
  EXPECT_EQ(file_count(dir.path()), 1u);
}

// A write given up at any of its points (before the file is made, between
// rows, before the rename) saves nothing and leaves the previous report
// whole; one never given up is saved.
TEST(DictionaryReportTest, AWriteGivenUpSavesNothing) {
  TempDir dir;
  const std::string path = dir.path() + "/out.htm";
  ASSERT_TRUE(Out_count_dico(path, "/a", "*.txt", "d.txt", words({{"old", 1}})).ok());
  const std::string previous = read_all(path);
  const DictionaryList list = words({{"one", 1}, {"two", 2}, {"three", 3}});
  // Asked once before the file, once per row and once before the rename.
  for (int yes_answers = 0; yes_answers <= 4; ++yes_answers) {
    int asked = 0;
    const Status status = Out_count_dico(path, "/b", "*.pas", "e.txt", list, FifoUse::write,
                                         [&] { return asked++ < yes_answers; });
    EXPECT_FALSE(status.ok()) << yes_answers;
    EXPECT_EQ(status.error_number(), ECANCELED);
    EXPECT_EQ(asked, yes_answers + 1);
    EXPECT_EQ(read_all(path), previous);
    EXPECT_EQ(file_count(dir.path()), 1u);
  }
  // A callback that always answers yes lets the write reach the rename.
  ASSERT_TRUE(Out_count_dico(path, "/b", "*.pas", "e.txt", list, FifoUse::write, [] { return true; }).ok());
  EXPECT_NE(read_all(path).find("<tr><td>three</td><td>3</td></tr>"), std::string::npos);
}

TEST(DictionaryReportTest, MissingFolderThrows) {
  TempDir dir;
  // Two missing folder levels make the write throw IoError rather than return a failed Status.
  EXPECT_THROW(Out_count_dico(dir.path() + "/no/such/out.htm", "", "", "", DictionaryList()), IoError);
}

}  // namespace
}  // namespace kestrino
