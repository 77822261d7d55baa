#include "engine/scan_run.h"

#include <gtest/gtest.h>

namespace kestrino {
namespace {

TEST(FormatThousandsTest, Bounds) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},           {999, "999"},         {1000, "1.000"},        {9999, "9.999"},
      {10000, "10.000"},  {99999, "99.999"},    {100000, "100.000"},    {999999, "999.999"},
      {1000000, "1.000.000"}, {9999999, "9.999.999"}, {10000000, "10.000.000"},
      {99999999, "99.999.999"}, {100000000, "100.000.000"}, {2147483648LL, "2.147.483.648"},
      {-5, "-5"}, {-999, "-999"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format_thousands(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace kestrino
