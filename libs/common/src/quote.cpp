/*
 * Turns text into its quoted form in one pass: each scalar is decoded, matched against the short
 * escapes, then tested for visibility and either written as a hex escape or encoded back to UTF-8.
 */
#include "fenk_common/quote.h"

#include <fmt/core.h>

#include "fenk_common/unicode.h"
#include "fenk_common/utf8.h"

namespace fenk_common {

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = decode_utf8_at(text, i);
    switch (cp) {
      case '"':
        out += "\\\"";
        // Continues the for loop, not the switch, so the visibility test below is skipped.
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case 0:
        out += "\\0";
        continue;
      default:
        break;
    }
    if (!is_printable(cp) || is_grapheme_extend(cp)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(cp));
    } else {
      append_utf8(out, cp);
    }
  }
  out += '"';
  return out;
}

}  // namespace fenk_common
