/*
 * Turns the name and value of a Unicode property escape into a variant, then answers for it in two
 * ways: a test of one code point, or a full set built from the range tables. resolve_char_property
 * settles name errors first, so the later calls only dispatch on the alternative held. Both
 * visitors need an overload for each alternative and must agree on its meaning. class_escape_set
 * builds sets in the same way for digit, word and space escapes and their negations.
 */
#include "regexp/char_property.h"

#include "unicode/unicode.h"

namespace fenk_js_engine::regexp {
namespace {

using class_set::CodePointSet;

std::string quoted(std::string_view what, std::string_view text) {
  std::string out(what);
  out += " '";
  out += text;
  out += '\'';
  return out;
}

CodePointSet set_of(std::span<const CodePointRange> ranges, std::pmr::memory_resource* resource) {
  return CodePointSet::from_unsorted(
      std::pmr::vector<CodePointRange>(ranges.begin(), ranges.end(), resource));
}

CodePointSet general_category_set(std::uint32_t mask, std::pmr::memory_resource* resource) {
  std::pmr::vector<CodePointRange> ranges(resource);
  for (const unicode::CategoryRange& row : unicode::GENERAL_CATEGORY_RANGES) {
    // The mask has one bit per category, so a mask with several bits gathers several categories in
    // one pass: a row of category 5 is kept when bit 5 is set. The 0x1F keeps the shift below 32,
    // where it is defined.
    if ((mask >> (row.category & 0x1F)) & 1) ranges.push_back({row.start, row.end});
  }
  return CodePointSet::from_unsorted(std::move(ranges));
}

CodePointSet script_extensions_set(std::uint8_t id, std::pmr::memory_resource* resource) {
  std::pmr::vector<CodePointRange> listed(resource);
  for (const unicode::ScriptExtensionRange& row : unicode::SCRIPT_EXTENSIONS)
    listed.push_back({row.start, row.end});
  // A code point listed in SCRIPT_EXTENSIONS takes its scripts from that table alone, and the
  // others fall back to their Script value. The script's own set is therefore cut down to unlisted
  // code points before the union. U+30FC, for example, has Script Common but is listed for
  // Hiragana and Katakana, so it must not appear under Common.
  const CodePointSet outside =
      CodePointSet::complement(CodePointSet::from_unsorted(std::move(listed)));
  const CodePointSet own = CodePointSet::intersect(script_set(id, resource), outside);
  return CodePointSet::union_(set_of(script_extension_ranges(id, resource), resource), own);
}

}  // namespace

std::expected<CharProperty, std::string> resolve_char_property(
    std::string_view name, std::optional<std::string_view> value) {
  if (value) {
    // Names are compared exactly, including case. Only these properties accept a value; a binary
    // property given one ends in the unknown name error.
    if (name == "General_Category" || name == "gc") {
      if (auto mask = unicode::gc_mask(*value))
        return CharProperty{CharProperty::GeneralCategory{*mask}};
      return std::unexpected(quoted("unknown General_Category value", *value));
    }
    // Both properties draw on the same script ids and share the lookup and its error; only the
    // alternative returned differs.
    const bool script = name == "Script" || name == "sc";
    if (script || name == "Script_Extensions" || name == "scx") {
      auto id = unicode::script_id(*value);
      if (!id) return std::unexpected(quoted("unknown Script value", *value));
      if (script) return CharProperty{CharProperty::Script{*id}};
      return CharProperty{CharProperty::ScriptExtensions{*id}};
    }
    return std::unexpected(quoted("unknown Unicode property name", name));
  }
  // A lone name is tried as a General_Category value first, so "Lu" means the same as "gc=Lu", and
  // as a binary property after that.
  if (auto mask = unicode::gc_mask(name)) return CharProperty{CharProperty::GeneralCategory{*mask}};
  if (auto id = unicode::binary_prop_id(name)) return CharProperty{CharProperty::Binary{*id}};
  return std::unexpected(quoted("unknown Unicode property name", name));
}

bool char_property_matches(const CharProperty& property, std::uint32_t cp) {
  struct Test {
    std::uint32_t cp;
    bool operator()(const CharProperty::GeneralCategory& p) const {
      return unicode::gc_matches(cp, p.mask);
    }
    bool operator()(const CharProperty::Script& p) const { return unicode::script_of(cp) == p.id; }
    bool operator()(const CharProperty::ScriptExtensions& p) const {
      return unicode::scx_contains(cp, p.id);
    }
    bool operator()(const CharProperty::Binary& p) const {
      return unicode::binary_contains(p.id, cp);
    }
  };
  return std::visit(Test{cp}, property.value);
}

std::expected<CodePointSet, std::string> class_escape_set(std::uint8_t kind, bool fold,
                                                          std::pmr::memory_resource* resource) {
  CodePointSet base(resource);
  switch (kind) {
    case ESCAPE_DIGIT:
    case ESCAPE_NOT_DIGIT:
      base = CodePointSet::range('0', '9', resource);
      break;
    case ESCAPE_WORD:
    case ESCAPE_NOT_WORD: {
      static constexpr CodePointRange kWord[] = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
      base = set_of(kWord, resource);
      break;
    }
    case ESCAPE_SPACE:
    case ESCAPE_NOT_SPACE:
      base = set_of(unicode::JS_WHITE_SPACE, resource);
      break;
    default:
      // An unknown kind is reported as an error, so it cannot pass for an empty set.
      return std::unexpected("internal error: unknown class escape kind " + std::to_string(kind));
  }
  // Folding must come before the complement. The complement of the word characters holds U+212A,
  // which folds to k, so folding afterwards would put k among the non-word characters.
  if (fold) base = CodePointSet::case_fold(base);
  // The negated kinds must have odd numbers and the plain ones even numbers, since this parity
  // alone decides the complement.
  if (kind % 2 == 1) return CodePointSet::complement(base);
  return base;
}

CodePointSet script_set(std::uint8_t id, std::pmr::memory_resource* resource) {
  std::pmr::vector<CodePointRange> ranges(resource);
  for (const unicode::ScriptRange& row : unicode::SCRIPT_RANGES) {
    if (row.script == id) ranges.push_back({row.start, row.end});
  }
  CodePointSet set = CodePointSet::from_unsorted(std::move(ranges));
  if (id != unicode::SCRIPT_UNKNOWN) return set;
  // Code points that no row covers have Script Unknown too.
  std::pmr::vector<CodePointRange> all(resource);
  all.reserve(unicode::SCRIPT_RANGES.size());
  for (const unicode::ScriptRange& row : unicode::SCRIPT_RANGES)
    all.push_back({row.start, row.end});
  // The union keeps rows that name SCRIPT_UNKNOWN themselves, and the complement adds the gaps:
  // with rows 0 to 9 and 20 to 29, it would add 10 to 19 and everything from 30 up.
  return CodePointSet::union_(
      set, CodePointSet::complement(CodePointSet::from_unsorted(std::move(all))));
}

// The ranges come back in table order and leave out code points that have the script only through
// their Script value; script_extensions_set adds those and normalises the result.
std::pmr::vector<CodePointRange> script_extension_ranges(std::uint8_t id,
                                                         std::pmr::memory_resource* resource) {
  std::pmr::vector<CodePointRange> out(resource);
  for (const unicode::ScriptExtensionRange& row : unicode::SCRIPT_EXTENSIONS) {
    // The binary search relies on each row's list of script ids being in ascending order.
    if (std::ranges::binary_search(unicode::script_extension_set(row.set), id))
      out.push_back({row.start, row.end});
  }
  return out;
}

CodePointSet char_property_set(const CharProperty& property, std::pmr::memory_resource* resource) {
  struct Build {
    // std::visit passes only the alternative held, so the visitor carries the memory resource to
    // the builders itself.
    std::pmr::memory_resource* resource;
    CodePointSet operator()(const CharProperty::GeneralCategory& p) const {
      return general_category_set(p.mask, resource);
    }
    CodePointSet operator()(const CharProperty::Script& p) const {
      return script_set(p.id, resource);
    }
    CodePointSet operator()(const CharProperty::ScriptExtensions& p) const {
      return script_extensions_set(p.id, resource);
    }
    CodePointSet operator()(const CharProperty::Binary& p) const {
      return set_of(unicode::binary_ranges(p.id), resource);
    }
  };
  return std::visit(Build{resource}, property.value);
}

}  // namespace fenk_js_engine::regexp
