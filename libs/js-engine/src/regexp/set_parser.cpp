// Classes of the v grammar: set algebra over code points and strings, evaluated while the
// pattern is parsed.
#include <fmt/format.h>

#include <algorithm>

#include "fenk_js_engine/engine_thread.h"
#include "regexp/casing.h"
#include "regexp/char_property.h"
#include "regexp/parser.h"
#include "regexp/text.h"

namespace fenk_js_engine::regexp {

namespace {

using class_set::CodePointSet;

// Punctuators that may not appear doubled in a v-mode class.
bool is_reserved_double(uint32_t c) {
  // A single one of these is an ordinary member; callers also test that peek(1) is the same
  // character. The hyphen is absent because parse_class_set_element refuses it even when it stands
  // alone.
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '*':
    case '+':
    case ',':
    case '.':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '@':
    case '^':
    case '`':
    case '~':
      return true;
    default:
      return false;
  }
}

// Code points a v-mode class escape may name to stand for themselves.
bool is_set_syntax_or_punctuator(uint32_t c) {
  // Wider than is_reserved_double: it adds the brackets, slash, backslash, bar and hyphen, which
  // stand for themselves only behind a backslash.
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '`':
    case '{':
    case '}':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

// std::unique drops only adjacent duplicates, so the sort must come first. The sorted order is
// also what filter_strings needs for its binary search.
void sort_unique(std::vector<std::u32string>& strings) {
  std::sort(strings.begin(), strings.end());
  strings.erase(std::unique(strings.begin(), strings.end()), strings.end());
}

// Keeps the strings of `a` found (keep_found) or not found in the sorted list `b`.
void filter_strings(std::vector<std::u32string>& a, const std::vector<std::u32string>& b,
                    bool keep_found) {
  // With a = {ab, cd} and b = {cd}, keep_found true leaves cd (intersection) and false leaves ab
  // (difference). Erasing keeps the order of `a`, so a sorted list stays sorted for the next
  // operator.
  std::erase_if(a, [&](const std::u32string& s) {
    return std::binary_search(b.begin(), b.end(), s) != keep_found;
  });
}

ClassSetValue unite(ClassSetValue a, ClassSetValue b) {
  a.set = CodePointSet::union_(a.set, b.set);
  a.strings.insert(a.strings.end(), std::make_move_iterator(b.strings.begin()),
                   std::make_move_iterator(b.strings.end()));
  // The appended strings break the order and may repeat ones already there, so the list is put
  // back in its sorted, duplicate-free form before it is used again.
  sort_unique(a.strings);
  a.has_empty = a.has_empty || b.has_empty;
  a.may_contain_strings = a.may_contain_strings || b.may_contain_strings;
  return a;
}

}  // namespace

// The test is on the flag, not on the strings still present: [^\q{ab}--\q{ab}] is refused although
// the subtraction leaves no string, because the flag of the left operand survives it.
std::expected<ClassSetValue, std::string> ClassSetValue::complement() const {
  if (may_contain_strings)
    return fail("a negated character class cannot contain strings (§22.2.1)");
  ClassSetValue out;
  out.set = CodePointSet::complement(set);
  return out;
}

// Literals are folded before the set algebra, not after it. In [A&&a] with ignore_case both
// operands go through the same folding before they are intersected; unfolded, they would have
// nothing in common.
CodePointSet PatternParser::maybe_fold(CodePointSet set) const {
  if (mode == PatternMode::UnicodeSets && ignore_case) return CodePointSet::case_fold(set);
  return set;
}

// Orders longer strings first, so that an alternative is listed before its own prefixes: a1, abc
// and ab become abc, a1, ab, equal lengths being ordered by code point. This gives up the plain
// sorted order filter_strings relies on, so it is done only once the whole class has been
// evaluated.
ReNode PatternParser::class_set_node(ClassSetValue value) const {
  std::stable_sort(value.strings.begin(), value.strings.end(),
                   [](const std::u32string& a, const std::u32string& b) {
                     if (a.size() != b.size()) return a.size() > b.size();
                     return a < b;
                   });
  ReNode out = node(ReNodeKind::ClassSetStrings);
  ClassSetStrings& s = out.make_class_set();
  s.ranges.assign(value.set.ranges.begin(), value.set.ranges.end());
  for (const std::u32string& str : value.strings) s.strings.emplace_back(str.begin(), str.end());
  s.has_empty = value.has_empty;
  return out;
}

// Expects pos just after the opening '['; parse_class_contents consumes the matching ']'.
ParseResult<ReNode> PatternParser::parse_v_class() {
  bool negated = false;
  // Only a '^' directly after the bracket negates. In [^^a] the second one is read as an ordinary
  // member.
  if (peek() == '^') {
    negated = true;
    ++pos;
  }
  auto value = parse_class_contents();
  if (!value) return fail(std::move(value.error()));
  // The complement is taken of the finished value, so a '^' applies to the result of a whole
  // operator chain and not to its first operand.
  if (negated) {
    auto complemented = value->complement();
    if (!complemented) return fail(std::move(complemented.error()));
    return class_set_node(std::move(*complemented));
  }
  return class_set_node(std::move(*value));
}

// Reads up to and including the closing ']' and gives the value of the union or operator chain
// before it. The depth is lowered on the successful returns only; an error is passed up by the
// callers here and ends the parse, so the count no longer matters then.
ParseResult<ClassSetValue> PatternParser::parse_class_contents() {
  if (++depth >= kMaxPatternDepth + 1)
    return fail("regular expression pattern is too deeply nested");
  // Nested classes recurse through parse_union_element and parse_class_set_element back to here,
  // so the native stack is checked as well as the nesting count.
  if (!native_stack_ok()) return fail("maximum expression nesting depth exceeded");
  // An empty class gives the empty set, whose complement makes [^] match every code point. It must
  // be caught here because parse_class_set_element refuses a bare ']'.
  if (peek() == ']') {
    ++pos;
    --depth;
    return ClassSetValue{};
  }
  if (at_end()) return fail("unterminated character class");
  auto first = parse_union_element();
  if (!first) return fail(std::move(first.error()));
  auto [value, is_range] = std::move(*first);
  const uint32_t c0 = peek();
  // A chain may start only after a first element that is not a range. [a-z&&b] therefore falls
  // through to the loop and is refused there, while [[a-z]&&b] is accepted.
  if (!is_range && (c0 == '&' || c0 == '-') && peek(1) == c0) {
    auto chain = parse_set_chain(std::move(value), c0);
    // parse_set_chain has already consumed the ']', so only the depth is left to restore.
    if (chain) --depth;
    return chain;
  }
  for (;;) {
    if (at_end()) return fail("unterminated character class");
    // Each further element counts as one unit of work, so a very long class can still be
    // cancelled.
    if (cancel != nullptr && cancel->stop()) return fail(std::string(kCompileCancelledText));
    const uint32_t c = peek();
    // An operator seen here follows a range or a second element, as in [ab&&c]. Testing before the
    // next element is read gives this message instead of one about escaping.
    if ((c == '&' || c == '-') && peek(1) == c)
      return fail(
          "class set operators cannot be mixed with other elements — nest the operand in […] "
          "instead");
    if (c == ']') {
      ++pos;
      --depth;
      return value;
    }
    auto next = parse_union_element();
    if (!next) return fail(std::move(next.error()));
    // The range mark of later elements is dropped, since it matters only for deciding whether a
    // chain may start.
    value = unite(std::move(value), std::move(next->first));
  }
}

// Gives one member of a union; the bool is true when it was a range such as a-z.
ParseResult<std::pair<ClassSetValue, bool>> PatternParser::parse_union_element() {
  auto element = parse_class_set_element();
  if (!element) return fail(std::move(element.error()));
  // Nested classes, \d and the like cannot begin a range. In [\d-a] the hyphen is left unread and
  // then refused as a bare one.
  if (!element->is_code_point) return std::pair{std::move(element->value), false};
  const uint32_t low = element->code_point;
  // In a--b the hyphens are left for the caller to read as the subtraction operator. In [a-] the
  // hyphen is left too, and the next element read reports that it must be escaped.
  if (peek() == '-' && pos + 1 < pattern.size() && peek(1) != '-' && peek(1) != ']') {
    ++pos;
    auto second = parse_class_set_element();
    if (!second) return fail(std::move(second.error()));
    if (!second->is_code_point) return fail("invalid character-class range");
    // The order is checked on the code points as written, before folding: Z-a (0x5A to 0x61) is
    // accepted even with ignore_case, c-a is refused and a-a is a range of one.
    if (second->code_point < low) return fail("range out of order in character class");
    ClassSetValue range;
    range.set = maybe_fold(CodePointSet::range(low, second->code_point));
    return std::pair{std::move(range), true};
  }
  ClassSetValue single;
  single.set = maybe_fold(CodePointSet::range(low, low));
  return std::pair{std::move(single), false};
}

// Applies operators from left to right with `a` as the running result, so a--b--c is (a--b)--c.
// One chain uses one operator throughout, and an operand is a single element: [\w--a-z] fails at
// the hyphen after a, and needs [\w--[a-z]].
ParseResult<ClassSetValue> PatternParser::parse_set_chain(ClassSetValue a, uint32_t op) {
  for (;;) {
    if (at_end()) return fail("unterminated character class");
    if (peek() == ']') {
      ++pos;
      return a;
    }
    if (peek() != op || peek(1) != op)
      return fail(fmt::format("expected '{}{}' or ']' in the character-class operator chain",
                              utf8_of(op), utf8_of(op)));
    pos += 2;
    // Without this test [a&&&] would take the third '&' as a literal operand.
    if (op == '&' && peek() == '&')
      return fail("'&&&' is invalid in a character class — escape the '&'");
    auto element = parse_class_set_element();
    if (!element) return fail(std::move(element.error()));
    ClassSetValue b;
    if (element->is_code_point) {
      b.set = maybe_fold(CodePointSet::range(element->code_point, element->code_point));
    } else {
      b = std::move(element->value);
    }
    if (op == '&') {
      a.set = CodePointSet::intersect(a.set, b.set);
      filter_strings(a.strings, b.strings, true);
      a.has_empty = a.has_empty && b.has_empty;
      // The result can hold strings only if both sides can, which is why [^\q{ab}&&\d] may be
      // negated.
      a.may_contain_strings = a.may_contain_strings && b.may_contain_strings;
    } else {
      // Subtraction is intersection with the complement: {a, b, c} less {b} keeps a and c. Only
      // the code points of `b` are complemented; its strings are removed by filter_strings, and
      // may_contain_strings stays that of the left side.
      a.set = CodePointSet::intersect(a.set, CodePointSet::complement(b.set));
      filter_strings(a.strings, b.strings, false);
      a.has_empty = a.has_empty && !b.has_empty;
    }
  }
}

// Gives either a code point, which may become an end of a range, or a finished value, which may
// not. The caller folds the code point, so it is returned as written.
ParseResult<PatternParser::SetElement> PatternParser::parse_class_set_element() {
  SetElement out;
  if (at_end()) return fail("unterminated character class");
  const uint32_t c = peek();
  switch (c) {
    case '(':
    case ')':
    case '-':
    case '/':
    case ']':
    case '{':
    case '|':
    case '}':
      return fail(fmt::format("'{}' must be escaped in a 'v'-mode character class", utf8_of(c)));
    // The same steps as parse_v_class, but the result stays a value rather than a node, so the
    // enclosing class can go on combining it.
    case '[': {
      ++pos;
      bool negated = false;
      if (peek() == '^') {
        negated = true;
        ++pos;
      }
      auto value = parse_class_contents();
      if (!value) return fail(std::move(value.error()));
      if (negated) {
        auto complemented = value->complement();
        if (!complemented) return fail(std::move(complemented.error()));
        out.value = std::move(*complemented);
      } else {
        out.value = std::move(*value);
      }
      return out;
    }
    case '\\': {
      ++pos;
      if (at_end()) return fail("trailing '\\' in character class");
      const uint32_t e = peek();
      switch (e) {
        case 'd':
        case 'D':
        case 'w':
        case 'W':
        case 's':
        case 'S': {
          ++pos;
          const ClassEscape escape = e == 'd'   ? ClassEscape::Digit
                                     : e == 'D' ? ClassEscape::NotDigit
                                     : e == 'w' ? ClassEscape::Word
                                     : e == 'W' ? ClassEscape::NotWord
                                     : e == 's' ? ClassEscape::Space
                                                : ClassEscape::NotSpace;
          auto value = class_escape_value(escape);
          if (!value) return fail(std::move(value.error()));
          out.value = std::move(*value);
          return out;
        }
        case 'p':
        case 'P': {
          ++pos;
          auto value = parse_v_property_operand(e == 'P');
          if (!value) return fail(std::move(value.error()));
          out.value = std::move(*value);
          return out;
        }
        case 'q': {
          ++pos;
          auto value = parse_class_string_disjunction();
          if (!value) return fail(std::move(value.error()));
          out.value = std::move(*value);
          return out;
        }
        default: {
          // pos is still on the character after the backslash. The result counts as a code point,
          // so escapes can be range ends, as in [\x41-\x5A].
          auto cp = class_set_escape_char();
          if (!cp) return fail(std::move(cp.error()));
          out.is_code_point = true;
          out.code_point = *cp;
          return out;
        }
      }
    }
    default:
      break;
  }
  // Catches doubled punctuators where an operand should start, such as [&&a] or [a!!]; a lone '&'
  // or '!' passes.
  if (is_reserved_double(c) && peek(1) == c)
    return fail(fmt::format("'{}{}' must be escaped in a 'v'-mode character class", utf8_of(c),
                            utf8_of(c)));
  ++pos;
  out.is_code_point = true;
  out.code_point = c;
  return out;
}

// Expects pos on the character after the backslash, with the end of the pattern already ruled out,
// and on success leaves it past the whole escape. Classes and \q{…} share it.
ParseResult<uint32_t> PatternParser::class_set_escape_char() {
  const uint32_t e = peek();
  if (is_set_syntax_or_punctuator(e)) {
    ++pos;
    return e;
  }
  switch (e) {
    case '0':
      // \0 is NUL only when no decimal digit follows; \01 falls out of the switch and is refused.
      if (!is_decimal(peek(1))) {
        ++pos;
        return 0u;
      }
      break;
    // Inside a class \b is the backspace character, not a word boundary.
    case 'b':
      ++pos;
      return 0x08u;
    case 'c':
      if (is_ascii_letter(peek(1))) {
        const uint32_t letter = peek(1);
        pos += 2;
        // The remainder makes both letter cases agree: J is 74 and j is 106, and both give 10, the
        // line feed.
        return letter % 32;
      }
      return fail("invalid '\\c' control escape in character class");
    case 'f':
      ++pos;
      return 0x0Cu;
    case 'n':
      ++pos;
      return 0x0Au;
    case 'r':
      ++pos;
      return 0x0Du;
    case 't':
      ++pos;
      return 0x09u;
    case 'v':
      ++pos;
      return 0x0Bu;
    case 'u':
      ++pos;
      return parse_unicode_escape();
    case 'x':
      ++pos;
      return parse_hex_escape();
    default:
      break;
  }
  return fail(
      fmt::format("invalid class escape '\\{}' in a 'v'-mode regular expression", utf8_of(e)));
}

// Expects pos just after the q. \q{a|bc|} gives the code point a, the string bc and, for the empty
// last alternative, has_empty.
ParseResult<ClassSetValue> PatternParser::parse_class_string_disjunction() {
  if (peek() != '{') return fail("expected '{' after '\\q' in a 'v'-mode character class");
  ++pos;
  ClassSetValue out;
  std::pmr::vector<CodePointRange> singles;
  std::u32string current;
  // Files an alternative by its length. One of a single character joins the code point set and
  // does not set may_contain_strings, so [^\q{a}] is allowed while [^\q{ab}] is not.
  auto finish = [&] {
    if (current.empty()) {
      out.has_empty = true;
      out.may_contain_strings = true;
    } else if (current.size() == 1) {
      singles.push_back({current[0], current[0]});
    } else {
      out.strings.push_back(current);
      out.may_contain_strings = true;
    }
    current.clear();
  };
  for (;;) {
    if (at_end()) return fail("unterminated '\\q{…}' string disjunction");
    if (cancel != nullptr && cancel->stop()) return fail(std::string(kCompileCancelledText));
    uint32_t c = peek();
    if (c == '}') {
      ++pos;
      // The last alternative has no '|' after it, so the closing brace has to file it; for \q{}
      // this records the empty string.
      finish();
      break;
    }
    if (c == '|') {
      ++pos;
      finish();
      continue;
    }
    switch (c) {
      case '(':
      case ')':
      case '-':
      case '/':
      case '[':
      case ']':
      case '{':
        return fail(fmt::format("'{}' must be escaped in a 'v'-mode character class", utf8_of(c)));
      default:
        break;
    }
    if (c == '\\') {
      ++pos;
      if (at_end()) return fail("trailing '\\' in character class");
      auto cp = class_set_escape_char();
      if (!cp) return fail(std::move(cp.error()));
      c = *cp;
    } else {
      if (is_reserved_double(c) && peek(1) == c)
        return fail(fmt::format("'{}{}' must be escaped in a 'v'-mode character class", utf8_of(c),
                                utf8_of(c)));
      ++pos;
    }
    // Folding happens before the alternative is stored, so with ignore_case AB and ab become one
    // string that sort_unique merges, and the single code points need no maybe_fold.
    if (ignore_case) c = canonicalize(CaseMode::Fold, c);
    current.push_back(c);
  }
  out.set = CodePointSet::from_unsorted(std::move(singles));
  // The value may become an operand of a chain without passing through unite, so its strings must
  // be sorted here for filter_strings.
  sort_unique(out.strings);
  return out;
}

// ignore_case is handed to class_escape_set, so the result is not passed through maybe_fold as
// literals are.
ParseResult<ClassSetValue> PatternParser::class_escape_value(ClassEscape escape) {
  auto set = class_escape_set(static_cast<uint8_t>(escape), ignore_case);
  if (!set) return fail(std::move(set.error()));
  ClassSetValue out;
  out.set = std::move(*set);
  return out;
}

}  // namespace fenk_js_engine::regexp
