#include "cli/json_output.h"

#include <gtest/gtest.h>

namespace kestrino::cli {
namespace {

TEST(JsonTextMemberTest, EscapesAndKeepsBytesThatAreNotUtf8) {
  struct Case {
    std::string text;
    std::string member;
  };
  const Case cases[] = {
      {"plain", R"("k":"plain")"},
      {"caf\xc3\xa9", "\"k\":\"caf\xc3\xa9\""},
      {"a\"b\\c", R"("k":"a\"b\\c")"},
      {"tab\there\r\n\x1f", R"("k":"tab\u0009here\u000d\u000a\u001f")"},
      // Latin-1 é: U+FFFD in the text, the exact bytes in base64 beside it.
      {"x\xe9y", "\"k\":\"x\xef\xbf\xbdy\",\"k_b64\":\"eOl5\""},
      {std::string("a\0b", 3), "\"k\":\"a\xef\xbf\xbd" "b\",\"k_b64\":\"YQBi\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_text_member("k", c.text), c.member) << c.text;
}

}  // namespace
}  // namespace kestrino::cli
