// Property escapes and identifier tests: where the parser meets the Unicode data.
#include <fmt/format.h>

#include "regexp/parser.h"

namespace fenk_js_engine::regexp {

bool is_group_name_start(uint32_t c) {
  if (c < 128) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? true : c == '_';
  return false;
}

bool is_group_name_part(uint32_t c) {
  if (c < 128) return is_group_name_start(c) || (c >= '0' && c <= '9');
  return c == 0x200C || c == 0x200D;
}

ParseResult<PropertyTest> PatternParser::parse_property_escape(bool negated) {
  auto braces = parse_property_braces();
  if (!braces) return std::unexpected(std::move(braces.error()));
  (void)negated;
  return std::unexpected(fmt::format("unknown Unicode property name '{}'", braces->name));
}

}  // namespace fenk_js_engine::regexp
