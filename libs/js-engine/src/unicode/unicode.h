#pragma once
// Lookups over the engine's Unicode 17.0 tables (unicode_tables.h). Every lookup is an
// allocation-free binary search; name lookups compare bytes exactly (case-sensitive, no
// loose matching). Code points above 0x10FFFF are accepted and have no property.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "unicode/code_point_range.h"
#include "unicode/unicode_tables.h"

namespace fenk_js_engine::unicode {

// ---- General_Category ----

/// Whether the code point's General_Category bit (0 Lu … 29 Cn) is set in `mask`.
bool gc_matches(std::uint32_t cp, std::uint32_t mask);

/// The mask of a General_Category value or group name ("Lu", "Letter", "LC", "punct"…).
std::optional<std::uint32_t> gc_mask(std::string_view name);

// ---- Script and Script_Extensions ----

/// The code point's Script id; SCRIPT_UNKNOWN for code points no row covers.
std::uint8_t script_of(std::uint32_t cp);

/// The script id of a Script long name or four-letter code (also "Qaac", "Qaai").
std::optional<std::uint8_t> script_id(std::string_view name);

/// Whether `script` is in the code point's Script_Extensions (which defaults to its Script).
bool scx_contains(std::uint32_t cp, std::uint8_t script);

/// The script ids of a Script_Extensions value, ascending.
std::span<const std::uint8_t> script_extension_set(std::uint16_t set);

// ---- Binary properties ----

/// The id (0 to 52) of a binary property name or alias: "ID_Start" is 32, "ID_Continue" 31.
std::optional<std::uint8_t> binary_prop_id(std::string_view name);

/// Whether the code point has binary property `id`; false for every id above 52. The
/// lexer asks this for ID_Start and ID_Continue beyond ASCII.
bool binary_contains(std::uint32_t id, std::uint32_t cp);

/// The ranges of binary property `id`, ascending and merged; empty for an id above 52.
std::span<const CodePointRange> binary_ranges(std::uint32_t id);

// ---- Simple case folding ----

/// The simple case folding of the code point, or the code point itself when it has none.
std::uint32_t simple_fold(std::uint32_t cp);

/// The (target, source) pairs of SIMPLE_CASE_UNFOLDING whose target is `cp`: the other
/// code points that fold to it (`cp` itself is not among them).
std::span<const CodePointPair> unfold(std::uint32_t cp);

/// The (source, target) pairs of SIMPLE_CASE_FOLDING whose source lies in lo..=hi,
/// ascending by source.
std::span<const CodePointPair> fold_entries_in(std::uint32_t lo, std::uint32_t hi);

// ---- Full case mappings (String.prototype.toUpperCase and toLowerCase) ----

/// What one code point becomes: `size` (1 to 3) code points of `code_points`.
struct CaseMapping {
  std::array<std::uint32_t, 3> code_points{};
  std::uint8_t size = 0;
  std::span<const std::uint32_t> view() const& { return {code_points.data(), size}; }
  /// A view of a temporary mapping would dangle.
  std::span<const std::uint32_t> view() const&& = delete;
};

/// The language-independent full upper-case mapping ("ß" gives "SS"); a code point
/// without one maps to itself.
CaseMapping to_upper_full(std::uint32_t cp);

/// The language-independent full lower-case mapping without the Final_Sigma condition
/// (U+03A3 gives U+03C3; the caller applies Final_Sigma with the Cased and
/// Case_Ignorable properties); a code point without one maps to itself.
CaseMapping to_lower_full(std::uint32_t cp);

// ---- Canonical forms of case-insensitive matching without the u and v flags ----

/// ECMAScript's non-unicode Canonicalize over code points: the full upper-case mapping
/// when it is a single code unit and does not take a non-ASCII code point into ASCII;
/// otherwise, and for every code point above U+FFFF, the code point itself. Canonical
/// forms are their own canonical forms.
std::uint32_t legacy_canonical(std::uint32_t cp);

/// The (form, source) pairs of LEGACY_CANONICAL_INVERSE whose form is `form`: the other
/// code points whose canonical form it is. With `form` itself (when it is canonical)
/// they are every code point that matches `form` case-insensitively.
std::span<const CodePointPair> legacy_canonical_inverse(std::uint32_t form);

// ---- Properties of strings ----

/// The strings (UTF-8, in code-point order) of one of the seven properties of strings
/// ("RGI_Emoji" and the six it unites), by exact name.
std::optional<std::span<const std::string_view>> string_property(std::string_view name);

// ---- ECMAScript white space ----

/// ECMAScript's WhiteSpace and LineTerminator code points, the one white-space set of
/// the engine (regular-expression \s, BigInt and Number parsing, parseInt): U+0009 to
/// U+000D, U+0020, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F,
/// U+3000 and U+FEFF. U+0085 is not in it (the White_Space property has it).
inline constexpr CodePointRange JS_WHITE_SPACE[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200A},
    {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF},
};

/// Whether the code point is in JS_WHITE_SPACE.
bool is_js_white_space(std::uint32_t cp);

}  // namespace fenk_js_engine::unicode
