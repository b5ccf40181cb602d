// The five regular-expression workloads of js/regexp_workloads.js, run by the engine's own
// compiler and matcher: the same generated text, each pattern compiled once and scanned
// with the global-search rule (search from lastIndex, continue at the match's end). Prints
// "name matches checksum ms-per-scan" lines that bench/regexp_vs_engines.py compares with
// the script's output under other engines. An argument sets the text's size.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "regexp/matcher.h"
#include "regexp/regexp.h"

namespace {

using namespace fenk_js_engine::regexp;

// The generator's whole state. The fixed start gives the same text on each run of one size, so
// match counts can be compared between runs and engines.
uint64_t seed = 20260101;
// A multiplicative generator modulo the prime 2^31 - 1: from a nonzero seed it never reaches 0,
// and the product fits in 64 bits. The first step gives 1209101281, so the first next(1000) is
// 281. n must not be 0.
uint64_t next(uint64_t n) {
  seed = (seed * 16807) % 2147483647;
  return seed % n;
}

// The list decides what the patterns meet: "holmes" in three casings for the case-blind search,
// and "alphabet" and "deltas", which begin with keywords but fail the closing word boundary.
// Adding, removing or moving a word changes the text and the checksums.
const std::vector<std::string> words = {
    "the",   "of",       "and",    "to",       "in",      "is",      "was",    "that",   "for",
    "with",  "as",       "his",    "on",       "be",      "at",      "by",     "had",    "not",
    "are",   "but",      "from",   "or",       "have",    "an",      "they",   "which",  "one",
    "you",   "were",     "her",    "all",      "she",     "there",   "would",  "their",  "we",
    "him",   "been",     "has",    "when",     "who",     "will",    "more",   "no",     "if",
    "out",   "so",       "said",   "what",     "up",      "its",     "about",  "into",   "than",
    "them",  "can",      "only",   "other",    "new",     "some",    "could",  "time",   "these",
    "two",   "may",      "then",   "do",       "first",   "any",     "my",     "now",    "such",
    "like",  "our",      "over",   "man",      "me",      "even",    "most",   "made",   "after",
    "also",  "did",      "many",   "before",   "must",    "through", "back",   "years",  "where",
    "much",  "your",     "way",    "well",     "holmes",  "Holmes",  "HOLMES", "watson", "alpha",
    "bravo", "charlie",  "delta",  "echo",     "foxtrot", "golf",    "hotel",  "india",  "juliet",
    "kilo",  "lima",     "mike",   "november", "oscar",   "papa",    "quebec", "romeo",  "sierra",
    "tango", "alphabet", "deltas", "x2",       "r2d2"};
const std::vector<std::string> hosts = {"example.com", "mail.example.org", "tarv.dev",
                                        "dept.uni-x.edu"};

const std::string& word() { return words[next(words.size())]; }

// Adds whole pieces until the text has at least size bytes, so it can run past size by part of a
// piece. Of 1000 draws of r, 6 values give an address, 8 a quoted string, 6 a doubled word and the
// remaining 980 a single word.
std::string make_text(size_t size) {
  std::string text;
  size_t column = 0;
  while (text.size() < size) {
    const uint64_t r = next(1000);
    std::string piece;
    if (r < 6) {
      // Each word is drawn in its own statement because the operands of + have no fixed evaluation
      // order; joined in one expression, the draws could swap and the text would differ between
      // compilers.
      piece = word() + ".";
      piece += word() + "@";
      piece += hosts[next(hosts.size())];
    } else if (r < 14) {
      // Builds a quoted string with escaped quotes inside, such as "the \"of\" and", so the quoted
      // pattern has to take its backslash branch.
      piece = "\"" + word() + " \\\"";
      piece += word() + "\\\" ";
      piece += word() + "\"";
    } else if (r < 20) {
      // One draw used twice, which gives the backref pattern a certain repeat; two calls of word()
      // would seldom agree.
      const std::string& w = word();
      piece = w + " " + w;
    } else {
      piece = word();
      if (next(10) == 0) piece += ",";
    }
    column += piece.size() + 1;
    // The break comes after the piece that passes 72, so lines can be longer than that: at column
    // 70, "the" makes 74, stays on the line and is followed by the newline.
    if (column > 72) {
      piece += "\n";
      column = 0;
    } else {
      piece += " ";
    }
    text += piece;
  }
  return text;
}

struct Workload {
  const char* name;
  const char* pattern;
  const char* flags;
};

}  // namespace

int main(int argc, char** argv) {
  const size_t size = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::string text = make_text(size);
  std::printf("text %zu\n", text.size());
  const Workload workloads[] = {
      {"address", "[\\w.+-]+@[\\w-]+\\.[\\w.-]+", "g"},
      {"quoted", "\"(?:[^\"\\\\]|\\\\.)*\"", "g"},
      {"word_i", "\\bholmes\\b", "gi"},
      {"keywords",
       "\\b(?:alpha|bravo|charlie|delta|echo|foxtrot|golf|hotel|india|juliet|kilo|lima|mike|"
       "november|oscar|papa|quebec|romeo|sierra|tango)\\b",
       "g"},
      {"backref", "\\b(\\w+)\\s+\\1\\b", "g"},
  };
  std::u32string storage;
  const Subject subject = make_subject(text, storage);
  Matcher matcher;
  for (const Workload& w : workloads) {
    auto re = CompiledRegExp::compile(w.pattern, w.flags);
    if (!re) {
      std::fprintf(stderr, "%s: %s\n", w.name, re.error().c_str());
      return 1;
    }
    // Counts the matches of one full pass and sums their end offsets. A match from 5 to 9 adds 9
    // and the next search starts at 9; an empty match at 4 moves on to 5, without which the loop
    // would find it forever.
    auto scan = [&](uint64_t& count, uint64_t& sum) {
      count = sum = 0;
      size_t last_index = 0;
      for (;;) {
        // A new meter for each search, with the largest possible limit, so no step ceiling cuts a
        // scan short.
        StepMeter meter{0, UINT64_MAX};
        auto found = matcher.search(*re, subject, last_index, meter);
        if (!found || !*found) break;
        ++count;
        sum += matcher.match_end();  // index + length
        last_index = matcher.match_end() == matcher.match_start() ? matcher.match_end() + 1
                                                                  : matcher.match_end();
        // Equality is let through, because an empty match can still lie at the very end of the
        // text.
        if (last_index > subject.size()) break;
      }
    };
    uint64_t count = 0, sum = 0;
    // This pass is outside the timing: it gives the printed count and checksum and lets the
    // matcher warm up.
    scan(count, sum);
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    double elapsed = 0;
    // Runs at least once and repeats until 400 ms have passed, then the mean is printed. A scan of
    // 90 ms runs five times, for 450 ms in all.
    do {
      uint64_t c = 0, s = 0;
      scan(c, s);
      ++runs;
      elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    } while (elapsed < 400);
    std::printf("%s %llu %llu %.3f\n", w.name, static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(sum), elapsed / runs);
  }
  return 0;
}
