// A generated corpus of patterns (a small grammar, all three modes, modifiers, look-
// arounds, backreferences, v-mode set operations) and short subjects, each run by the
// matcher and by the recursive reference matcher: match, end and captures must agree.
#include "regexp_reference.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "regexp_test_util.h"

namespace {

using namespace regexp_test;

// The seed and mode fix the sequence of patterns for a given standard library; the distribution's
// algorithm is left to the implementation, so another library may produce a different corpus.
class PatternGen {
 public:
  PatternGen(uint32_t seed, PatternMode mode) : rng_(seed), mode_(mode) {}

  // The group counts restart so that backreferences refer to this pattern, while the engine runs
  // on, so successive calls differ.
  std::string pattern() {
    groups_ = 0;
    names_ = 0;
    return disjunction(0);
  }

 private:
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < static_cast<size_t>(percent); }

  std::string disjunction(int depth) {
    std::string out = alternative(depth);
    while (chance(depth == 0 ? 30 : 25)) out += "|" + alternative(depth);
    return out;
  }

  std::string alternative(int depth) {
    std::string out;
    // Gives 0 to 4 terms at the top and 0 to 3 deeper down. Zero yields an empty alternative, as
    // in "a|".
    const size_t terms = pick(depth == 0 ? 5 : 4);
    for (size_t i = 0; i < terms; ++i) out += term(depth);
    return out;
  }

  std::string term(int depth) {
    if (chance(12)) {
      static const char* const assertions[] = {"^", "$", "\\b", "\\B"};
      return assertions[pick(4)];
    }
    // Together with the depth test in atom, this limits nesting: from depth 3 on, no lookaround or
    // group is opened, so generation ends.
    if (depth < 3 && chance(10)) {
      static const char* const looks[] = {"(?=", "(?!", "(?<=", "(?<!"};
      std::string look = std::string(looks[pick(4)]) + disjunction(depth + 1) + ")";
      // Lookbehinds may be quantified; lookaheads may not.
      if (look[2] == '<' && chance(20)) look += "?";
      return look;
    }
    return atom(depth) + quantifier();
  }

  std::string quantifier() {
    if (!chance(35)) return "";
    // {0} leaves a group numbered but never entered, so its capture must be reported as unset by
    // both matchers.
    static const char* const qs[] = {"*", "+", "?", "{0,2}", "{2}", "{1,3}", "{0}", "{2,}"};
    std::string q = qs[pick(8)];
    if (chance(30)) q += "?";
    return q;
  }

  std::string literal() {
    static const char* const chars[] = {"a",   "a",       "b",     "b", "A", "B", "1",
                                        " ",   "k",       "s",     "é", "É", "ſ", "K",
                                        "\\n", "\\u{e9}", "\\x41", "σ", "Σ", "ß"};
    return chars[pick(std::size(chars))];
  }

  std::string atom(int depth) {
    // The bands give 40% literals, 6% dots, 16% classes and 8% backreferences, with groups taking
    // the rest. Before any group has been opened, the backreference band falls through to groups
    // as well.
    const size_t kind = pick(100);
    if (kind < 40) return literal();
    if (kind < 46) return ".";
    if (kind < 62) return char_class();
    if (kind < 70 && groups_ > 0) {
      if (names_ > 0 && chance(30)) return "\\k<n" + std::to_string(1 + pick(names_)) + ">";
      // The number may be one past the groups opened so far: with two groups it is 1 to 3. It can
      // therefore name a later group or none, and under u or v the latter is a syntax error that
      // run_corpus skips.
      return "\\" + std::to_string(1 + pick(groups_ + 1));
    }
    if (depth >= 3) return literal();
    const size_t g = pick(100);
    if (g < 45) {
      // Counted before the body is generated, so a backreference inside can point to the group
      // that encloses it.
      ++groups_;
      return "(" + disjunction(depth + 1) + ")";
    }
    if (g < 70) return "(?:" + disjunction(depth + 1) + ")";
    if (g < 82) {
      ++groups_;
      return "(?<n" + std::to_string(++names_) + ">" + disjunction(depth + 1) + ")";
    }
    static const char* const mods[] = {"(?i:", "(?-i:", "(?m:", "(?s:", "(?i-s:"};
    return std::string(mods[pick(5)]) + disjunction(depth + 1) + ")";
  }

  std::string char_class() {
    static const char* const common[] = {"[ab]", "[^a]",   "[a-c]", "\\d",  "\\w", "\\s",   "\\W",
                                         "\\S",  "[^\\w]", "[A-Z]", "[ſK]", "[é]", "[ς-ϊ]", "[^ß]"};
    static const char* const properties[] = {"\\p{Lu}", "\\P{Ll}", "[\\p{sc=Greek}a]", "\\p{L}",
                                             "[^\\p{Lu}]"};
    // Property escapes are left out of legacy patterns, where \p is just the letter p.
    if (mode_ != PatternMode::Legacy && chance(15)) return properties[pick(std::size(properties))];
    // An unescaped hyphen as in [a-] is an error under v, so this list serves the other two modes.
    static const char* const legacy[] = {"[\\w-]", "[a-]", "[^]", "[]"};
    // Overlapping strings such as abc, ab and a check which one is preferred, and \q{} checks the
    // empty match.
    static const char* const sets[] = {"[\\q{ab|b}]", "[[a-z]--[b]]",    "[\\w&&[ab]]",
                                       "[\\q{}a]",    "[\\q{abc|ab|a}]", "[^[a-z]--[b]]",
                                       "[\\q{Ab|k}]", "[[ab]&&[bc]]",    "[\\q{a|}A]"};
    if (mode_ == PatternMode::UnicodeSets && chance(50)) return sets[pick(std::size(sets))];
    if (mode_ != PatternMode::UnicodeSets && chance(20)) return legacy[pick(std::size(legacy))];
    return common[pick(std::size(common))];
  }

