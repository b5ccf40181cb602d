/*
 * Parses a regular expression by recursive descent into ReNode trees: a disjunction holds
 * alternatives, an alternative holds terms, and an atom that opens a group leads back to a
 * disjunction. The methods share the cursor `pos`, move it past what they accept, and pass errors
 * up as ParseResult failures. Captures are numbered as their parentheses open, while
 * backreferences are only recorded in `references`, since a group may open after the place that
 * refers to it. In many places unicode_mode() decides whether doubtful syntax is an error or a
 * literal.
 */
#include "regexp/parser.h"

#include <fmt/format.h>

#include <algorithm>

#include "fenk_js_engine/engine_thread.h"
#include "regexp/text.h"

namespace fenk_js_engine::regexp {

namespace {

// Ceiling for decimal numbers in a pattern, so that overlong counts and group numbers still fit in
// 32 bits.
constexpr uint32_t kSaturated = 0xFFFFFFFF;

// Code points that a u- or v-mode identity escape may name outside classes.
bool is_syntax_character(uint32_t c) {
  switch (c) {
    case '^':
    case '$':
    case '\\':
    case '.':
    case '*':
    case '+':
    case '?':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '|':
    case '/':
      return true;
    default:
      return false;
  }
}

}  // namespace

// Returns -1 for anything but a hexadecimal digit, so callers must test the sign before using the
// result.
int hex_value(uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

PatternParser::PatternParser(std::u32string_view pattern_text, PatternMode pattern_mode, bool fold,
                             std::pmr::memory_resource* mr)
    : pattern(pattern_text), ignore_case(fold), mode(pattern_mode), mr_(mr) {}

// Leaves `pos` on the `)` or at the end of the pattern, where the last alternative stopped; group
// callers then check for the parenthesis. A single alternative is returned as it is, so `a` gives
// a bare Char and not an Alternation of one.
ParseResult<ReNode> PatternParser::parse_disjunction() {
  // A depth of exactly kMaxPatternDepth is still accepted. The counter is lowered again only on
  // success, because the callers here pass a failure straight up instead of trying another
  // reading.
  if (++depth >= kMaxPatternDepth + 1)
    return fail("regular expression pattern is too deeply nested");
  // The compiler's walks follow the tree this recursion builds, so one guard covers both.
  if (!native_stack_ok()) return fail("maximum expression nesting depth exceeded");
  const uint32_t serial = next_disjunction++;
  const uint32_t groups_at_start = capture_count;
  std::pmr::vector<ReNode> alternatives(mr_);
  for (uint32_t k = 0;; ++k) {
    // capture_count is taken afresh for each alternative, so that check_duplicate_name can tell
    // groups of earlier alternatives from those of the current one. The entry stays on the path
    // only while its alternative is being parsed.
    alternative_path_.push_back({serial, k, groups_at_start, capture_count});
    auto alt = parse_alternative();
    alternative_path_.pop_back();
    if (!alt) return alt;
    alternatives.push_back(std::move(*alt));
    if (peek() != '|') break;
    ++pos;
  }
  --depth;
  if (alternatives.size() == 1) return std::move(alternatives.front());
  ReNode out = node(ReNodeKind::Alternation);
  out.children() = std::move(alternatives);
  return out;
}

// Anchors and word boundaries are turned into nodes here and skip maybe_quantify, so in `^*` the
// star reaches parse_atom and is refused.
ParseResult<ReNode> PatternParser::parse_alternative() {
  std::pmr::vector<ReNode> terms(mr_);
  while (!at_end()) {
    // Polled once per term, so a long pattern can be stopped between terms.
    if (cancel != nullptr && cancel->stop()) return fail(std::string(kCompileCancelledText));
    const uint32_t c = peek();
    if (c == ')' || c == '|') break;
    if (c == '$') {
      ++pos;
      terms.push_back(node(ReNodeKind::End));
      continue;
    }
    if (c == '^') {
      ++pos;
      terms.push_back(node(ReNodeKind::Start));
      continue;
    }
    if (c == '(' && peek(1) == '?' && (peek(2) == '=' || peek(2) == '!')) {
      const bool positive = peek(2) == '=';
      pos += 3;
      auto body = parse_disjunction();
      if (!body) return body;
      if (auto closed = expect_close_paren(); !closed) return fail(std::move(closed.error()));
      ReNode look = node(ReNodeKind::Lookahead);
      look.flag = positive;
      look.children().push_back(std::move(*body));
      terms.push_back(std::move(look));
      continue;
    }
    if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
      terms.push_back(
          node(peek(1) == 'b' ? ReNodeKind::WordBoundary : ReNodeKind::NotWordBoundary));
      pos += 2;
      continue;
    }
    auto atom = parse_atom();
    if (!atom) return atom;
    auto quantified = maybe_quantify(std::move(*atom));
    if (!quantified) return quantified;
    terms.push_back(std::move(*quantified));
  }
  // An empty alternative, as in `a|` or `()`, still yields a node, so a group around it gets its
  // one child.
  if (terms.empty()) return node(ReNodeKind::Empty);
  if (terms.size() == 1) return std::move(terms.front());
  ReNode out = node(ReNodeKind::Sequence);
  out.children() = std::move(terms);
  return out;
}

ParseResult<ReNode> PatternParser::parse_atom() {
  const uint32_t c = peek();
  switch (c) {
    case '(':
      return parse_group();
    case '.':
      ++pos;
      return node(ReNodeKind::Dot);
    case '[':
      ++pos;
      return parse_class();
    case '\\':
      if (pos + 1 >= pattern.size()) return fail("trailing '\\' in regular expression");
      ++pos;
      return parse_atom_escape();
    // A quantifier that follows an atom was already consumed by maybe_quantify, so one seen here
    // has nothing to apply to: the second star of `a**`, or the plus that starts `+a`.
    case '*':
    case '+':
    case '?':
      return fail(fmt::format("nothing to repeat before '{}'", utf8_of(c)));
    case ']':
    case '{':
    case '}':
      // Legacy patterns take these as literals. A brace that maybe_quantify gave back also ends up
      // here: `a{1` is the three characters a, { and 1 in legacy mode and an error in unicode
      // mode.
      if (unicode_mode())
        return fail(
            fmt::format("lone '{}' is invalid in a unicode regular expression", utf8_of(c)));
      break;
    default:
      break;
  }
  ++pos;
  ReNode out = node(ReNodeKind::Char);
  out.value = c;
  return out;
}

// Clamping after each digit keeps the next step well inside 64 bits, at most 4294967295 * 10 + 9.
// So 5000000000 reads as 4294967295 with all its digits consumed. Without a digit, `value` and
// `pos` stay untouched.
bool PatternParser::read_decimal(uint32_t& value) {
  if (!is_decimal(peek())) return false;
  uint64_t v = 0;
  while (is_decimal(peek())) {
    v = v * 10 + (peek() - '0');
    if (v > kSaturated) v = kSaturated;
    ++pos;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

// Wraps the atom in a Quantifier, or returns it unchanged when none follows. For `a{2,}?` min is
// 2, has_max turns false and the trailing `?` clears greedy; for `a?` the range is 0 to 1.
ParseResult<ReNode> PatternParser::maybe_quantify(ReNode atom) {
  uint32_t min = 0;
  uint32_t max = 0;
  bool has_max = true;
  const uint32_t c = peek();
  if (c == '*') {
    has_max = false;
    ++pos;
  } else if (c == '+') {
    min = 1;
    has_max = false;
    ++pos;
  } else if (c == '?') {
    max = 1;
    ++pos;
  } else if (c == '{' && is_decimal(peek(1))) {
    const size_t brace = pos;
    ++pos;
    read_decimal(min);
    bool ok = false;
    if (peek() == '}') {
      max = min;
      ++pos;
      ok = true;
    } else if (peek() == ',') {
      ++pos;
      if (peek() == '}') {
        has_max = false;
        ++pos;
        ok = true;
      } else if (read_decimal(max) && peek() == '}') {
        ++pos;
        ok = true;
        // Reached only once the brace is closed, so `a{3,1}` is an error while the unclosed
        // `a{3,1` takes the fallback below.
        if (max < min) return fail("numbers out of order in {} quantifier");
      }
    }
    // An incomplete brace such as `{2,x` is not a quantifier. Going back to the `{` lets the next
    // round of parse_alternative read it as an atom.
    if (!ok) {
      pos = brace;
      return atom;
    }
  } else {
    return atom;
  }
  bool greedy = true;
  if (peek() == '?') {
    greedy = false;
    ++pos;
  }
  ReNode q = node(ReNodeKind::Quantifier);
  q.value = min;
  q.max = max;
  q.has_max = has_max;
  q.flag = greedy;
  q.children().push_back(std::move(atom));
  return q;
}

ParseResult<void> PatternParser::expect_close_paren() {
  if (peek() != ')') return fail("unterminated group in regular expression");
  ++pos;
  return {};
}

ParseResult<ReNode> PatternParser::parse_group() {
  ++pos;  // (
  if (peek() != '?') {
    // The index is taken before the body is parsed, so in `(a(b))` the outer group is 1 and the
    // inner one 2.
    const uint32_t index = ++capture_count;
    auto body = parse_disjunction();
    if (!body) return body;
    if (auto closed = expect_close_paren(); !closed) return fail(std::move(closed.error()));
    ReNode out = node(ReNodeKind::Capture);
    out.value = index;
    out.children().push_back(std::move(*body));
    return out;
  }
  const uint32_t kind = peek(1);
  if (kind == ':') {
    pos += 2;
    auto body = parse_disjunction();
    if (!body) return body;
    if (auto closed = expect_close_paren(); !closed) return fail(std::move(closed.error()));
    ReNode out = node(ReNodeKind::Group);
    out.children().push_back(std::move(*body));
    return out;
  }
  // Must be tested before the named group, which would otherwise read the `=` or `!` as the start
  // of a name.
  if (kind == '<' && (peek(2) == '=' || peek(2) == '!')) {
    const bool positive = peek(2) == '=';
    pos += 3;
    auto body = parse_disjunction();
    if (!body) return body;
    if (auto closed = expect_close_paren(); !closed) return fail(std::move(closed.error()));
    ReNode out = node(ReNodeKind::Lookbehind);
    out.flag = positive;
    out.children().push_back(std::move(*body));
    return out;
  }
  if (kind == '<') {
    pos += 2;
    auto name = parse_group_name();
    if (!name) return fail(std::move(name.error()));
    // The check counts on capture_count not yet including this group. The index is then registered
    // before the body is parsed, so that a nested group of the same name, as in `(?<n>(?<n>a))`,
    // is found to conflict.
    if (auto ok = check_duplicate_name(*name); !ok) return fail(std::move(ok.error()));
    const uint32_t index = ++capture_count;
    named_group_indices_[*name].push_back(index);
    group_names.emplace_back(*name, index);
    auto body = parse_disjunction();
    if (!body) return body;
    if (auto closed = expect_close_paren(); !closed) return fail(std::move(closed.error()));
    ReNode out = node(ReNodeKind::Capture);
    out.value = index;
    out.set_name(*name);
    out.children().push_back(std::move(*body));
    return out;
  }
  if (kind == 'i' || kind == 'm' || kind == 's' || kind == '-') {
    // Moves to the first modifier or the dash; parse_modifiers then consumes everything up to and
    // including the colon.
    pos += 1;
    auto modifiers = parse_modifiers();
    if (!modifiers) return fail(std::move(modifiers.error()));
    const auto [added, removed] = *modifiers;
    // The changed folding holds for the body alone. It is restored before the body's result is
    // tested, so a failure leaves the outer setting in place too.
    const bool saved_fold = ignore_case;
    if (added & kModifierIgnoreCase) ignore_case = true;
    if (removed & kModifierIgnoreCase) ignore_case = false;
    auto body = parse_disjunction();
    ignore_case = saved_fold;
    if (!body) return body;
    if (auto closed = expect_close_paren(); !closed) return fail(std::move(closed.error()));
    ReNode out = node(ReNodeKind::ModifierGroup);
    out.added = added;
    out.removed = removed;
    out.children().push_back(std::move(*body));
    return out;
  }
  return fail("unsupported group modifier in regular expression");
}

// Two groups of one name may coexist only when, at the first place where their paths of
// alternatives differ, they sit in different alternatives of the same disjunction. A
// group opened while the parser was inside disjunction S_i but before the current
// alternative of S_i began is such a group; every other earlier group of the name
// conflicts. Groups are numbered in opening order, so the test is a range search over the
// indices of the name's groups.
ParseResult<void> PatternParser::check_duplicate_name(const std::u32string& name) {
  auto found = named_group_indices_.find(name);
  if (found == named_group_indices_.end()) return {};
  const std::vector<uint32_t>& indices = found->second;
  // The group being opened gets index capture_count + 1; an earlier group with index x
  // was opened when x - 1 groups were open. Conflicting opening counts:
  // [alt_start(i), disjunction_start(i + 1)) for each level, and [alt_start(last), now].
  auto any_in = [&](uint32_t lo, uint32_t hi) {  // counts lo <= x - 1 < hi
    // x - 1 >= lo means x >= lo + 1, and x - 1 < hi means x <= hi, so the first index from lo + 1
    // on settles the question. The binary search needs ascending indices, which holds because they
    // are appended in opening order.
    auto it = std::lower_bound(indices.begin(), indices.end(), lo + 1);
    return it != indices.end() && *it <= hi;
  };
  // In `(?<n>a)|(?<n>b)` the second alternative began with one group opened, so the range is [1,
  // 2); the first group was opened at count 0 and does not conflict. In `(?<n>a)(?<n>b)` the range
  // is [0, 2), which includes that 0, and the name is refused.
  for (size_t i = 0; i < alternative_path_.size(); ++i) {
    const uint32_t lo = alternative_path_[i].groups_at_alternative;
    const uint32_t hi = i + 1 < alternative_path_.size()
                            ? alternative_path_[i + 1].groups_at_disjunction
                            : capture_count + 1;
    if (lo < hi && any_in(lo, hi))
      return fail(fmt::format("duplicate capture group name '{}'", utf8_of(name)));
  }
  return {};
}

// Expects `pos` just past the `<` and consumes the closing `>`. An escaped character is decoded
// first and then held to the same test as a plain one.
ParseResult<std::u32string> PatternParser::parse_group_name() {
  std::u32string name;
  for (;;) {
    if (at_end()) return fail("unterminated capture group name in regular expression");
    uint32_t c = peek();
    if (c == '>') {
      ++pos;
      if (name.empty()) return fail("empty capture group name in regular expression");
      return name;
    }
    if (c == '\\') {
      ++pos;
      if (peek() != 'u')
        return fail("invalid escape in a capture group name (only '\\u' is allowed)");
      ++pos;
      auto value = parse_unicode_escape();
      if (!value) return fail(std::move(value.error()));
      c = *value;
    } else {
      ++pos;
    }
    const bool ok = c == '$' || (name.empty() ? is_group_name_start(c) : is_group_name_part(c));
    if (!ok) return fail(fmt::format("invalid character '{}' in a capture group name", utf8_of(c)));
    name.push_back(c);
  }
}

// Reads both sets of bits: `i-s:` gives added = 1 and removed = 4. A letter repeated on one side
// or present on both, a second dash, and a dash with no letters are errors.
ParseResult<std::pair<uint8_t, uint8_t>> PatternParser::parse_modifiers() {
  uint8_t added = 0;
  uint8_t removed = 0;
  bool after_dash = false;
  for (;;) {
    if (at_end()) return fail("invalid regular expression modifier");
    const uint32_t c = peek();
    ++pos;
    uint8_t bit = 0;
    if (c == 'i') bit = kModifierIgnoreCase;
    if (c == 'm') bit = kModifierMultiline;
    if (c == 's') bit = kModifierDotAll;
    if (bit != 0) {
      uint8_t& set = after_dash ? removed : added;
      if (set & bit)
        return fail(fmt::format("duplicate regular expression modifier '{}'", utf8_of(c)));
      set |= bit;
      continue;
    }
    if (c == '-' && !after_dash) {
      after_dash = true;
      continue;
    }
    if (c == ':') break;
    return fail("invalid regular expression modifier");
  }
  if (added & removed)
    return fail("a regular expression modifier may not be both added and removed");
  if (added == 0 && removed == 0)
    return fail("a regular expression modifiers group needs a modifier");
  return std::pair{added, removed};
}

// Expects `pos` just past the `u`. A failure can leave `pos` part-way through the digits, so a
// caller that carries on must restore it.
ParseResult<uint32_t> PatternParser::parse_unicode_escape_value() {
  if (peek() == '{') {
    ++pos;
    uint32_t value = 0;
    size_t digits = 0;
    for (;;) {
      const uint32_t c = peek();
      // Requiring a digit first sends the brace of an empty `{}` on to hex_value, which refuses
      // it.
      if (c == '}' && digits > 0) {
        ++pos;
        return value;
      }
      const int d = hex_value(c);
      if (d < 0) return fail("invalid '\\u{}' escape in regular expression");
      value = value * 16 + static_cast<uint32_t>(d);
      // Testing after each digit also rules out overflow: value is at most 0x10FFFF before the
      // next multiplication, however many leading zeros there are.
      if (value > 0x10FFFF) return fail("code point out of range in regular expression");
      ++digits;
      ++pos;
    }
  }
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = hex_value(peek());
    if (d < 0) return fail("invalid hexadecimal escape in regular expression");
    value = value * 16 + static_cast<uint32_t>(d);
    ++pos;
  }
  return value;
}

// Joins an escaped surrogate pair into one code point: D83D followed by DE00 gives 0x10000 + 0x3D
// * 0x400 + 0x200 = 0x1F600. A surrogate left unpaired becomes U+FFFD, so the result is never a
// surrogate.
ParseResult<uint32_t> PatternParser::parse_unicode_escape() {
  auto lead = parse_unicode_escape_value();
  if (!lead) return lead;
  uint32_t value = *lead;
  if (value >= 0xD800 && value <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
    const size_t back = pos;
    pos += 2;
    auto trail = parse_unicode_escape_value();
    if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF) {
      value = 0x10000 + (value - 0xD800) * 0x400 + (*trail - 0xDC00);
    } else {
      // The second escape is malformed or no trail surrogate, so it is left in place to be parsed
      // on its own.
      pos = back;
    }
  }
  if (value >= 0xD800 && value <= 0xDFFF) value = 0xFFFD;
  return value;
}

ParseResult<uint32_t> PatternParser::parse_hex_escape() {
  const int hi = hex_value(peek());
  const int lo = hex_value(peek(1));
  if (hi < 0 || lo < 0) return fail("invalid hexadecimal escape in regular expression");
  pos += 2;
  return static_cast<uint32_t>(hi * 16 + lo);
}

// The caller has already consumed first_digit. A first digit up to 3 may take two more and a
// higher one just one, which caps the result at 255, from 377.
uint32_t PatternParser::legacy_octal(uint32_t first_digit) {
  uint32_t value = first_digit - '0';
  const int more = value <= 3 ? 2 : 1;
  for (int i = 0; i < more; ++i) {
    const uint32_t c = peek();
    if (c < '0' || c > '7') break;
    value = value * 8 + (c - '0');
    ++pos;
  }
  return value;
}

// Expects `pos` on the character after the backslash. Word boundaries do not get this far from a
// pattern's terms, as parse_alternative takes them first.
ParseResult<ReNode> PatternParser::parse_atom_escape() {
  const uint32_t c = peek();
  auto char_node = [&](uint32_t cp) {
    ReNode out = node(ReNodeKind::Char);
    out.value = cp;
    return out;
  };
  if (c == '0' && !is_decimal(peek(1))) {
    ++pos;
    return char_node(0);
  }
  // A digit follows the zero. Legacy mode reads octal, so `\012` is 0x0A, while `\08` gives code
  // point 0 and leaves the 8 as a separate atom.
  if (c == '0') {
    if (unicode_mode()) return fail("invalid '\\0' escape in a unicode regular expression");
    ++pos;
    return char_node(legacy_octal('0'));
  }
  if (c >= '1' && c <= '9') {
    uint32_t number = 0;
    read_decimal(number);
    // The number is not compared with capture_count here, since a reference can precede its group,
    // as in `\1(a)`.
    references.push_back({{}, number, false});
    ReNode out = node(ReNodeKind::Backref);
    out.value = number;
    return out;
  }
  switch (c) {
    case 'd':
    case 'D':
    case 'w':
    case 'W':
    case 's':
    case 'S': {
      ++pos;
      return class_escape_node(c);
    }
    case 'p':
    case 'P':
      if (!unicode_mode()) {
        ++pos;
        return char_node(c);
      }
      ++pos;
      return property_escape_node(c == 'P');
    case 'c':
      if (is_ascii_letter(peek(1))) {
        const uint32_t letter = peek(1);
        pos += 2;
        // Keeps the low five bits, so both cases of a letter agree: J is 74, j is 106, and each
        // gives 10.
        return char_node(letter % 32);
      }
      return fail("invalid '\\c' control escape in regular expression");
    case 'f':
      ++pos;
      return char_node(0x0C);
    case 'n':
      ++pos;
      return char_node(0x0A);
    case 'r':
      ++pos;
      return char_node(0x0D);
    case 't':
      ++pos;
      return char_node(0x09);
    case 'v':
      ++pos;
      return char_node(0x0B);
    case 'k': {
      ++pos;
      if (peek() != '<') {
        if (unicode_mode()) return fail("invalid '\\k' escape in a unicode regular expression");
        return char_node('k');
      }
      const size_t after_k = pos;
      ++pos;
      auto name = parse_group_name();
      if (!name) {
        if (unicode_mode()) return fail(std::move(name.error()));
        // Back on the `<`, legacy mode reads the rest as ordinary pattern text after a literal k.
        // The flag keeps a trace of the failed name, which the Char node cannot show.
        pos = after_k;
        malformed_named_ref = true;
        return char_node('k');
      }
      references.push_back({*name, 0, true});
      ReNode out = node(ReNodeKind::NamedBackref);
      out.set_name(*name);
      return out;
    }
    case 'u': {
      ++pos;
      auto value = parse_unicode_escape();
      if (!value) return fail(std::move(value.error()));
      return char_node(*value);
    }
    case 'x': {
      ++pos;
      auto value = parse_hex_escape();
      if (!value) return fail(std::move(value.error()));
      return char_node(*value);
    }
    default:
      break;
  }
  // In legacy mode a character with no meaning of its own stands for itself, so `\-` is a literal
  // hyphen there and an error in unicode mode.
  if (unicode_mode() && !is_syntax_character(c))
    return fail(fmt::format("invalid escape '\\{}' in a unicode regular expression", utf8_of(c)));
  ++pos;
  return char_node(c);
}

}  // namespace fenk_js_engine::regexp
