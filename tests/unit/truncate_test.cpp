#include "server/truncate.h"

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

// What a text takes inside a JSON string, and the cut that keeps it within a size there.
TEST(Truncate, CutsToTheBytesTheTextTakesOnTheWire) {
  using tarv::server::cut_to_wire;
  using tarv::server::wire_bytes;
  const std::string marker = "… (truncated)";  // 15 bytes
  EXPECT_EQ(wire_bytes(""), 0u);
  EXPECT_EQ(wire_bytes("abc é"), 6u);
  EXPECT_EQ(wire_bytes("\"\\\n\t\r\b\f"), 14u);
  EXPECT_EQ(wire_bytes(std::string("\x01\x1f\x7f", 3)), 13u);
  struct Case {
    std::string in;
    uint64_t max;
    std::string out;
  };
  const Case cases[] = {
      {"abcdef", 6, "abcdef"},
      {std::string(40, 'a'), 20, std::string(5, 'a') + marker},
      // A quote takes two bytes: ten of them fit in 20, with no room left for the marker.
      {std::string(10, '"'), 20, std::string(10, '"')},
      {std::string(11, '"'), 20, std::string(2, '"') + marker},
      // A control character takes six; a character is never split.
      {std::string(10, '\x01'), 30, std::string(2, '\x01') + marker},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 17,
       "\xC3\xA9" + marker},
      // Below the marker's own size, the marker alone.
      {std::string(100, 'x'), 10, marker},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_to_wire(c.in, c.max), c.out) << c.in << " " << c.max;
}

}  // namespace
