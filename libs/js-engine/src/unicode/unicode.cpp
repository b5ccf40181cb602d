/*
 * Answers questions about code points and property names by searching static sorted tables. The
 * helpers at the top hold the shapes of search: the range that covers a code point, a name, and
 * rows keyed by their first code point. The public lookups pick a table and decide what a miss
 * means, such as the code point itself for a mapping or the unknown value for a script. Returned
 * spans point into the tables. The binary searches depend on row order, so a misplaced row gives
 * wrong answers without an error.
 */
#include "unicode/unicode.h"

#include <algorithm>

namespace fenk_js_engine::unicode {
namespace {

// The last row whose start <= cp, when cp <= its end; nullptr otherwise.
template <class Row>
const Row* find_range(std::span<const Row> rows, std::uint32_t cp) {
  auto it = std::ranges::upper_bound(rows, cp, {}, &Row::start);
  // Also covers an empty table, where begin() equals end(), so an id without ranges simply matches
  // nothing.
  if (it == rows.begin()) return nullptr;
  --it;
  // Ranges may leave gaps, so the row found by its start must still be checked against its end.
  return cp <= it->end ? &*it : nullptr;
}

std::optional<std::uint32_t> find_name(std::span<const NamedValue> names, std::string_view name) {
  auto it = std::ranges::lower_bound(names, name, {}, &NamedValue::name);
  if (it == names.end() || it->name != name) return std::nullopt;
  return it->value;
}

// The rows whose `from` lies in lo..=hi, in a table ascending by `from`.
std::span<const CodePointPair> pairs_from(std::span<const CodePointPair> rows, std::uint32_t lo,
                                          std::uint32_t hi) {
  if (hi < lo) return {};
  auto first = std::ranges::lower_bound(rows, lo, {}, &CodePointPair::from);
  // Several rows may share one `from`, and the upper bound takes in the whole run: both U+004B and
  // U+212A fold to U+006B.
  auto last = std::ranges::upper_bound(first, rows.end(), hi, {}, &CodePointPair::from);
  return {first, last};
}

std::optional<std::uint32_t> find_pair(std::span<const CodePointPair> rows, std::uint32_t cp) {
  auto it = std::ranges::lower_bound(rows, cp, {}, &CodePointPair::from);
  if (it == rows.end() || it->from != cp) return std::nullopt;
  return it->to;
}

CaseMapping full_mapping(std::span<const FullCaseMapping> rows, std::uint32_t cp) {
  CaseMapping out;
  auto it = std::ranges::lower_bound(rows, cp, {}, &FullCaseMapping::source);
  if (it == rows.end() || it->source != cp) {
    out.code_points[0] = cp;
    out.size = 1;
    return out;
  }
  for (std::uint32_t target : it->target) {
    // Unused slots of `target` are zero, so the first zero ends the mapping: {0x53, 0x53, 0} gives
    // size 2.
    if (target == 0) break;
    out.code_points[out.size++] = target;
  }
  return out;
}

}  // namespace

bool gc_matches(std::uint32_t cp, std::uint32_t mask) {
  const CategoryRange* row = find_range(GENERAL_CATEGORY_RANGES, cp);
  // The 0x1F keeps the shift below 32, the width of the mask. The table covers 0..=0x10FFFF, so
  // only larger values miss and count as unassigned.
  const std::uint32_t category = row ? (row->category & 0x1F) : CATEGORY_UNASSIGNED;
  return ((mask >> category) & 1) != 0;
}

std::optional<std::uint32_t> gc_mask(std::string_view name) {
  return find_name(GENERAL_CATEGORY_NAMES, name);
}

std::uint8_t script_of(std::uint32_t cp) {
  const ScriptRange* row = find_range(SCRIPT_RANGES, cp);
  return row ? row->script : SCRIPT_UNKNOWN;
}

std::optional<std::uint8_t> script_id(std::string_view name) {
  auto id = find_name(SCRIPT_NAMES, name);
  if (!id) return std::nullopt;
  // Script ids stay below SCRIPT_COUNT (176), so narrowing to eight bits loses nothing.
  return static_cast<std::uint8_t>(*id);
}

std::span<const std::uint8_t> script_extension_set(std::uint16_t set) {
  if (set >= SCRIPT_EXTENSION_SETS.size()) return {};
  const ScriptExtensionSet& s = SCRIPT_EXTENSION_SETS[set];
  return SCRIPT_EXTENSION_IDS.subspan(s.first, s.count);
}

bool scx_contains(std::uint32_t cp, std::uint8_t script) {
  const ScriptExtensionRange* row = find_range(SCRIPT_EXTENSIONS, cp);
  // The table lists only code points whose extensions differ from their own script, so a miss
  // falls back to comparing the Script itself.
  if (!row) return script_of(cp) == script;
  return std::ranges::binary_search(script_extension_set(row->set), script);
}

std::optional<std::uint8_t> binary_prop_id(std::string_view name) {
  auto id = find_name(BINARY_PROPERTY_NAMES, name);
  if (!id) return std::nullopt;
  return static_cast<std::uint8_t>(*id);
}

std::span<const CodePointRange> binary_ranges(std::uint32_t id) {
  // An id beyond the directory gives no ranges, which is how binary_contains comes to return false
  // for it.
  if (id >= BINARY_PROPERTY_DIRECTORY.size()) return {};
  const PropertySlice& slice = BINARY_PROPERTY_DIRECTORY[id];
  return BINARY_PROPERTY_RANGES.subspan(slice.first, slice.count);
}

bool binary_contains(std::uint32_t id, std::uint32_t cp) {
  return find_range(binary_ranges(id), cp) != nullptr;
}

std::uint32_t simple_fold(std::uint32_t cp) {
  return find_pair(SIMPLE_CASE_FOLDING, cp).value_or(cp);
}

std::span<const CodePointPair> unfold(std::uint32_t cp) {
  return pairs_from(SIMPLE_CASE_UNFOLDING, cp, cp);
}

std::span<const CodePointPair> fold_entries_in(std::uint32_t lo, std::uint32_t hi) {
  return pairs_from(SIMPLE_CASE_FOLDING, lo, hi);
}

CaseMapping to_upper_full(std::uint32_t cp) { return full_mapping(FULL_UPPERCASE, cp); }

CaseMapping to_lower_full(std::uint32_t cp) { return full_mapping(FULL_LOWERCASE, cp); }

std::uint32_t legacy_canonical(std::uint32_t cp) {
  // ASCII needs no search: only a to z change.
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 0x20 : cp;
  return find_pair(LEGACY_CANONICAL, cp).value_or(cp);
}

std::span<const CodePointPair> legacy_canonical_inverse(std::uint32_t form) {
  return pairs_from(LEGACY_CANONICAL_INVERSE, form, form);
}

std::optional<std::span<const std::string_view>> string_property(std::string_view name) {
  for (const StringProperty& p : STRING_PROPERTIES) {
    // nullopt means the name is unknown, which a caller can tell apart from a property whose list
    // is empty.
    if (p.name == name) return p.strings;
  }
  return std::nullopt;
}

bool is_js_white_space(std::uint32_t cp) {
  if (cp < 0x80) return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20;
  // The span is spelled out because template deduction in find_range does not convert a plain
  // array to a span.
  return find_range(std::span<const CodePointRange>(JS_WHITE_SPACE), cp) != nullptr;
}

}  // namespace fenk_js_engine::unicode
