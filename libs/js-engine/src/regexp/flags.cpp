/*
 * Turns flag letters into booleans and back again. Parsing looks letters up in a switch while
 * printing spells out its own fixed order, so a new flag needs a line in both.
 */
#include "regexp/flags.h"

#include <fmt/format.h>

#include "regexp/text.h"

namespace fenk_js_engine::regexp {

namespace {

bool* flag_of(ReFlags& f, uint32_t letter) {
  switch (letter) {
    case 'g':
      return &f.global;
    case 'i':
      return &f.ignore_case;
    case 'm':
      return &f.multiline;
    case 's':
      return &f.dot_all;
    case 'u':
      return &f.unicode;
    case 'v':
      return &f.unicode_sets;
    case 'y':
      return &f.sticky;
    case 'd':
      return &f.has_indices;
    default:
      return nullptr;
  }
}

}  // namespace

std::expected<ReFlags, std::string> ReFlags::parse(std::string_view text) {
  ReFlags f;
  for (char32_t c : decode_utf8(text)) {
    // The flag's own field records that its letter was seen, so the second g of "gg" finds it true
    // and is a duplicate.
    bool* flag = flag_of(f, c);
    if (flag == nullptr)
      return std::unexpected(fmt::format("Invalid regular expression flag '{}'", utf8_of(c)));
    if (*flag)
      return std::unexpected(fmt::format("Duplicate regular expression flag '{}'", utf8_of(c)));
    *flag = true;
  }
  // Tested after the loop, so a bad or repeated letter is reported first: "uvx" complains about x.
  if (f.unicode && f.unicode_sets)
    return std::unexpected(
        std::string("Invalid regular expression flags: 'u' and 'v' are mutually exclusive"));
  return f;
}

std::string ReFlags::canonical() const {
  std::string out;
  if (has_indices) out += 'd';
  if (global) out += 'g';
  if (ignore_case) out += 'i';
  if (multiline) out += 'm';
  if (dot_all) out += 's';
  if (unicode) out += 'u';
  if (unicode_sets) out += 'v';
  if (sticky) out += 'y';
  return out;
}

}  // namespace fenk_js_engine::regexp
