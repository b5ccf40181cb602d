#pragma once
// The engine's Unicode 17.0 character data: static sorted tables, generated into
// unicode_tables.cpp by scripts/unicode/gen-engine-unicode-tables.mjs. Read them through
// the lookups of unicode.h; the tables are public for the lookups, the set builders and
// the tests.

#include <cstdint>
#include <span>
#include <string_view>

#include "unicode/code_point_range.h"

namespace fenk_js_engine::unicode {

/// A General_Category run: every code point of start..=end has the category whose bit
/// number (0 Lu … 29 Cn) is `category`.
struct CategoryRange {
  std::uint32_t start;
  std::uint32_t end;
  std::uint8_t category;
};

/// A Script run: every code point of start..=end has the Script `script`.
struct ScriptRange {
  std::uint32_t start;
  std::uint32_t end;
  std::uint8_t script;
};

/// A Script_Extensions run: the code points of start..=end have the Script_Extensions
/// value `SCRIPT_EXTENSION_SETS[set]`.
struct ScriptExtensionRange {
  std::uint32_t start;
  std::uint32_t end;
  std::uint16_t set;
};

/// One Script_Extensions value: `count` script ids, ascending, from `SCRIPT_EXTENSION_IDS[first]`.
struct ScriptExtensionSet {
  std::uint16_t first;
  std::uint8_t count;
};

/// A property or value name and what it stands for (a General_Category mask, a script id
/// or a binary property id).
struct NamedValue {
  std::string_view name;
  std::uint32_t value;
};

/// A binary property's ranges: `count` rows of `BINARY_PROPERTY_RANGES` from `first`.
struct PropertySlice {
  std::uint32_t first;
  std::uint32_t count;
};

/// A pair of code points: (source, target) in the folding and canonical tables, (target,
/// source) in their inverses.
struct CodePointPair {
  std::uint32_t from;
  std::uint32_t to;
};

/// A full case mapping: `source` becomes the non-zero code points of `target`, in order
/// (one to three of them).
struct FullCaseMapping {
  std::uint32_t source;
  std::uint32_t target[3];
};

/// A property of strings: its exact name and its strings (UTF-8, in code-point order).
struct StringProperty {
  std::string_view name;
  std::span<const std::string_view> strings;
};

/// General_Category bit numbers of the values the lookups name.
inline constexpr std::uint8_t CATEGORY_UNASSIGNED = 29;  ///< Cn

/// Script ids: the scripts numbered in the byte order of their long names.
inline constexpr std::uint8_t SCRIPT_COMMON = 25;
inline constexpr std::uint8_t SCRIPT_INHERITED = 58;
inline constexpr std::uint8_t SCRIPT_LATIN = 75;
inline constexpr std::uint8_t SCRIPT_UNKNOWN = 168;
inline constexpr std::size_t SCRIPT_COUNT = 176;

/// Binary property ids: the properties numbered in the byte order of their long names.
inline constexpr std::uint8_t PROPERTY_ANY = 3;
inline constexpr std::uint8_t PROPERTY_CASE_IGNORABLE = 7;
inline constexpr std::uint8_t PROPERTY_CASED = 8;
inline constexpr std::uint8_t PROPERTY_ID_CONTINUE = 31;
inline constexpr std::uint8_t PROPERTY_ID_START = 32;
inline constexpr std::uint8_t PROPERTY_WHITE_SPACE = 50;
inline constexpr std::size_t BINARY_PROPERTY_COUNT = 53;

/// Ascending and contiguous over 0..=0x10FFFF.
extern const std::span<const CategoryRange> GENERAL_CATEGORY_RANGES;
/// The 80 General_Category names and groups with their masks, sorted by name bytes.
extern const std::span<const NamedValue> GENERAL_CATEGORY_NAMES;
/// Ascending and disjoint, with gaps (a code point no row covers is Unknown).
extern const std::span<const ScriptRange> SCRIPT_RANGES;
/// Every Script name and alias with its script id, sorted by name bytes.
extern const std::span<const NamedValue> SCRIPT_NAMES;
/// Ascending and disjoint: only the code points whose Script_Extensions is not just
/// their Script.
extern const std::span<const ScriptExtensionRange> SCRIPT_EXTENSIONS;
/// The distinct Script_Extensions values, over SCRIPT_EXTENSION_IDS.
extern const std::span<const ScriptExtensionSet> SCRIPT_EXTENSION_SETS;
extern const std::span<const std::uint8_t> SCRIPT_EXTENSION_IDS;
/// Every binary property name and alias with its property id, sorted by name bytes.
extern const std::span<const NamedValue> BINARY_PROPERTY_NAMES;
/// Indexed by property id; the slices are consecutive and cover BINARY_PROPERTY_RANGES.
extern const std::span<const PropertySlice> BINARY_PROPERTY_DIRECTORY;
/// Per property ascending, disjoint and merged.
extern const std::span<const CodePointRange> BINARY_PROPERTY_RANGES;
/// Simple case folding (CaseFolding.txt status C and S), ascending by source.
extern const std::span<const CodePointPair> SIMPLE_CASE_FOLDING;
/// The same pairs as (target, source), ascending by (target, source).
extern const std::span<const CodePointPair> SIMPLE_CASE_UNFOLDING;
/// Full upper- and lower-case mappings (UnicodeData's simple mappings with SpecialCasing's
/// unconditional rows over them), only where the code point changes; ascending by source.
extern const std::span<const FullCaseMapping> FULL_UPPERCASE;
extern const std::span<const FullCaseMapping> FULL_LOWERCASE;
/// Canonical forms of case-insensitive matching without the u and v flags, only where
/// they differ from the code point: (source, form), ascending by source.
extern const std::span<const CodePointPair> LEGACY_CANONICAL;
/// The same pairs as (form, source), ascending by (form, source).
extern const std::span<const CodePointPair> LEGACY_CANONICAL_INVERSE;
/// The seven properties of strings.
extern const std::span<const StringProperty> STRING_PROPERTIES;

}  // namespace fenk_js_engine::unicode
