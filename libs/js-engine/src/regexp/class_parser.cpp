// Classes of the legacy and u grammars, and the property and class escapes of all modes.
#include <fmt/format.h>

#include "regexp/parser.h"
#include "regexp/text.h"

namespace fenk_js_engine::regexp {

namespace {

// Code points a u-mode class may escape to stand for themselves.
bool is_class_syntax_character(uint32_t c) {
  switch (c) {
    case '$':
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '.':
    case '/':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '{':
    case '}':
    case '|':
      return true;
    default:
      return false;
  }
}

ClassEscape escape_of(uint32_t letter) {
  switch (letter) {
    case 'd':
      return ClassEscape::Digit;
    case 'D':
      return ClassEscape::NotDigit;
    case 'w':
      return ClassEscape::Word;
    case 'W':
      return ClassEscape::NotWord;
    case 's':
      return ClassEscape::Space;
    default:
      return ClassEscape::NotSpace;
  }
}

}  // namespace

// Only v mode has its own class grammar, with nested classes and set operations; the legacy and u
// grammars share one parser that differs in what it rejects.
ParseResult<ReNode> PatternParser::parse_class() {
  if (mode == PatternMode::UnicodeSets) return parse_v_class();
  return parse_legacy_class();
}

// Called with `pos` just after the '['. The loop ends only at an unescaped ']' or an error, so
// "[]" returns an empty class that nothing matches and "[^]" its negation, which matches one code
// point of any value.
ParseResult<ReNode> PatternParser::parse_legacy_class() {
  ReNode out = node(ReNodeKind::Class);
  ReCharClass& cls = out.make_char_class();
  if (peek() == '^') {
    cls.negated = true;
    ++pos;
  }
  for (;;) {
    // This test must come before parse_class_atom, which takes a code point without checking for
    // the end itself.
    if (at_end()) return fail("unterminated character class");
    if (cancel != nullptr && cancel->stop()) return fail(std::string(kCompileCancelledText));
    if (peek() == ']') {
      ++pos;
      return out;
    }
    auto atom = parse_class_atom();
    if (!atom) return fail(std::move(atom.error()));
    if (atom->kind == ClassAtom::Kind::Property) {
      cls.properties.push_back(atom->property);
      continue;
    }
    if (atom->kind == ClassAtom::Kind::Escape) {
      cls.escapes.push_back(atom->escape);
      continue;
    }
    const uint32_t low = atom->code_point;
    // A '-' makes a range only when something other than ']' follows it. In "[a-]" the test fails,
    // 'a' is stored as a single, and the next turn reads '-' as an ordinary atom.
    if (peek() == '-' && pos + 1 < pattern.size() && peek(1) != ']') {
      ++pos;
      auto second = parse_class_atom();
      if (!second) return fail(std::move(second.error()));
      if (second->kind == ClassAtom::Kind::CodePoint) {
        // Equal ends are allowed: "[a-a]" is a range of one, while "[z-a]" fails because 0x61 is
        // less than 0x7A.
        if (second->code_point < low) return fail("range out of order in character class");
        cls.ranges.push_back({low, second->code_point});
      } else if (second->kind == ClassAtom::Kind::Escape && !unicode_mode()) {
        cls.singles.push_back(low);
        cls.singles.push_back('-');
        cls.escapes.push_back(second->escape);
      } else {
        return fail("invalid character-class range");
      }
      continue;
    }
    cls.singles.push_back(low);
  }
}

// Takes one atom and leaves `pos` after it. The caller makes sure that the input is not at its
// end. `kind` is set only for class escapes and properties; the other paths fill in just
// `code_point`.
ParseResult<PatternParser::ClassAtom> PatternParser::parse_class_atom() {
  ClassAtom atom;
  const uint32_t c = peek();
  ++pos;
  if (c != '\\') {
    atom.code_point = c;
    return atom;
  }
  if (at_end()) return fail("trailing '\\' in character class");
  // The letter is only peeked at here, so each branch below has to advance `pos` itself before it
  // returns or calls a parser for the rest of the escape.
  const uint32_t e = peek();
  auto code_point = [&](uint32_t cp) {
    atom.code_point = cp;
    return atom;
  };
  // \0 is U+0000 only when no digit comes after it; "\01" goes on to the octal branch below.
  if (e == '0' && !is_decimal(peek(1))) {
    ++pos;
    return code_point(0);
  }
  if ((e == '0' && is_decimal(peek(1))) || (e >= '1' && e <= '7')) {
    if (unicode_mode()) return fail("octal escapes are invalid in a unicode character class");
    ++pos;
    return code_point(legacy_octal(e));
  }
  switch (e) {
    case 'd':
    case 'D':
    case 'w':
    case 'W':
    case 's':
    case 'S':
      ++pos;
      atom.kind = ClassAtom::Kind::Escape;
      atom.escape = escape_of(e);
      return atom;
    case 'p':
    case 'P': {
      ++pos;
      // Without u or v, \p is just the letter: "[\p{L}]" then holds 'p', '{', 'L' and '}'.
      if (!unicode_mode()) return code_point(e);
      auto property = parse_property_escape(e == 'P');
      if (!property) return fail(std::move(property.error()));
      atom.kind = ClassAtom::Kind::Property;
      atom.property = *property;
      return atom;
    }
    // Inside a class \b is the backspace character, not a word boundary.
    case 'b':
      ++pos;
      return code_point(0x08);
    case 'c':
      if (is_ascii_letter(peek(1))) {
        const uint32_t letter = peek(1);
        pos += 2;
        // The remainder drops the letter's case: 'J' is 74 and 'j' is 106, and both leave 10, the
        // line feed.
        return code_point(letter % 32);
      }
      return fail("invalid '\\c' control escape in character class");
    case 'f':
      ++pos;
      return code_point(0x0C);
    case 'n':
      ++pos;
      return code_point(0x0A);
    case 'r':
      ++pos;
      return code_point(0x0D);
    case 't':
      ++pos;
      return code_point(0x09);
    case 'v':
      ++pos;
      return code_point(0x0B);
    case 'u': {
      ++pos;
      auto value = parse_unicode_escape();
      if (!value) return fail(std::move(value.error()));
      return code_point(*value);
    }
    case 'x': {
      ++pos;
      auto value = parse_hex_escape();
      if (!value) return fail(std::move(value.error()));
      return code_point(*value);
    }
    default:
      break;
  }
  // Legacy mode lets any remaining code point stand for itself, so "\q" is 'q'. The unicode modes
  // accept only the syntax characters, which keeps a mistyped escape from passing unnoticed.
  if (unicode_mode() && !is_class_syntax_character(e))
    return fail(
        fmt::format("invalid class escape '\\{}' in a unicode regular expression", utf8_of(e)));
  ++pos;
  return code_point(e);
}

// Splits the braces into name and value without looking either up; "{Script=Greek}" gives "Script"
// and "Greek". `has_value` is kept apart from `value` so that "{gc=}", with an empty value,
// differs from "{gc}". Digits are accepted only in the value. The casts to char lose nothing, as
// the accepted characters are all ASCII.
ParseResult<PatternParser::PropertyBraces> PatternParser::parse_property_braces() {
  if (peek() != '{') return fail("expected '{' after '\\p' in a unicode regular expression");
  ++pos;
  PropertyBraces out;
  auto name_char = [](uint32_t c) { return is_ascii_letter(c) || c == '_'; };
  while (!at_end() && name_char(peek())) out.name.push_back(static_cast<char>(pattern[pos++]));
  if (out.name.empty() || at_end()) return fail("invalid '\\p{…}' property escape");
  if (peek() == '}') {
    ++pos;
    return out;
  }
  if (peek() != '=') return fail("invalid '\\p{…}' property escape");
  ++pos;
  out.has_value = true;
  while (!at_end() && (name_char(peek()) || is_decimal(peek())))
    out.value.push_back(static_cast<char>(pattern[pos++]));
  if (peek() != '}') return fail("invalid '\\p{…}' property escape");
  ++pos;
  return out;
}

// Used for \d and the like outside a class. In v mode the members are computed now; in the other
// modes the escape is wrapped in a class of its own, so the compiler treats "\d" just as it treats
// "[\d]".
ParseResult<ReNode> PatternParser::class_escape_node(uint32_t letter) {
  if (mode == PatternMode::UnicodeSets) {
    auto value = class_escape_value(escape_of(letter));
    if (!value) return fail(std::move(value.error()));
    return class_set_node(std::move(*value));
  }
  ReNode out = node(ReNodeKind::Class);
  out.make_char_class().escapes.push_back(escape_of(letter));
  return out;
}

// In v mode the negation is handed to the operand parser, which builds the set at once. Otherwise
// it stays with the property test and is applied when the compiler asks for the members of the
// class.
ParseResult<ReNode> PatternParser::property_escape_node(bool negated) {
  if (mode == PatternMode::UnicodeSets) {
    auto value = parse_v_property_operand(negated);
    if (!value) return fail(std::move(value.error()));
    return class_set_node(std::move(*value));
  }
  auto property = parse_property_escape(negated);
  if (!property) return fail(std::move(property.error()));
  ReNode out = node(ReNodeKind::Class);
  out.make_char_class().properties.push_back(*property);
  return out;
}

}  // namespace fenk_js_engine::regexp
