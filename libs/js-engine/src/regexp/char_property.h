#pragma once
// The regular-expression side of the Unicode data: \p{...} names resolved into a
// CharProperty, the code-point sets of the class escapes, of a Script value and of the
// other properties, and the Script_Extensions collection.

#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "unicode/class_set.h"
#include "unicode/code_point_range.h"

namespace fenk_js_engine::regexp {

/// A resolved property escape: kind 0 General_Category (a mask of category bits), 1
/// Script, 2 Script_Extensions (a script id each), 3 a binary property (id 0 to 52).
/// `value.index()` is the kind.
struct CharProperty {
  struct GeneralCategory {
    std::uint32_t mask;
    friend bool operator==(const GeneralCategory&, const GeneralCategory&) = default;
  };
  struct Script {
    std::uint8_t id;
    friend bool operator==(const Script&, const Script&) = default;
  };
  struct ScriptExtensions {
    std::uint8_t id;
    friend bool operator==(const ScriptExtensions&, const ScriptExtensions&) = default;
  };
  struct Binary {
    std::uint8_t id;
    friend bool operator==(const Binary&, const Binary&) = default;
  };
  std::variant<GeneralCategory, Script, ScriptExtensions, Binary> value;
  friend bool operator==(const CharProperty&, const CharProperty&) = default;
};

/// Resolves \p{name} (no value) or \p{name=value}, matching names exactly. With a value,
/// the name must be General_Category/gc, Script/sc or Script_Extensions/scx; without
/// one, a General_Category value comes before a binary property. An unknown name or
/// value gives the message the pattern parser reports as it is: "unknown Unicode
/// property name '…'", "unknown General_Category value '…'" or "unknown Script value '…'".
std::expected<CharProperty, std::string> resolve_char_property(
    std::string_view name, std::optional<std::string_view> value);

/// Whether a code point has the property (the matcher's property test, before negation).
bool char_property_matches(const CharProperty& property, std::uint32_t cp);

/// The class escapes by kind, the numbering `class_escape_set` takes.
inline constexpr std::uint8_t ESCAPE_DIGIT = 0;      ///< \d
inline constexpr std::uint8_t ESCAPE_NOT_DIGIT = 1;  ///< \D
inline constexpr std::uint8_t ESCAPE_WORD = 2;       ///< \w
inline constexpr std::uint8_t ESCAPE_NOT_WORD = 3;   ///< \W
inline constexpr std::uint8_t ESCAPE_SPACE = 4;      ///< \s
inline constexpr std::uint8_t ESCAPE_NOT_SPACE = 5;  ///< \S

/// The set of a class escape (kind 0 to 5 as above). \s is ECMAScript's white space and
/// line terminators (unicode::JS_WHITE_SPACE, without U+0085). With `fold` (v mode under
/// ignoreCase) the base set is case-folded before \D, \W and \S complement it, so the
/// result is meant for folded subject code points. A kind above 5 is an error message.
std::expected<class_set::CodePointSet, std::string> class_escape_set(
    std::uint8_t kind, bool fold,
    std::pmr::memory_resource* resource = std::pmr::get_default_resource());

/// The code points whose Script is `id`; for Unknown also every code point no Script row
/// covers.
class_set::CodePointSet script_set(
    std::uint8_t id, std::pmr::memory_resource* resource = std::pmr::get_default_resource());

/// The Script_Extensions collection: the ranges of SCRIPT_EXTENSIONS whose value holds
/// script `id`, in table order (only the code points with an explicit Script_Extensions).
std::pmr::vector<CodePointRange> script_extension_ranges(
    std::uint8_t id, std::pmr::memory_resource* resource = std::pmr::get_default_resource());

/// The code points that have the property (before folding or negation): the categories a
/// mask names, `script_set`, a binary property's ranges, or for Script_Extensions the
/// collection united with the script's own code points outside SCRIPT_EXTENSIONS.
class_set::CodePointSet char_property_set(
    const CharProperty& property,
    std::pmr::memory_resource* resource = std::pmr::get_default_resource());

}  // namespace fenk_js_engine::regexp
