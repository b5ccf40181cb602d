/*
 * Tries a pattern at one start position by walking its tree, giving each construct a continuation
 * that stands for the rest of the pattern. A construct that can match calls the continuation, and
 * a false return sends control back to the next choice. Position and captures travel together in a
 * state that is copied before it is changed, so backtracking needs no undo. Direction is passed
 * down as a flag: forward from the root and in lookaheads, backward in lookbehinds. One step
 * counter bounds the whole attempt, so a failure means "no match" only if the budget was not
 * exceeded.
 */
#pragma once
// A recursive reference matcher over the pattern tree, written straight from the
// continuation-passing definitions of the matcher with this project's rulings: each
// iteration clears its groups' captures, lookbehinds run backward (backreferences too),
// legacy patterns under i compare non-unicode canonical forms and \s is ECMAScript's
// white space. It is slow and recursive, and only for short subjects.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "regexp/casing.h"
#include "regexp/char_property.h"
#include "regexp/regexp.h"
#include "regexp/text.h"
#include "unicode/unicode.h"

namespace regexp_test {

using namespace fenk_js_engine::regexp;

// When the budget runs out, matched stays false and captures stays empty, so budget_exhausted has
// to be read before matched. A group that took no part is an empty optional, which differs from an
// empty capture such as 3-3.
struct RefResult {
  bool budget_exhausted = false;
  bool matched = false;
  size_t end = 0;
  std::vector<std::optional<std::pair<size_t, size_t>>> captures;  // slot 0 unused
};

// The compiled pattern is held by reference and must outlive the matcher, while the subject is
// owned. One instance can be run from many starts, because run resets the counters and builds a
// fresh state.
class ReferenceMatcher {
 public:
  ReferenceMatcher(const CompiledRegExp& re, std::u32string subject)
      : re_(re), s_(std::move(subject)), unicode_(re.flags.unicode || re.flags.unicode_sets) {}

  RefResult run(size_t start, uint64_t budget = 2'000'000) {
    budget_ = budget;
    steps_ = 0;
    State x{start, Caps(re_.capture_count + 1)};
    Mode mode{re_.flags.ignore_case, re_.flags.multiline, re_.flags.dot_all};
    RefResult out;
    State result;
    // The last continuation copies the state out because the one it receives is usually a local of
    // a deeper call; x is not reliably updated on success.
    const bool ok = m(re_.root, true, mode, x, [&](State& y) {
      result = y;
      return true;
    });
    out.budget_exhausted = steps_ > budget_;
    out.matched = ok && !out.budget_exhausted;
    if (out.matched) {
      out.end = result.pos;
      out.captures = result.caps;
    }
    return out;
  }

 private:
  using Caps = std::vector<std::optional<std::pair<size_t, size_t>>>;
  struct State {
    size_t pos = 0;
    Caps caps;
  };
  struct Mode {
    bool icase, multiline, dotall;
  };
  using Cont = std::function<bool(State&)>;

  CaseMode cmode(const Mode& mode) const {
    return !mode.icase ? CaseMode::Exact : unicode_ ? CaseMode::Fold : CaseMode::Legacy;
  }

  // Once the count passes the budget, every further call also fails until run resets it, so the
  // recursion unwinds instead of trying other branches.
  bool tick() { return ++steps_ <= budget_; }

  template <typename Ranges>
  static bool in_ranges(const Ranges& r, uint32_t c) {
    for (const auto& x : r)
      if (x.start <= c && c <= x.end) return true;
    return false;
  }

  static bool escape_has(ClassEscape e, uint32_t c, bool uicase) {
    bool in = false;
    switch (e) {
      case ClassEscape::Digit:
      case ClassEscape::NotDigit:
        in = c >= '0' && c <= '9';
        break;
      case ClassEscape::Word:
      case ClassEscape::NotWord:
        in = is_word_char(c, uicase);
        break;
      case ClassEscape::Space:
      case ClassEscape::NotSpace:
        in = fenk_js_engine::unicode::is_js_white_space(c);
        break;
    }
    // Depends on the enum's numbering: positive escapes are even and negated ones odd. For
    // NotDigit and 'a', in is false and the parity test is false, so the result is true.
    return in == (static_cast<int>(e) % 2 == 0);
  }

