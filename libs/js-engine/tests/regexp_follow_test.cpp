// Greedy runs of one code-point test whose continuation cannot begin with a code point the
// run accepts: the matcher gives up the shorter runs at once. Each row is searched from
// every start and under every step budget around the one it needs, once as compiled and
// once with that knowledge withdrawn, and both must agree on the match and on the steps.

#include <gtest/gtest.h>

#include <string>

#include "regexp/program.h"
#include "regexp_test_util.h"

namespace {

using namespace regexp_test;

struct Outcome {
  std::string text;
  uint64_t used = 0;
};

Outcome search(const CompiledRegExp& re, std::string_view subject, size_t start, uint64_t budget,
               bool sticky) {
  std::u32string storage;
  Subject s = make_subject(subject, storage);
  StepMeter meter{0, budget};
  Matcher m;
  auto r = sticky ? m.exec_at(re, s, start, meter) : m.search(re, s, start, meter);
  Outcome out;
  out.used = meter.used;
  if (!r) {
    out.text = r.error() == MatchLimit::Steps ? "steps" : "stack";
  } else if (!*r) {
    out.text = "none";
  } else {
    out.text = std::to_string(m.match_start()) + ".." + std::to_string(m.match_end());
    for (uint32_t i = 1; i <= re.capture_count; ++i) {
      auto span = m.capture(i);
      out.text += span ? "|" + std::to_string(span->start) + "," + std::to_string(span->end)
                       : std::string("|-");
    }
  }
  return out;
}

struct Row {
  const char* pattern;
  const char* flags;
  const char* subject;
  bool disjoint;  // whether some run of the pattern takes the shortcut
};

TEST(RegExpFollow, ShortRunsGivenUpAtOnceCostTheStepsOfTryingThem) {
  const Row rows[] = {
      {"[\\w.+-]+@[\\w-]+(?:\\.[\\w-]+)+", "", "ann.lee+x@mail.example.org, bob@x a.b@c", true},
      {"(\\w)[\\w.+-]*@", "", "a.b@c dd@ eee fff@@", true},
      {"\\b(\\w+) \\1\\b", "", "the the cat sat sat on on", true},
      {"\\d{2,5}x", "", "123456x 12x 1x 99999x", true},
      {"a+b", "", "aaab aab ab b aaaa", true},
      {"[a-z]*;", "i", "abc;ABC; Ab; ;", true},
      {"\\w+\\u00e9", "u", "caf\u00e9 abc\u00e9\u00e9", true},
      {"\\w+\\d", "", "ab1 a12 9", false},
      {"[\\u00e0-\\u00ff]+\\u00e9", "", "\u00e0\u00e9\u00e9 \u00e8", false},
      {"[a-c]+[c-e]", "", "abcde abc cce", false},
      {"(?:x[ab]+)+y", "", "xabxbay xaxb", true},
      {"[\\u00e0-\\u00ff]+z", "", "\u00e0\u00e9z \u00e8\u00e8", true},
      {"(?<=q[a-z]+)!", "", "qabc! zz!", false},
  };
  for (const Row& row : rows) {
    auto shortcut = CompiledRegExp::compile(row.pattern, row.flags);
    auto general = CompiledRegExp::compile(row.pattern, row.flags);
    ASSERT_TRUE(shortcut && general) << row.pattern;
    bool any = false;
    for (FixedInfo& f : const_cast<Program&>(general->program()).fixed) {
      any = any || f.follow_disjoint;
      f.follow_disjoint = false;
    }
    EXPECT_EQ(any, row.disjoint) << row.pattern;
    const std::string_view subject = row.subject;
    const size_t length = std::u32string(decode_utf8(subject)).size();
    for (bool sticky : {false, true}) {
      for (size_t start = 0; start <= length; ++start) {
        Outcome whole = search(*general, subject, start, 1'000'000, sticky);
        Outcome fast = search(*shortcut, subject, start, 1'000'000, sticky);
        EXPECT_EQ(fast.text, whole.text) << row.pattern << " at " << start;
        EXPECT_EQ(fast.used, whole.used) << row.pattern << " at " << start;
        // Around the budget the search needs, both end the same way.
        for (uint64_t budget = whole.used > 3 ? whole.used - 3 : 0; budget <= whole.used + 1;
             ++budget) {
          EXPECT_EQ(search(*shortcut, subject, start, budget, sticky).text,
                    search(*general, subject, start, budget, sticky).text)
              << row.pattern << " at " << start << " budget " << budget;
        }
      }
    }
  }
}

}  // namespace
