#include "truncate.h"

#include <gtest/gtest.h>

namespace {

using tarv::server::truncate;

TEST(Truncate, CutsOnlyWhatIsLonger) {
  const std::string marker = "… (truncated)";
  const std::string e_acute = "\xC3\xA9";
  std::string two_byte_exact;
  for (int i = 0; i < 65536; ++i) two_byte_exact += e_acute;
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {std::string(65536, 'a'), std::string(65536, 'a')},
      {std::string(65537, 'a'), std::string(65536, 'a') + marker},
      // Over the byte limit but not over the character limit: nothing is cut, no marker.
      {two_byte_exact, two_byte_exact},
      {two_byte_exact + "x", two_byte_exact + marker},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate(c.in), c.out) << c.in.size();
}

}  // namespace