  // Exact membership in a legacy or u-mode class's contents (no case handling).
  bool class_content_has(const ReCharClass& cls, uint32_t c, bool uicase) const {
    for (char32_t x : cls.singles)
      if (x == c) return true;
    for (const auto& r : cls.ranges)
      if (r.start <= c && c <= r.end) return true;
    for (ClassEscape e : cls.escapes)
      if (escape_has(e, c, uicase)) return true;
    for (const PropertyTest& t : cls.properties)
      if (char_property_matches(t.property, c) != t.negated) return true;
    return false;
  }

  // Does the single code-point node accept subject code point c under mode?
  bool accepts(const ReNode& n, uint32_t c, const Mode& mode) const {
    const CaseMode cm = cmode(mode);
    switch (n.kind()) {
      case ReNodeKind::Char:
        return canonicalize(cm, n.value) == canonicalize(cm, c);
      case ReNodeKind::Dot:
        return mode.dotall || !is_line_terminator(c);
      case ReNodeKind::Class: {
        const ReCharClass& cls = n.char_class();
        std::vector<uint32_t> eq;
        // Under i the class is tested against all case equivalents of c, not c alone. Negation has
        // to wait until they are combined: applied to each one, it would let [^a] accept 'a'
        // through 'A'.
        case_equivalents(cm, c, eq);
        bool any = false;
        for (uint32_t d : eq) any = any || class_content_has(cls, d, mode.icase && unicode_);
        return any != cls.negated;
      }
      case ReNodeKind::ClassSetStrings: {
        // Only the subject's side is folded here, so under i the ranges must already hold folded
        // code points.
        return in_ranges(n.class_set().ranges, mode.icase ? canonicalize(CaseMode::Fold, c) : c);
      }
      default:
        return false;
    }
  }

  // An index at the end counts as a non-word character, which gives \b its boundary after a final
  // word character. The caller guards the position before the start.
  bool word_at(size_t i, const Mode& mode) const {
    return i < s_.size() && is_word_char(s_[i], mode.icase && unicode_);
  }

  // Finds the lowest and highest capture number in a subtree. Without captures lo stays above hi,
  // and the clearing loop in repeat then does nothing.
  static void group_range(const ReNode& n, uint32_t& lo, uint32_t& hi) {
    if (n.kind() == ReNodeKind::Capture) {
      lo = std::min(lo, n.value);
      hi = std::max(hi, n.value);
    }
    for (const ReNode& c : n.children()) group_range(c, lo, hi);
  }

  // Going backward takes the last child first, so (?<=ab) checks b and then a. The lambda may hold
  // references to this frame because it runs before m returns.
  bool seq(const std::pmr::vector<ReNode>& nodes, size_t i, bool fwd, const Mode& mode, State& x,
           const Cont& c) {
    if (i == nodes.size()) return c(x);
    const ReNode& n = fwd ? nodes[i] : nodes[nodes.size() - 1 - i];
    return m(n, fwd, mode, x, [&, i](State& y) { return seq(nodes, i + 1, fwd, mode, y, c); });
  }

