#pragma once
// PatternParser: recursive descent over a pattern's code points, in the legacy, u or v
// grammar, giving the pattern tree or one message.

#include <cstdint>
#include <expected>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "regexp/flags.h"
#include "regexp/node.h"
#include "regexp/regexp.h"
#include "unicode/class_set.h"

namespace fenk_js_engine::regexp {

/// A v-mode class operand or result: single code points, strings of two or more code
/// points (sorted, without duplicates), whether the empty string is a member, and the
/// static MayContainStrings property that decides whether it may be complemented.
struct ClassSetValue {
  class_set::CodePointSet set;
  std::vector<std::u32string> strings;
  bool has_empty = false;
  bool may_contain_strings = false;

  /// The complement within 0..0x10FFFF, refused for a value that may contain strings.
  std::expected<ClassSetValue, std::string> complement() const;
};

template <typename T>
using ParseResult = std::expected<T, std::string>;

/// The readers of patterns, classes and class sets answer a refusal with its message.
inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

inline bool is_decimal(uint32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter(uint32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

/// The deepest nesting of disjunctions and v-mode classes a pattern may have.
inline constexpr uint32_t kMaxPatternDepth = 300;

/// One parse of one pattern. The parser keeps what compile_pattern checks afterwards:
/// group names, references in pattern order and the legacy malformed-\k flag.
class PatternParser {
 public:
  PatternParser(std::u32string_view pattern, PatternMode mode, bool ignore_case,
                std::pmr::memory_resource* mr);

  /// A disjunction from pos: stops at the end or before a ')' that closes nothing.
  ParseResult<ReNode> parse_disjunction();

  /// A reference the pattern makes, in pattern order: a named one (\k<name>) or a decimal
  /// escape (number).
  struct Reference {
    std::u32string name;
    uint32_t number = 0;
    bool named = false;
  };

  std::u32string_view pattern;
  size_t pos = 0;
  uint32_t depth = 0;
  uint32_t capture_count = 0;
  uint32_t next_disjunction = 0;
  bool ignore_case = false;
  bool malformed_named_ref = false;
  PatternMode mode;
  std::vector<std::pair<std::u32string, uint32_t>> group_names;
  std::vector<Reference> references;
  /// Read as the parse goes, when set: a cancelled parse fails with kCompileCancelledText.
  CompileCancel* cancel = nullptr;

 private:
  friend class ClassParser;

  // One entry of the path of alternatives around the current point: the disjunction's
  // serial and alternative index, and how many groups had been opened when the
  // disjunction and when this alternative began (see check_duplicate_name).
  struct PathEntry {
    uint32_t serial;
    uint32_t alternative;
    uint32_t groups_at_disjunction;
    uint32_t groups_at_alternative;
  };

  ParseResult<ReNode> parse_alternative();
  ParseResult<ReNode> parse_atom();
  ParseResult<ReNode> parse_group();
  ParseResult<ReNode> parse_atom_escape();
  ParseResult<ReNode> parse_class();
  ParseResult<ReNode> class_escape_node(uint32_t letter);
  ParseResult<ReNode> property_escape_node(bool negated);

  // Legacy and u-mode classes.
  struct ClassAtom {
    enum class Kind : uint8_t { CodePoint, Escape, Property } kind = Kind::CodePoint;
    uint32_t code_point = 0;
    ClassEscape escape = ClassEscape::Digit;
    PropertyTest property;
  };
  ParseResult<ReNode> parse_legacy_class();
  ParseResult<ClassAtom> parse_class_atom();
  ParseResult<PropertyTest> parse_property_escape(bool negated);
  struct PropertyBraces {
    std::string name;
    std::string value;
    bool has_value = false;
  };
  ParseResult<PropertyBraces> parse_property_braces();

  // v-mode classes.
  struct SetElement {
    bool is_code_point = false;
    uint32_t code_point = 0;
    ClassSetValue value;
  };
  ParseResult<ReNode> parse_v_class();
  ParseResult<ClassSetValue> parse_class_contents();
  ParseResult<std::pair<ClassSetValue, bool>> parse_union_element();
  ParseResult<ClassSetValue> parse_set_chain(ClassSetValue first, uint32_t op);
  ParseResult<SetElement> parse_class_set_element();
  ParseResult<uint32_t> class_set_escape_char();
  ParseResult<ClassSetValue> parse_class_string_disjunction();
  ParseResult<ClassSetValue> parse_v_property_operand(bool negated);
  ParseResult<ClassSetValue> class_escape_value(ClassEscape escape);
  class_set::CodePointSet maybe_fold(class_set::CodePointSet set) const;
  ReNode class_set_node(ClassSetValue value) const;
  ParseResult<ReNode> maybe_quantify(ReNode atom);
  ParseResult<void> expect_close_paren();
  ParseResult<std::u32string> parse_group_name();
  ParseResult<std::pair<uint8_t, uint8_t>> parse_modifiers();
  ParseResult<uint32_t> parse_unicode_escape();
  ParseResult<uint32_t> parse_unicode_escape_value();
  ParseResult<uint32_t> parse_hex_escape();
  uint32_t legacy_octal(uint32_t first_digit);
  ParseResult<void> check_duplicate_name(const std::u32string& name);
  bool read_decimal(uint32_t& value);

  bool at_end() const { return pos >= pattern.size(); }
  uint32_t peek(size_t ahead = 0) const {
    return pos + ahead < pattern.size() ? pattern[pos + ahead] : 0xFFFFFFFF;
  }
  bool unicode_mode() const { return mode != PatternMode::Legacy; }
  ReNode node(ReNodeKind kind) const { return ReNode(kind, mr_); }

  std::pmr::memory_resource* mr_;
  std::vector<PathEntry> alternative_path_;
  // Opening indices of the named groups, per name, ascending.
  std::unordered_map<std::u32string, std::vector<uint32_t>> named_group_indices_;
};

/// Hexadecimal digit value, or -1.
int hex_value(uint32_t c);

/// True for the code points the identifier rules admit in a group name.
bool is_group_name_start(uint32_t c);
bool is_group_name_part(uint32_t c);

}  // namespace fenk_js_engine::regexp
