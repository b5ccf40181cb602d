// The self-contained HTML report: fixed head and styles, verdict banner, one row per record.
#include <fmt/core.h>

#include "audit/report.h"

namespace tarv::report {
namespace {

// The class names here must match those written by render_html and returned by outcome_class. This
// text is appended as it is, never passed through fmt, so the CSS braces stay single.
constexpr std::string_view kHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width, initial-scale=1\">\n"
    "<title>Tarv — audit report</title><style>\n"
    ":root{--ink:#15181d;--soft:#5b6370;--line:#e4e7ec;--bg:#fbfbfa;--green:#15803d;--amber:#"
    "b45309;--red:#b91c1c;--indigo:#4f46e5}\n"
    "*{box-sizing:border-box}\n"
    "body{margin:0;background:var(--bg);color:var(--ink);font:15px/1.5 "
    "-apple-system,BlinkMacSystemFont,\"Segoe UI\",Roboto,Helvetica,Arial,sans-serif}\n"
    "main{max-width:940px;margin:0 auto;padding:32px 24px 64px}\n"
    "h1{font-size:1.5rem;margin:0 0 .2em}\n"
    ".src{color:var(--soft);margin:0 0 18px;font-size:.9rem}\n"
    "code{background:#f1f3f5;padding:1px 5px;border-radius:4px;font-family:ui-monospace,Menlo,"
    "Consolas,monospace;font-size:.92em}\n"
    ".banner{padding:12px 16px;border-radius:10px;font-weight:700;margin:0 0 20px}\n"
    ".banner.ok{background:#dcfce7;color:var(--green)}\n"
    ".banner.bad{background:#fee2e2;color:var(--red)}\n"
    "table{width:100%;border-collapse:collapse;font-size:.9rem}\n"
    "th,td{text-align:left;padding:8px 10px;border-bottom:1px solid "
    "var(--line);vertical-align:top}\n"
    "th{color:var(--soft);font-size:.78rem;text-transform:uppercase;letter-spacing:.04em}\n"
    "td.n,td.rsn,td.who{color:var(--soft)}\n"
    "td.t,td.hash{color:var(--soft);font-family:ui-monospace,Menlo,Consolas,monospace;font-size:."
    "82rem}\n"
    "td.tool{font-weight:600}\n"
    ".tag{display:inline-block;padding:2px 8px;border-radius:999px;font-size:.78rem;font-weight:"
    "700}\n"
    ".tag.allow{background:#eef2ff;color:var(--indigo)}\n"
    ".tag.deny{background:#fee2e2;color:var(--red)}\n"
    ".tag.ex{background:#dcfce7;color:var(--green)}\n"
    ".tag.co{background:#fef3c7;color:var(--amber)}\n"
    ".tag.de{background:#fee2e2;color:var(--red)}\n"
    ".foot{margin-top:22px;color:var(--soft);font-size:.85rem;line-height:1.6}\n"
    "</style></head><body><main>\n"
    "<h1>Tarv — audit report</h1>";

// These eight headings stand in the same order as the eight cells of each row in render_html; a
// new column needs both changed.
constexpr std::string_view kTableHead =
    "<table><thead><tr><th>#</th><th>time (UTC)</th><th>principal</th><th>tool</th>"
    "<th>decision</th><th>outcome</th><th>reason</th><th>hash</th></tr></thead><tbody>";

// Maps an outcome to the CSS class that colours its tag. An unknown outcome gives an empty class,
// so render_html still shows its text in the plain tag style.
std::string_view outcome_class(std::string_view outcome) {
  if (outcome == "executed") return "ex";
  if (outcome == "contained") return "co";
  if (outcome == "denied") return "de";
  return "";
}

}  // namespace

// Walks the bytes but counts characters, so a multi-byte character is kept whole or left out. For
// "aéb" and n = 2, i goes to 1 after "a", then over both bytes of "é" to 3, and three bytes are
// returned. The text is not validated.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size() && seen < n; ++seen) {
    ++i;
    // Continuation bytes belong to the character already counted.
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

// A single pass over the input means the ampersands it writes are not escaped again. Quotes are
// replaced too, so the result also fits inside a quoted attribute. Bytes of multi-byte UTF-8
// characters match no case and pass through unchanged.
std::string esc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The verdict is only displayed: nothing here recomputes a hash, so the caller must have checked
// the same records first. With no records the table has a heading and an empty body.
std::string render_html(std::string_view source, const std::vector<audit::Record>& records,
                        const Verdict& verdict, bool keyed) {
  std::string out;
  // Only a guess at the size to save reallocations; longer rows simply make the string grow.
  out.reserve(4096 + records.size() * 400);
  out += kHead;
  out += fmt::format("<p class=\"src\">source: <code>{}</code> · {} record(s)</p>", esc(source),
                     records.size());
  // The alternative held by the variant decides the banner: a number means success, even when it
  // is 0, and a string means failure. The string is escaped because it may carry text from the
  // records.
  if (const auto* n = std::get_if<std::int64_t>(&verdict)) {
    out += fmt::format(
        "<div class=\"banner ok\">✓ Chain intact — {} record(s) verified; nothing was "
        "altered.</div>",
        *n);
  } else {
    out += fmt::format("<div class=\"banner bad\">✕ Tampering detected — {}</div>",
                       esc(std::get<std::string>(verdict)));
  }
  out += kTableHead;
  for (const auto& r : records) {
    const auto& e = r.entry;
    // Text taken from the record goes through esc, while the id, the time and the class names are
    // numbers or fixed words. The hash is cut to 12 characters before escaping, because cutting
    // afterwards could split an entity.
    out += fmt::format(
        "<tr><td class=\"n\">{}</td><td class=\"t\">{}</td><td class=\"who\">{}</td>"
        "<td class=\"tool\">{}</td><td><span class=\"tag {}\">{}</span></td>"
        "<td><span class=\"tag {}\">{}</span></td><td class=\"rsn\">{}</td>"
        "<td class=\"hash\">{}…</td></tr>",
        r.id, fmt_utc(e.at_ms), e.principal.empty() ? "anonymous" : esc(e.principal), esc(e.tool),
        e.decision == "deny" ? "deny" : "allow", esc(e.decision), outcome_class(e.outcome),
        esc(e.outcome), e.reason.empty() ? "—" : esc(e.reason), esc(first_chars(r.hash, 12)));
  }
  out += "</tbody></table>\n";
  // The flag changes only the algorithm's name in this sentence, so it must agree with how the
  // records were hashed.
  out += fmt::format(
      "<p class=\"foot\">Each record's hash is {} over its contents and the previous record's "
      "hash, forming a chain: altering or removing any record breaks every later hash, which "
      "<code>tarv verify</code> detects. This file is a static, self-contained snapshot — "
      "re-run <code>tarv verify</code> against the database to check the live chain.</p>\n",
      keyed ? "HMAC-SHA-256" : "SHA-256");
  out += "</main></body></html>";
  return out;
}

}  // namespace tarv::report