  // Matches one more iteration or leaves the loop. Both bounds count down, so {2,3} goes through
  // (1,2), (0,1) and (0,0), while UINT64_MAX stays unchanged as "no limit".
  bool repeat(const ReNode& atom, uint64_t min, uint64_t max, bool greedy, uint32_t glo,
              uint32_t ghi, bool fwd, const Mode& mode, State& x, const Cont& c) {
    if (!tick()) return false;
    if (max == 0) return c(x);
    Cont d = [&, min, max](State& y) {
      // An optional iteration that consumed nothing is refused; otherwise (a*)* would recurse on
      // the spot. Required iterations may be empty.
      if (min == 0 && y.pos == x.pos) return false;
      const uint64_t min2 = min == 0 ? 0 : min - 1;
      const uint64_t max2 = max == UINT64_MAX ? max : max - 1;
      return repeat(atom, min2, max2, greedy, glo, ghi, fwd, mode, y, c);
    };
    // Captures are cleared in a copy, so leaving the loop through x keeps those of the previous
    // iteration. For (?:(a)|b)* on "ab", the second iteration clears group 1 and matches b,
    // leaving the group unset.
    State xr = x;
    for (uint32_t k = glo; k <= ghi && k < xr.caps.size(); ++k) xr.caps[k].reset();
    if (min != 0) return m(atom, fwd, mode, xr, d);
    if (!greedy) {
      State copy = x;
      if (c(copy)) {
        x = copy;
        return true;
      }
      return m(atom, fwd, mode, xr, d);
    }
    if (m(atom, fwd, mode, xr, d)) return true;
    return c(x);
  }

  bool backref(uint32_t group, bool fwd, const Mode& mode, State& x, const Cont& c) {
    // A group that has not captured matches the empty string, so the rest goes on from the same
    // position.
    if (group >= x.caps.size() || !x.caps[group]) return c(x);
    const auto [b, e] = *x.caps[group];
    const size_t len = e - b;
    // The backward test also keeps x.pos - len from wrapping. At position 5 with length 2, it
    // compares the text from 3 to 5 and continues at 3.
    if (fwd ? x.pos + len > s_.size() : x.pos < len) return false;
    const size_t at = fwd ? x.pos : x.pos - len;
    const CaseMode cm = cmode(mode);
    for (size_t k = 0; k < len; ++k)
      if (canonicalize(cm, s_[b + k]) != canonicalize(cm, s_[at + k])) return false;
    State y = x;
    y.pos = fwd ? x.pos + len : x.pos - len;
    return c(y);
  }

