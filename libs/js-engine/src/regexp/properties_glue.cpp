// Property escapes and identifier tests: where the parser meets the Unicode data.
#include <fmt/format.h>

#include <algorithm>

#include "regexp/casing.h"
#include "regexp/char_property.h"
#include "regexp/parser.h"
#include "regexp/text.h"
#include "unicode/unicode.h"
#include "unicode/unicode_tables.h"

namespace fenk_js_engine::regexp {

// Below 128, c | 0x20 maps upper case onto lower, so 'A' (0x41) becomes 'a' (0x61) and one range
// check covers both cases.
bool is_group_name_start(uint32_t c) {
  if (c < 128) return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_';
  return unicode::binary_contains(unicode::PROPERTY_ID_START, c);
}

bool is_group_name_part(uint32_t c) {
  if (c < 128) return is_group_name_start(c) || (c >= '0' && c <= '9');
  return c == 0x200C || c == 0x200D || unicode::binary_contains(unicode::PROPERTY_ID_CONTINUE, c);
}

ParseResult<PropertyTest> PatternParser::parse_property_escape(bool negated) {
  auto braces = parse_property_braces();
  if (!braces) return std::unexpected(std::move(braces.error()));
  auto property = resolve_char_property(
      braces->name,
      braces->has_value ? std::optional<std::string_view>(braces->value) : std::nullopt);
  if (!property) return std::unexpected(std::move(property.error()));
  return PropertyTest{*property, negated};
}

// Tries the name as a property of code points first and as a property of strings only when that
// lookup fails; if both fail, the message of the first is returned.
ParseResult<ClassSetValue> PatternParser::parse_v_property_operand(bool negated) {
  auto braces = parse_property_braces();
  if (!braces) return std::unexpected(std::move(braces.error()));
  auto property = resolve_char_property(
      braces->name,
      braces->has_value ? std::optional<std::string_view>(braces->value) : std::nullopt);
  ClassSetValue out;
  if (property) {
    out.set = char_property_set(*property);
    // Folding has to come before the complement. For \P{Lu} under i, folding puts 'a' in the set
    // and the complement then drops it; complementing first would keep 'a', and the letter would
    // match.
    if (ignore_case) out.set = CodePointSet::case_fold(out.set);
    if (negated) out.set = CodePointSet::complement(out.set);
    return out;
  }
  if (braces->has_value) return std::unexpected(std::move(property.error()));
  const auto strings = unicode::string_property(braces->name);
  if (!strings) return std::unexpected(std::move(property.error()));
  if (negated)
    return std::unexpected(fmt::format(
        "'\\P{{{}}}' is invalid: a property of strings cannot be complemented", braces->name));
  std::pmr::vector<CodePointRange> singles;
  for (std::string_view text : *strings) {
    std::u32string s = decode_utf8(text);
    // Each code point is replaced by exactly one, so folding cannot move a string between the
    // three length cases below.
    if (ignore_case)
      for (char32_t& c : s) c = canonicalize(CaseMode::Fold, c);
    if (s.empty()) {
      out.has_empty = true;
    } else if (s.size() == 1) {
      singles.push_back({s[0], s[0]});
    } else {
      out.strings.push_back(std::move(s));
    }
  }
  out.set = CodePointSet::from_unsorted(std::move(singles));
  // Folding can make two strings equal, and unique drops only neighbouring duplicates, so the sort
  // must come first.
  std::sort(out.strings.begin(), out.strings.end());
  out.strings.erase(std::unique(out.strings.begin(), out.strings.end()), out.strings.end());
  // Set even if no longer string was found, because the property is static: it depends on the kind
  // of operand, not on its members.
  out.may_contain_strings = true;
  return out;
}

}  // namespace fenk_js_engine::regexp
