// Matching: (pattern, flags, subject, start) -> (span, captures) or a limit.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "regexp_test_util.h"

namespace {

using namespace regexp_test;

// Runs patterns against subjects and compares the outcome, written as one string, with the
// expected one. Most cases are table rows that check passes to describe, which makes one attempt
// at the given start unless its last argument asks for a scan. The budget and stack cases call
// describe with tighter limits, and the meter case drives exec_at and Matcher directly to see what
// is charged.
struct Row {
  const char* pattern;
  const char* flags;
  const char* subject;
  // Counted in code points, not bytes: "a😀c" has length 3. An anchored attempt must match exactly
  // here, so "abc" on "xabc" gives "none" at 0 and a match at 1.
  size_t start;
  // Written as start..end, then the matched text and the captures, separated by bars. A group that
  // took no part is "-", while one that matched nothing is empty; "none", "steps" and "stack"
  // stand for the other outcomes.
  const char* expected;
};

// Uses EXPECT, so one wrong row does not hide the rows after it; the streamed text identifies the
// row.
void check(const Row* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(describe(r.pattern, r.flags, r.subject, r.start), r.expected)
        << "/" << r.pattern << "/" << r.flags << " on '" << r.subject << "' at " << r.start;
  }
}

TEST(RegExpMatch, BasicsAndAnchoredAttempts) {
  // A backreference to a group that has not matched yet succeeds on nothing, so \1(a) on "aa"
  // takes one character. An iteration that consumes nothing is dropped, so (a*)* on "b" leaves its
  // group unset. Without a named group, \k<a> is literal text, and in \k<a>{2} the quantifier
  // repeats only the ">".
  const Row rows[] = {
      {"abc", "", "abc", 0, "0..3|abc"},
      {"abc", "", "xabc", 0, "none"},
      {"abc", "", "xabc", 1, "1..4|abc"},
      {"", "", "", 0, "0..0|"},
      {"a|", "", "b", 0, "0..0|"},
      {"a.c", "", "a😀c", 0, "0..3|a😀c"},
      {"a.c", "", "a\nc", 0, "none"},
      {"a.c", "s", "a\nc", 0, "0..3|a\nc"},
      {"(a)|b", "", "b", 0, "0..1|b|-"},
      {"\\1(a)", "", "aa", 0, "0..1|a|a"},
      {"(a*)*", "", "b", 0, "0..0||-"},
      {"(?:a|)*b", "", "b", 0, "0..1|b"},
      {"(?=(a))a", "", "a", 0, "0..1|a|a"},
      {"(?!(a))b", "", "b", 0, "0..1|b|-"},
      {"(?<!a)b", "", "ab", 1, "none"},
      {"(?<!a)b", "", "cb", 1, "1..2|b"},
      {"^b", "m", "a\nb", 2, "2..3|b"},
      {"a$", "m", "a\nb", 0, "0..1|a"},
      {"a$", "", "a\nb", 0, "none"},
      {"a*?.c", "", "abc", 0, "0..3|abc"},
      {"(?i:a*?)b", "", "AAb", 0, "0..3|AAb"},
      {"a{2,3}", "", "aaaa", 0, "0..3|aaa"},
      {"a{2,3}?", "", "aaaa", 0, "0..2|aa"},
      {"a{2}", "", "a", 0, "none"},
      {"(ab){2}", "", "ababab", 0, "0..4|abab|ab"},
      {"(?:ab){2,}?c", "", "abababc", 0, "0..7|abababc"},
      {"x*y+$", "", "xxyyz", 0, "none"},
      {"\\bfoo\\b", "", "a foo b", 2, "2..5|foo"},
      {"\\Bo", "", "foo", 1, "1..2|o"},
      {"[a-c]+", "", "abcd", 0, "0..3|abc"},
      {"[^a-c]+", "", "xyza", 0, "0..3|xyz"},
      {"\\d+\\s\\w+", "", "12 ab!", 0, "0..5|12 ab"},
      {"(a)\\1", "", "aa", 0, "0..2|aa|a"},
      {"(a)\\1", "", "ab", 0, "none"},
      {"(?<x>a)\\k<x>", "", "aa", 0, "0..2|aa|a"},
      {"\\k<a>", "", "k<a>", 0, "0..4|k<a>"},
      {"\\k<a>{2}", "", "k<a>>", 0, "0..5|k<a>>"},
      {"(?:(?<a>x)|(?<a>y))\\k<a>", "", "yy", 0, "0..2|yy|-|y"},
      {"\\8", "", "", 0, "0..0|"},
  };
  check(rows, std::size(rows));
}

