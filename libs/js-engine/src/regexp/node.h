#pragma once
// The pattern tree: what the parser builds from a pattern, what the compiler turns into
// a program, and what the tests' reference matcher walks.

#include <cstdint>
#include <memory_resource>
#include <string>
#include <utility>
#include <vector>

#include "regexp/char_property.h"
#include "unicode/code_point_range.h"

namespace fenk_js_engine::regexp {

/// The class escapes, numbered as the pattern tree stores them.
enum class ClassEscape : uint8_t {
  Digit = 0,     // \d
  NotDigit = 1,  // \D
  Word = 2,      // \w
  NotWord = 3,   // \W
  Space = 4,     // \s
  NotSpace = 5,  // \S
};

/// A property escape of a legacy or u-mode pattern: the resolved property and whether it
/// was written \P.
struct PropertyTest {
  CharProperty property;
  bool negated = false;
};

/// A class of the legacy and u grammars as written: the matcher tests a code point
/// against its members, inverted when the class began with [^. Case folding is applied
/// when the class is compiled, never here.
struct ReCharClass {
  explicit ReCharClass(std::pmr::memory_resource* mr)
      : singles(mr), ranges(mr), escapes(mr), properties(mr) {}
  std::pmr::vector<char32_t> singles;
  std::pmr::vector<CodePointRange> ranges;  // in pattern order, not merged
  std::pmr::vector<ClassEscape> escapes;
  std::pmr::vector<PropertyTest> properties;
  bool negated = false;
};

/// A finished v-mode class: sorted disjoint ranges, the strings of two or more code
/// points (longer strings first, equal lengths in code-point order) and whether the empty
/// string is a member. Under ignoreCase everything is already case-folded.
struct ClassSetStrings {
  explicit ClassSetStrings(std::pmr::memory_resource* mr) : ranges(mr), strings(mr) {}
  std::pmr::vector<CodePointRange> ranges;
  std::pmr::vector<std::pmr::u32string> strings;
  bool has_empty = false;
};

/// A named capturing group: its name (UTF-8) and capture index.
struct GroupName {
  std::pmr::string name;
  uint32_t index = 0;
};

/// The node variants, in the order the tree defines them.
enum class ReNodeKind : uint8_t {
  Sequence = 0,
  Alternation = 1,
  Char = 2,
  Dot = 3,
  Class = 4,
  ClassSetStrings = 5,
  Quantifier = 6,
  Capture = 7,
  Group = 8,
  ModifierGroup = 9,
  Start = 10,
  End = 11,
  WordBoundary = 12,
  NotWordBoundary = 13,
  Lookahead = 14,
  Lookbehind = 15,
  Backref = 16,
  NamedBackref = 17,
  Empty = 18,
};

/// Modifier bits of a modifier group.
inline constexpr uint8_t kModifierIgnoreCase = 1;
inline constexpr uint8_t kModifierMultiline = 2;
inline constexpr uint8_t kModifierDotAll = 4;

/// One node of the pattern tree. A node owns its children and payloads, all allocated
/// from the memory resource it was made with; it can be moved, not copied.
class ReNode {
 public:
  explicit ReNode(ReNodeKind kind, std::pmr::memory_resource* mr)
      : kind_(kind), mr_(mr), children_(mr) {}
  ReNode(ReNode&& other) noexcept;
  ReNode& operator=(ReNode&& other) noexcept;
  ReNode(const ReNode&) = delete;
  ReNode& operator=(const ReNode&) = delete;
  ~ReNode();

  ReNodeKind kind() const { return kind_; }
  std::pmr::memory_resource* resource() const { return mr_; }

  /// Char: the code point. Quantifier: the minimum. Capture: the capture index (from 1).
  /// Backref: the group number.
  uint32_t value = 0;
  /// Quantifier: the maximum; absent means unbounded.
  uint32_t max = 0;
  bool has_max = false;
  /// Quantifier: greedy. Lookahead and Lookbehind: positive.
  bool flag = false;
  /// ModifierGroup: the modifiers added and removed (kModifier* bits).
  uint8_t added = 0;
  uint8_t removed = 0;

  /// Sequence and Alternation: their terms. Quantifier, Capture, Group, ModifierGroup,
  /// Lookahead and Lookbehind: exactly one child, the body.
  std::pmr::vector<ReNode>& children() { return children_; }
  const std::pmr::vector<ReNode>& children() const { return children_; }
  ReNode& body() { return children_.front(); }
  const ReNode& body() const { return children_.front(); }

  /// Capture (when named) and NamedBackref: the name's code points.
  bool has_name() const { return name_ != nullptr; }
  const std::pmr::u32string& name() const;
  void set_name(std::u32string_view name);

  /// Class: the class as written.
  const ReCharClass& char_class() const { return *class_; }
  ReCharClass& make_char_class();
  /// ClassSetStrings: the finished set.
  const ClassSetStrings& class_set() const { return *set_; }
  ClassSetStrings& make_class_set();

 private:
  void release();

  ReNodeKind kind_;
  std::pmr::memory_resource* mr_;
  std::pmr::vector<ReNode> children_;
  std::pmr::u32string* name_ = nullptr;
  ReCharClass* class_ = nullptr;
  ClassSetStrings* set_ = nullptr;
};

}  // namespace fenk_js_engine::regexp