  bool m(const ReNode& n, bool fwd, const Mode& mode, State& x, const Cont& c) {
    if (!tick()) return false;
    switch (n.kind()) {
      case ReNodeKind::Empty:
        return c(x);
      case ReNodeKind::Char:
      case ReNodeKind::Dot:
      case ReNodeKind::Class: {
        if (fwd ? x.pos >= s_.size() : x.pos == 0) return false;
        if (!accepts(n, s_[fwd ? x.pos : x.pos - 1], mode)) return false;
        State y = x;
        y.pos = fwd ? x.pos + 1 : x.pos - 1;
        return c(y);
      }
      case ReNodeKind::ClassSetStrings: {
        const ClassSetStrings& set = n.class_set();
        const CaseMode cm = mode.icase ? CaseMode::Fold : CaseMode::Exact;
        // Strings are tried in stored order, then single code points, then the empty string. The
        // first whose continuation succeeds wins, so the stored order sets the preference.
        for (const auto& str : set.strings) {
          if (!tick()) return false;
          const size_t len = str.size();
          if (fwd ? x.pos + len > s_.size() : x.pos < len) continue;
          const size_t at = fwd ? x.pos : x.pos - len;
          bool same = true;
          for (size_t k = 0; k < len; ++k)
            same = same && canonicalize(cm, s_[at + k]) == static_cast<uint32_t>(str[k]);
          if (!same) continue;
          State y = x;
          y.pos = fwd ? x.pos + len : x.pos - len;
          if (c(y)) {
            x = y;
            return true;
          }
        }
        if (!(fwd ? x.pos >= s_.size() : x.pos == 0) &&
            accepts(n, s_[fwd ? x.pos : x.pos - 1], mode)) {
          State y = x;
          y.pos = fwd ? x.pos + 1 : x.pos - 1;
          if (c(y)) return true;
        }
        if (set.has_empty) return c(x);
        return false;
      }
      case ReNodeKind::Sequence:
        return seq(n.children(), 0, fwd, mode, x, c);
      case ReNodeKind::Alternation:
        // The continuation runs inside each branch, so a failure later in the pattern returns
        // here. In (?:a|ab)c on "abc", a matches first, c fails on b, and then ab is tried.
        for (const ReNode& alt : n.children()) {
          State copy = x;
          if (m(alt, fwd, mode, copy, c)) return true;
        }
        return false;
      case ReNodeKind::Quantifier: {
        uint32_t lo = UINT32_MAX, hi = 0;
        group_range(n.body(), lo, hi);
        const uint64_t max = n.has_max ? n.max : UINT64_MAX;
        return repeat(n.body(), n.value, max, n.flag, lo, hi, fwd, mode, x, c);
      }
      case ReNodeKind::Capture: {
        const size_t start = x.pos;
        const uint32_t index = n.value;
        return m(n.body(), fwd, mode, x, [&, start, index, fwd](State& y) {
          State z = y;
          // Backward, the group is entered at its right edge, so the ends are swapped to keep the
          // smaller first: (?<=(ab)) at position 2 stores 0-2. The capture is set only after the
          // body matches.
          z.caps[index] = fwd ? std::pair{start, y.pos} : std::pair{y.pos, start};
          return c(z);
        });
      }
      case ReNodeKind::Group:
        return m(n.body(), fwd, mode, x, c);
      case ReNodeKind::ModifierGroup: {
        // Only the body sees the changed mode; the continuation already carries the outer one, so
        // the rest of the pattern is unaffected.
        Mode inner = mode;
        auto change = [&](bool& f, uint8_t bit) {
          if (n.removed & bit) {
            f = false;
          } else if (n.added & bit) {
            f = true;
          }
        };
        change(inner.icase, kModifierIgnoreCase);
        change(inner.multiline, kModifierMultiline);
        change(inner.dotall, kModifierDotAll);
        return m(n.body(), fwd, inner, x, c);
      }
      case ReNodeKind::Start:
        if (x.pos == 0 || (mode.multiline && is_line_terminator(s_[x.pos - 1]))) return c(x);
        return false;
      case ReNodeKind::End:
        if (x.pos == s_.size() || (mode.multiline && is_line_terminator(s_[x.pos]))) return c(x);
        return false;
      case ReNodeKind::WordBoundary:
      case ReNodeKind::NotWordBoundary: {
        const bool a = x.pos > 0 && word_at(x.pos - 1, mode);
        const bool b = word_at(x.pos, mode);
        if ((a != b) == (n.kind() == ReNodeKind::WordBoundary)) return c(x);
        return false;
      }
      case ReNodeKind::Lookahead:
      case ReNodeKind::Lookbehind: {
        State copy = x;
        State inner_result;
        const bool found =
            m(n.body(), n.kind() == ReNodeKind::Lookahead, mode, copy, [&](State& y) {
              inner_result = y;
              return true;
            });
        // Must come before found is used, since an exhausted body also returns false and a
        // negative lookaround would take that as success.
        if (steps_ > budget_) return false;
        if (n.flag) {
          if (!found) return false;
          // A positive lookaround keeps the captures made inside it but returns to the original
          // position. A negative one passes x on, without any inner captures.
          State y = inner_result;
          y.pos = x.pos;
          return c(y);
        }
        if (found) return false;
        return c(x);
      }
      case ReNodeKind::Backref:
        return backref(n.value, fwd, mode, x, c);
      case ReNodeKind::NamedBackref: {
        const std::string name = utf8_of(std::u32string_view(n.name()));
        // Several groups may share a name, so the first one that currently holds a capture is
        // used; if none does, the reference matches empty.
        for (const GroupName& g : re_.group_names)
          if (std::string_view(g.name) == name && g.index < x.caps.size() && x.caps[g.index])
            return backref(g.index, fwd, mode, x, c);
        return c(x);
      }
    }
    return false;
  }

  const CompiledRegExp& re_;
  std::u32string s_;
  bool unicode_;
  uint64_t budget_ = 0;
  uint64_t steps_ = 0;
};

}  // namespace regexp_test