// Ruling 3: each iteration clears the captures of its groups; ruling 4: lookbehinds match
// backward, backreferences included.
TEST(RegExpMatch, IterationsClearTheirCapturesAndLookbehindsRunBackward) {
  // Backward matching runs the rightmost term first. For (\d+)(\d+) before the end of "1053", the
  // second group greedily takes "053" and leaves "1" to the first. Likewise \1(a) captures before
  // it compares, so it needs two a's, while in (a)\1 the reference is still unset and matches
  // nothing.
  const Row rows[] = {
      {"(?:(a)|b)+", "", "ab", 0, "0..2|ab|-"},
      {"(?:(a)|(b))+", "", "ab", 0, "0..2|ab|-|b"},
      {"(a)+", "", "aaa", 0, "0..3|aaa|a"},
      {"(?:(a)|b\\1)+", "", "aba", 0, "0..3|aba|a"},
      {"(?<=(\\d+))x", "", "123x", 3, "3..4|x|123"},
      {"(?<=(\\d+)(\\d+))$", "", "1053", 4, "4..4||1|053"},
      {"(?<=\\1(a))b", "", "aab", 2, "2..3|b|a"},
      {"(?<=\\1(a))b", "", "xab", 2, "none"},
      {"(?<=(a)\\1)b", "", "xab", 2, "2..3|b|a"},
      {"(?<=([ab])\\1)c", "", "bac", 2, "2..3|c|a"},
      {"(?<=\\1([ab]))c", "", "aac", 2, "2..3|c|a"},
      {"(?<=a(?=b)b)c", "", "abc", 2, "2..3|c"},
      {"(?<=^\\w+)\\d", "", "ab1", 2, "2..3|1"},
      {"(?<=(?:ab)*)c", "", "ababc", 4, "4..5|c"},
      {"(?<=a{2}b)c", "", "aabc", 3, "3..4|c"},
      {"(?<=(a|ab))c", "", "abc", 2, "2..3|c|ab"},
  };
  check(rows, std::size(rows));
}

TEST(RegExpMatch, ClassStringsTryLongerStringsFirst) {
  // Length decides, not the order written: ab|abc on "abcd" gives "abc". Shorter strings remain
  // for backtracking: with a "c" to follow on "abc", the class first takes all three characters,
  // then falls back to "ab".
  const Row rows[] = {
      {"[\\q{ab|abc}]", "v", "abcd", 0, "0..3|abc"},
      {"[\\q{abc|ab}]c", "v", "abc", 0, "0..3|abc"},
      {"[\\q{abc|a|}]x", "v", "x", 0, "0..1|x"},
      {"[\\q{abc|a|}]+", "v", "abcaab", 0, "0..5|abcaa"},
      {"(?<=[\\q{ab|b}])c", "v", "abc", 2, "2..3|c"},
  };
  check(rows, std::size(rows));
}

