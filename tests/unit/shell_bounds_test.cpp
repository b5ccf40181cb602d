// What the reading of a long line keeps: at most kMaxLinePieces parts of words and
// commands for the whole reading (a script run by `sh -c` counting with its line), past
// which the rest is not read and the line is truncated; and a folder globbed many times is
// charged against the bound on entries read each time, as if listed anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "shell/command_reading.h"
#include "shell/shell_words.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using tarv::shell::kMaxLinePieces;
using tarv::shell::Line;
using tarv::shell::resolve_line;
using tarv::shell::WordContext;

WordContext context(const fs::path& cwd = "/") {
  return WordContext{cwd, [](std::string_view) { return std::nullopt; }};
}

std::string repeated(std::string_view unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(ShellBounds, AReadingKeepsABoundedNumberOfParts) {
  // Each shape spends at least one part per unit (a word, a parameter, a command); the
  // line goes on after the units with `tail` and a removal.
  struct Shape {
    const char* name;
    std::string head, unit, tail;
    bool removal_read_past_the_bound;  // a here-document's body is parsed after the line
  };
  const std::vector<Shape> shapes = {
      {"words", "ls", " a", ";", false},
      {"parameters in one word", "echo ", "$a", ";", false},
      {"commands", "true", "|true", ";", false},
      {"parts of words", "ls", " a\"b\"", ";", false},
      {"here-document parameters", "cat <<EOF\n", "$a\n", "EOF\n", true},
  };
  for (const Shape& s : shapes) {
    Line within = resolve_line(s.head + repeated(s.unit, 500) + s.tail + "rm x", context());
    EXPECT_FALSE(within.truncated) << s.name;
    EXPECT_EQ(within.commands.back().words.front().text, "rm") << s.name;
    Line past =
        resolve_line(s.head + repeated(s.unit, kMaxLinePieces + 1) + s.tail + "rm x", context());
    EXPECT_TRUE(past.truncated) << s.name;
    EXPECT_EQ(past.commands.back().words.front().text == "rm", s.removal_read_past_the_bound)
        << s.name;
    size_t kept = 0;
    for (const auto& c : past.commands) kept += c.words.size() + c.redirects.size();
    EXPECT_LE(kept, kMaxLinePieces + 2) << s.name;
  }
}

TEST(ShellBounds, AScriptCountsWithItsLine) {
  // Words of two parts each: half the bound spent by the line and the other half by the
  // script it runs puts the script's last command past the bound of the reading.
  const std::string words = repeated(" a\"b\"", kMaxLinePieces / 4);
  const std::string script = "sh -c 'ls" + words + "; rm -rf /'";
  auto removes = [](const tarv::hook::CommandReading& reading) {
    return std::any_of(reading.commands.begin(), reading.commands.end(),
                       [](const tarv::hook::ReadCommand& c) { return c.program == "rm"; });
  };
  tarv::hook::CommandReading reading =
      tarv::hook::read_command("ls" + words + "; " + script, context(), "/");
  EXPECT_TRUE(reading.truncated);
  EXPECT_FALSE(removes(reading));
  reading = tarv::hook::read_command("ls; " + script, context(), "/");
  EXPECT_FALSE(reading.truncated);
  EXPECT_TRUE(removes(reading));
}

TEST(ShellBounds, AFolderGlobbedAgainIsChargedAgain) {
  tarv::testing::TempDir dir;
  const fs::path base = fs::path(dir.file(""));
  // 6,000 names and the one the glob looks for: every glob of the folder reads 6,003
  // entries ("." and ".." too), so the third passes the bound of 16,384 on the way.
  for (int i = 0; i < 6000; ++i) std::ofstream(base / ("f" + std::to_string(i)));
  std::ofstream(base / "target");
  Line two = resolve_line("ls targ* targ*", context(base));
  EXPECT_FALSE(two.truncated);
  ASSERT_EQ(two.commands[0].words.size(), 3u);
  EXPECT_EQ(two.commands[0].words[1].text, "target");
  EXPECT_EQ(two.commands[0].words[2].text, "target");
  Line three = resolve_line("ls targ* targ* targ*", context(base));
  EXPECT_TRUE(three.truncated);
  EXPECT_EQ(three.commands[0].words[2].text, "target");
}

}  // namespace
