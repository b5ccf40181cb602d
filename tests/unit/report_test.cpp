/*
 * Pins the two report formats for the audit log, an HTML page and JSON lines, along with the
 * helpers for times, escaping and shortening. The page combines a source name, the records and a
 * verdict on the hash chain. A Verdict made from a number means an intact chain of that many
 * records; one made from a string describes where the chain breaks.
 */
#include "audit/report.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarv::report {
namespace {

audit::Record rec(std::int64_t id, audit::Entry e, std::string hash) {
  return audit::Record{id, "", std::move(e), std::move(hash)};
}

std::size_t count(const std::string& s, std::string_view needle) {
  std::size_t n = 0;
  for (auto p = s.find(needle); p != std::string::npos; p = s.find(needle, p + 1)) ++n;
  return n;
}

TEST(FmtUtc, CalendarEdges) {
  // Milliseconds round down, not toward zero: -1 belongs to 23:59:59 of the day before. Years run
  // through 0000 into negatives and past four digits, so the text has no fixed width.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01 00:00:00Z"},
      {-1, "1969-12-31 23:59:59Z"},
      {86399999, "1970-01-01 23:59:59Z"},
      {1700000000123, "2023-11-14 22:13:20Z"},
      {951782400000, "2000-02-29 00:00:00Z"},
      {253402300799999, "9999-12-31 23:59:59Z"},
      {253402300800000, "10000-01-01 00:00:00Z"},
      {-62135596800000, "0001-01-01 00:00:00Z"},
      {-62135596801000, "0000-12-31 23:59:59Z"},
      {-62167219201000, "-0001-12-31 23:59:59Z"},
  };
  for (auto [ms, text] : cases) EXPECT_EQ(fmt_utc(ms), text) << ms;
  // For the int64 extremes no exact text is required, only that the call returns something.
  EXPECT_FALSE(fmt_utc(std::numeric_limits<std::int64_t>::min()).empty());
  EXPECT_FALSE(fmt_utc(std::numeric_limits<std::int64_t>::max()).empty());
}

TEST(Esc, ReplacesTheFiveCharactersOnce) {
  // An entity already in the input has its ampersand escaped again, while those that esc adds are
  // left alone, so a browser shows the input exactly.
  EXPECT_EQ(esc(R"(<a href="x">&amp;'</a>)"),
            "&lt;a href=&quot;x&quot;&gt;&amp;amp;&#39;&lt;/a&gt;");
}

TEST(RenderHtml, EmptyLogHasHeadSummaryTableAndTail) {
  std::string page = render_html("db", {}, Verdict(std::int64_t{0}));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\"><head>"));
  EXPECT_NE(page.find("<p class=\"src\">source: <code>db</code> · 0 record(s)</p>"
                      "<div class=\"banner ok\">✓ Chain intact — 0 record(s) verified; nothing "
                      "was altered.</div><table>"),
            std::string::npos);
  // This row is the table heading; each record adds one more, hence 4 for three records in the
  // next test.
  EXPECT_EQ(count(page, "<tr>"), 1u);
  EXPECT_TRUE(
      page.ends_with("</tbody></table>\n<p class=\"foot\">Each record's hash is SHA-256 "
                     "over its contents and the previous record's hash, forming a chain: "
                     "altering or removing any record breaks every later hash, which "
                     "<code>tarv verify</code> detects. This file is a static, "
                     "self-contained snapshot — re-run <code>tarv verify</code> against "
                     "the database to check the live chain.</p>\n</main></body></html>"));
  EXPECT_EQ(count(page, "\n"), 29u);  // 27 head lines, then two in the tail
  EXPECT_EQ(render_jsonl({}), "");
}

TEST(RenderHtml, RowsEscapeTextsAndStyleDecisionsAndOutcomes) {
  std::vector<audit::Record> rs = {
      rec(1, {0, "<t>", "deny", "denied", "", ""}, "0123456789abcdef"),
      rec(2, {0, "t", "maybe", "odd", "a&b", "o'neil"}, "abc"),
      rec(3, {0, "t", "allow", "contained", "r", "p"}, "h"),
  };
  // The last argument switches the footer from plain SHA-256 to the HMAC wording.
  std::string page = render_html("a\"b", rs, Verdict(std::string("audit record 2 <x>")), true);
  EXPECT_NE(page.find("<div class=\"banner bad\">✕ Tampering detected — audit record 2 "
                      "&lt;x&gt;</div>"),
            std::string::npos);
  EXPECT_NE(page.find("<code>a&quot;b</code> · 3 record(s)"), std::string::npos);
  // An empty principal shows as anonymous and an empty reason as a dash, and the hash is cut to 12
  // characters.
  EXPECT_NE(page.find("<tr><td class=\"n\">1</td><td class=\"t\">1970-01-01 00:00:00Z</td><td "
                      "class=\"who\">anonymous</td><td class=\"tool\">&lt;t&gt;</td><td><span "
                      "class=\"tag deny\">deny</span></td><td><span class=\"tag "
                      "de\">denied</span></td><td class=\"rsn\">—</td><td "
                      "class=\"hash\">0123456789ab…</td></tr>"),
            std::string::npos);
  // An unknown decision takes the allow style and an unknown outcome an empty style, so both still
  // show their text. The ellipsis follows even a hash too short to be cut.
  EXPECT_NE(page.find("<span class=\"tag allow\">maybe</span></td><td><span class=\"tag "
                      "\">odd</span></td><td class=\"rsn\">a&amp;b</td><td "
                      "class=\"hash\">abc…</td>"),
            std::string::npos);
  EXPECT_NE(page.find("class=\"who\">o&#39;neil</td>"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"tag co\">contained</span>"), std::string::npos);
  EXPECT_NE(page.find("hash is HMAC-SHA-256 over"), std::string::npos);
  EXPECT_EQ(count(page, "<tr>"), 4u);

  std::string lines = render_jsonl(rs);
  // Unlike the page, a line keeps the full hash, the empty texts and the raw angle brackets; ts
  // repeats at_ms in readable form.
  EXPECT_EQ(
      lines.substr(0, lines.find('\n')),
      R"({"at_ms":0,"decision":"deny","hash":"0123456789abcdef","id":1,"outcome":"denied","prev_hash":"","principal":"","reason":"","tool":"<t>","ts":"1970-01-01 00:00:00Z"})");
  EXPECT_NE(lines.find(R"("principal":"o'neil","reason":"a&b")"), std::string::npos);
  EXPECT_EQ(count(lines, "\n"), 3u);
}

TEST(FirstChars, CountsCharactersNotBytes) {
  EXPECT_EQ(first_chars("abc", 12), "abc");
  // Each é is two bytes, so two characters need four bytes; a byte count would return just one.
  EXPECT_EQ(first_chars("ééé", 2), "éé");
  EXPECT_EQ(first_chars("0123456789abcdefXYZ", 16), "0123456789abcdef");
}

}  // namespace
}  // namespace tarv::report