TEST(RegExpMatch, StepBudget) {
  EXPECT_EQ(describe("a", "", "a", 0, 0), "steps");
  // The nested stars can split 30 a's in exponentially many ways, so only the budget ends this
  // attempt.
  EXPECT_EQ(describe("(a*)*b", "", std::string(30, 'a'), 0, 100'000), "steps");
  EXPECT_EQ(describe("a+", "", std::string(100000, 'a'), 0, 1'000'000),
            "0..100000|" + std::string(100000, 'a'));
  // The same run fits in 1,000,000 steps above but not in 50,000, so a simple greedy run is
  // charged for its length too.
  EXPECT_EQ(describe("a+", "", std::string(100000, 'a'), 0, 50'000), "steps");
}

// The meter: an attempt may spend allowance - used; a budget of nothing fails at once;
// the steps reach the meter only after an attempt that ends without a limit.
TEST(RegExpMatch, StepMeter) {
  auto re = CompiledRegExp::compile("(a|b)*c", "");
  ASSERT_TRUE(re.has_value());
  const std::string text = "ababababc";
  const Subject subject = Subject::ascii(text);
  // Covers a meter that is just used up and two that are overspent. With 6 used of 5, an unsigned
  // subtraction that wrapped would grant a huge budget instead of none.
  for (uint64_t used : {5, 6, 100}) {
    StepMeter meter{used, 5};
    auto r = exec_at(*re, subject, 0, meter);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), MatchLimit::Steps);
    EXPECT_EQ(meter.used, used);
  }
  // Starts at 7 to show that the attempt adds to what was already used rather than replacing it;
  // the 7 is taken off again below.
  StepMeter meter{7, 1'000'000};
  auto r = exec_at(*re, subject, 0, meter);
  ASSERT_TRUE(r.has_value() && r->has_value());
  EXPECT_EQ((*r)->end, 9u);
  ASSERT_EQ((*r)->captures.size(), 2u);
  // Slot 1 belongs to group 1 and keeps the last iteration, the "b" at index 7 just before the
  // final "c".
  EXPECT_EQ((*r)->captures[1], (CaptureSpan{7, 8}));
  const uint64_t spent = meter.used - 7;
  EXPECT_GT(spent, 9u);
  // The same attempt with exactly what it spent succeeds; with one step less it fails.
  StepMeter exact{0, spent};
  EXPECT_TRUE(exec_at(*re, subject, 0, exact).has_value());
  EXPECT_EQ(exact.used, spent);
  StepMeter short_by_one{0, spent - 1};
  EXPECT_FALSE(exec_at(*re, subject, 0, short_by_one).has_value());
  EXPECT_EQ(short_by_one.used, 0u);
  // A scan charges the positions it passes over.
  Matcher m;
  StepMeter scan{0, 1'000'000};
  ASSERT_TRUE(m.search(*re, Subject::ascii("xxxxxxxxxxc"), 0, scan).value());
  EXPECT_EQ(m.match_start(), 10u);
  EXPECT_GE(scan.used, 10u);
  EXPECT_EQ(limit_message(MatchLimit::Steps),
            "regular expression step limit exceeded (possible catastrophic backtracking)");
  EXPECT_EQ(limit_message(MatchLimit::Stack),
            "regular expression recursion limit exceeded (pattern too deeply nested)");
}

// The scan passes over starts that cannot begin a match (by first code point, after ^,
// inside a word before a leading \b) and finds what attempts at each start would.
TEST(RegExpMatch, ScanFindsTheFirstMatchingStart) {
  const Row rows[] = {
      {"\\bfoo", "", "xfoo foo", 0, "5..8|foo"},
      {"\\bfoo", "", "foo", 0, "0..3|foo"},
      {"\\b\\w+\\b", "", "  ab cd", 3, "5..7|cd"},
      {"\\bk", "ui", "a\u212Ak", 0, "none"},
      {"\\bk", "ui", "a \u212A", 0, "2..3|\u212A"},
      {"\\b\\u212A", "ui", "\u017F\u212A k", 0, "3..4|k"},
      {"^a", "", "ba", 0, "none"},
      {"^a", "m", "b\na", 0, "2..3|a"},
      {"(?:^|,)x", "", "a,x", 0, "1..3|,x"},
      {"x*", "", "abc", 1, "1..1|"},
      {"c$", "", "abc", 0, "2..3|c"},
      {"[\\q{bc|}]d", "v", "abcd", 0, "1..4|bcd"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(describe(r.pattern, r.flags, r.subject, r.start, 1'000'000, kDefaultStackLimit, true),
              r.expected)
        << "/" << r.pattern << "/" << r.flags << " on '" << r.subject << "'";
}

TEST(RegExpMatch, StackBound) {
  const std::string long_a(500000, 'a');
  EXPECT_EQ(describe("(a)+", "", long_a, 0), "0..500000|" + long_a + "|a");
  std::string quoted(500000, 'x');
  // Builds a backslash pair every seven characters. The second loop has its own bound so that i +
  // 1 stays inside the string. With 500,000 characters the last backslash is at 499,996 and has a
  // partner, so the match can reach the end.
  for (size_t i = 0; i < quoted.size(); i += 7) quoted[i] = '\\';
  for (size_t i = 0; i + 1 < quoted.size(); i += 7) quoted[i + 1] = 'q';
  EXPECT_EQ(describe("(?:[^\"\\\\]|\\\\.)*", "", quoted, 0, 100'000'000).substr(0, 10),
            "0..500000|");
  // The pattern and subject that succeeded above now run with a stack limit of 4096, so the
  // outcome depends on that limit alone and is reported apart from "steps".
  EXPECT_EQ(describe("(a)+", "", long_a, 0, 10'000'000, 4096), "stack");
}

}  // namespace