  std::mt19937 rng_;
  PatternMode mode_;
  size_t groups_ = 0;
  size_t names_ = 0;
};

// At most seven code points, which keeps the recursive matcher affordable. The alphabet overlaps
// the generated literals and includes letters with unusual case relations, such as the sigmas and
// ſ.
std::u32string subject(std::mt19937& rng) {
  static const char32_t alphabet[] = {U'a', U'a',  U'b', U'b', U'A', U'B', U'1',
                                      U' ', U'\n', U'é', U'É', U'ſ', U'K', U'k',
                                      U's', U'S',  U'σ', U'ς', U'Σ', U'ẞ', U'ß'};
  std::u32string out;
  const size_t len = std::uniform_int_distribution<size_t>(0, 7)(rng);
  for (size_t i = 0; i < len; ++i)
    out.push_back(alphabet[std::uniform_int_distribution<size_t>(0, std::size(alphabet) - 1)(rng)]);
  return out;
}

// Turns captures into text so that one string comparison covers them all. Group 1 at 0-2 and group
// 2 unset give " 0-2 u".
std::string show(const std::vector<std::optional<std::pair<size_t, size_t>>>& caps) {
  std::string out;
  for (size_t i = 1; i < caps.size(); ++i) {
    out += " ";
    out += caps[i] ? std::to_string(caps[i]->first) + "-" + std::to_string(caps[i]->second)
                   : std::string("u");
  }
  return out;
}

void run_corpus(PatternMode mode, uint32_t seed, int patterns) {
  PatternGen gen(seed, mode);
  // Flags and subjects have their own engine, so changing how they are drawn leaves the pattern
  // sequence as it was.
  std::mt19937 rng(seed * 7 + 1);
  const char* mode_flag = mode == PatternMode::Unicode       ? "u"
                          : mode == PatternMode::UnicodeSets ? "v"
                                                             : "";
  int compiled = 0;
  int compared = 0;
  int failures = 0;
  // The limit is checked only between patterns. Each of the six subjects stops at its first
  // mismatch, so at most 9 + 6 = 15 mismatches are reported.
  for (int i = 0; i < patterns && failures < 10; ++i) {
    const std::string pattern = gen.pattern();
    std::string flags = mode_flag;
    for (const char* f : {"i", "m", "s"})
      if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) flags += f;
    auto re = CompiledRegExp::compile(pattern, flags);
    if (!re) continue;
    ++compiled;
    for (int k = 0; k < 6; ++k) {
      const std::u32string text = subject(rng);
      ReferenceMatcher ref(*re, text);
      // One past the last possible start stands for "no match", since an empty match at
      // text.size() is a real result.
      size_t first_match = text.size() + 1;
      bool exhausted = false;
      for (size_t start = 0; start <= text.size(); ++start) {
        const RefResult want = ref.run(start);
        // Without a verdict from the reference this start is not compared, and the scan check
        // below is dropped because the first match is then uncertain.
        if (want.budget_exhausted) {
          exhausted = true;
          continue;
        }
        if (want.matched && first_match > text.size()) first_match = start;
        StepMeter meter{0, 50'000'000};
        Matcher m;
        // An error here, such as running out of steps, is a test failure and not a mismatch; the
        // assertion returns from run_corpus at once.
        auto got = m.exec_at(*re, Subject::code_points(text), start, meter);
        ASSERT_TRUE(got.has_value()) << pattern;
        ++compared;
        std::string want_text =
            want.matched ? std::to_string(want.end) + show(want.captures) : std::string("none");
        std::string got_text = "none";
        if (*got) {
          std::vector<std::optional<std::pair<size_t, size_t>>> caps(re->capture_count + 1);
          for (uint32_t g = 1; g <= re->capture_count; ++g)
            if (auto span = m.capture(g)) caps[g] = std::pair{span->start, span->end};
          got_text = std::to_string(m.match_end()) + show(caps);
        }
        if (want_text != got_text) {
          ++failures;
          ADD_FAILURE() << "/" << pattern << "/" << flags << " on '" << utf8_of(text) << "' at "
                        << start << ": reference " << want_text << ", matcher " << got_text;
          break;
        }
      }
      // The scan finds the first start an attempt matches.
      if (!exhausted) {
        StepMeter meter{0, 50'000'000};
        Matcher m;
        auto found = m.search(*re, Subject::code_points(text), 0, meter);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found ? m.match_start() : text.size() + 1, first_match)
            << "scan of /" << pattern << "/" << flags << " over '" << utf8_of(text) << "'";
      }
    }
  }
  // These floors keep the test from passing on a corpus that hardly runs: of 5000 patterns more
  // than 2500 must compile, and more than 25000 attempts must be compared.
  EXPECT_GT(compiled, patterns / 2);
  EXPECT_GT(compared, patterns * 5);
}

// Each mode has its own seed, so the three corpora differ; the subject engines start from 8, 15
// and 22.
TEST(RegExpReference, LegacyCorpusAgrees) { run_corpus(PatternMode::Legacy, 1, 5000); }
TEST(RegExpReference, UnicodeCorpusAgrees) { run_corpus(PatternMode::Unicode, 2, 5000); }
TEST(RegExpReference, UnicodeSetsCorpusAgrees) { run_corpus(PatternMode::UnicodeSets, 3, 5000); }

}  // namespace
