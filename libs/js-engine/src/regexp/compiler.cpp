// Compiles the pattern tree into the matcher's program.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "regexp/casing.h"
#include "regexp/class_sets.h"
#include "regexp/flags.h"
#include "regexp/program.h"
#include "regexp/regexp.h"
#include "regexp/text.h"

namespace fenk_js_engine::regexp {

namespace {

// The way the code reads the subject. Lookbehind bodies run Backward: sequences are emitted last
// term first, with the B form of the instructions. A lookahead inside a lookbehind turns Forward
// again for its own body.
enum class Dir : uint8_t { Forward, Backward };

// The flags a point of the pattern is compiled under; modifier groups change the first
// three for their bodies.
struct Mode {
  bool ignore_case = false;
  bool multiline = false;
  bool dot_all = false;
};

// What a match of a subtree can begin with, and whether it can succeed without consuming anything.
// `firsts` may be too wide but must not be too narrow: it is used to rule out starts and
// alternatives, so an extra code point costs a wasted try and a missing one loses a match.
struct FirstInfo {
  Firsts firsts;
  bool nullable = true;
};

// What may follow a point: known when the continuation cannot succeed without
// consuming a code point from `firsts`.
struct Follow {
  Firsts firsts;
  bool known = false;
};

void unite(Firsts& a, const Firsts& b) {
  a.ascii[0] |= b.ascii[0];
  a.ascii[1] |= b.ascii[1];
  a.non_ascii = a.non_ascii || b.non_ascii;
}

// The widest answer, for nodes whose first code point cannot be told in advance.
Firsts all_firsts() {
  Firsts f;
  f.ascii[0] = f.ascii[1] = ~uint64_t{0};
  f.non_ascii = true;
  return f;
}

// ASCII gets one bit each: 'a' is 97, so it is bit 33 of `ascii[1]` (97 = 64 + 33). Code points
// from 128 up share a single flag.
void add_first(Firsts& f, uint32_t c) {
  if (c < 128) {
    f.ascii[c >> 6] |= uint64_t{1} << (c & 63);
  } else {
    f.non_ascii = true;
  }
}

// What a subtree holds, for deciding which captures an iteration must clear.
struct Summary {
  // kNone doubles as "no group" and as the start value for std::min, so it has to compare above
  // the real group numbers.
  uint32_t min_group = kNone;
  uint32_t max_group = 0;
  bool has_backref = false;
  bool all_groups_set = true;  // every group inside is set whenever the subtree matches
  bool has_groups() const { return min_group != kNone; }
};

// Walks the tree once to emit code and asks analyses (`first`, `summary`, `set_of`) along the way.
// Their results are remembered by node address, so the tree must neither move nor change during a
// compile. The mode is not part of those keys, because a node has one place in the tree and so one
// mode.
class Compiler {
 public:
  Compiler(Program& program, const ReFlags& flags, const std::pmr::vector<GroupName>& names,
           CompileCancel* cancel)
      : p_(program), names_(names), cancel_(cancel) {
    unicode_ = flags.unicode || flags.unicode_sets;
    sets_mode_ = flags.unicode_sets;
  }

  void run(const ReNode& root, const ReFlags& flags) {
    const Mode mode{flags.ignore_case, flags.multiline, flags.dot_all};
    // The follow is unknown at the top, since a match may end in front of any text. If a cancel
    // stops the compile, the emitters return early and leave a program that is not fit to run.
    emit(root, Dir::Forward, mode, Follow{});
    push(Op::Match);
    const FirstInfo start = first(root, mode);
    // A pattern that can match the empty string can match at any position, so no start may be
    // skipped by looking at its first code point.
    p_.prefilter = !start.nullable;
    p_.start = start.firsts;
    p_.anchored = anchored(root, mode);
    const ReNode* lead = root.kind() == ReNodeKind::Sequence ? &root.children().front() : nullptr;
    // ASCII letters, digits and '_'.
    const uint64_t word_low = uint64_t{0x03FF} << 48;
    const uint64_t word_high = (uint64_t{0x07FFFFFE} << 32) | (uint64_t{0x87FFFFFE});
    // For a pattern like "\bfoo", a match must begin with a word character, so the boundary holds
    // only where no word character comes before it. That makes it a test on the start position.
    // The value is 1 for the plain word characters and 2 for the wider set of i with u.
    if (p_.prefilter && lead != nullptr && lead->kind() == ReNodeKind::WordBoundary &&
        !start.firsts.non_ascii && (start.firsts.ascii[0] & ~word_low) == 0 &&
        (start.firsts.ascii[1] & ~word_high) == 0)
      p_.start_boundary = word_flag(mode) + 1;
  }

 private:
  // The index the next instruction will get, used as the target of jumps to code that is about to
  // be emitted.
  uint32_t pc() const { return static_cast<uint32_t>(p_.code.size()); }

  // Gives the index of the new instruction, not a reference, because later pushes may reallocate
  // `code`. Callers patch jump targets through that index.
  uint32_t push(Op op, uint32_t a = 0, uint32_t b = 0, uint8_t x = 0) {
    Insn in;
    in.op = op;
    in.a = a;
    in.b = b;
    in.x = x;
    p_.code.push_back(in);
    return pc() - 1;
  }

  uint32_t new_register() { return p_.register_count++; }

  CaseMode case_mode(const Mode& mode) const {
    if (!mode.ignore_case) return CaseMode::Exact;
    return unicode_ ? CaseMode::Fold : CaseMode::Legacy;
  }

  // Takes the mode by value, so the terms after the group still see the enclosing flags. Flags
  // that the group does not mention pass through.
  static Mode apply(Mode mode, const ReNode& group) {
    auto change = [&](bool& flag, uint8_t bit) {
      if (group.removed & bit) {
        flag = false;
      } else if (group.added & bit) {
        flag = true;
      }
    };
    change(mode.ignore_case, kModifierIgnoreCase);
    change(mode.multiline, kModifierMultiline);
    change(mode.dot_all, kModifierDotAll);
    return mode;
  }

  // Whether no code point that the single test `atom` accepts is in `f`.
  bool disjoint(const Insn& atom, const Firsts& f) const {
    // False means "not proved". Two non-ASCII sides count as overlapping even if their code points
    // differ, since `Firsts` has only one flag for them, and the Any and Dot instructions are not
    // examined.
    switch (atom.op) {
      case Op::Char:
        return !f.contains(atom.a);
      case Op::Set: {
        const CharSet& cs = p_.sets[atom.a];
        return (cs.ascii[0] & f.ascii[0]) == 0 && (cs.ascii[1] & f.ascii[1]) == 0 &&
               (cs.range_count == 0 || !f.non_ascii);
      }
      default:
        return false;
    }
  }

  uint32_t add_firsts(const Firsts& f) {
    p_.firsts.push_back(f);
    return static_cast<uint32_t>(p_.firsts.size() - 1);
  }

  // Interns a normalised set as a CharSet.
  uint32_t add_set(const CodePointSet& members) {
    // The whole range list is the key, so equal sets from different nodes share one CharSet. This
    // needs normalised input: the same members cut into other ranges would be stored again.
    const std::vector<CodePointRange> ranges(members.ranges.begin(), members.ranges.end());
    auto found = set_index_.find(ranges);
    if (found != set_index_.end()) return found->second;
    CharSet set;
    set.first_range = static_cast<uint32_t>(p_.ranges.size());
    for (const CodePointRange& r : ranges) {
      // Splits a range at 128. For U+0030 to U+00FF, bits 48 to 127 go into the bitmap and U+0080
      // to U+00FF is appended to `p_.ranges`. A range that starts at 128 or above sets no bits, as
      // the loop ends before it begins.
      for (uint32_t c = r.start; c <= std::min<uint32_t>(r.end, 127); ++c)
        set.ascii[c >> 6] |= uint64_t{1} << (c & 63);
      if (r.end >= 128) p_.ranges.push_back({std::max<uint32_t>(r.start, 128), r.end});
    }
    // The set owns a contiguous slice of `p_.ranges`, so nothing else may append there between
    // taking `first_range` and this line.
    set.range_count = static_cast<uint32_t>(p_.ranges.size()) - set.first_range;
    p_.sets.push_back(set);
    const auto index = static_cast<uint32_t>(p_.sets.size() - 1);
    set_index_.emplace(ranges, index);
    return index;
  }

  // The members of a single code-point test (Char, Class, a v-mode set without strings)
  // as the matcher sees them under `mode`.
  CodePointSet members(const ReNode& n, const Mode& mode) {
    const CaseMode cm = case_mode(mode);
    switch (n.kind()) {
      case ReNodeKind::Char: {
        std::vector<uint32_t> eq;
        case_equivalents(cm, n.value, eq);
        std::pmr::vector<CodePointRange> out;
        for (uint32_t c : eq) out.push_back({c, c});
        return CodePointSet::from_unsorted(std::move(out));
      }
      case ReNodeKind::Class: {
        const ReCharClass& cls = n.char_class();
        // Close over case first, then negate. For "[^a]" under i, {a} becomes {A, a} and the
        // complement leaves out both. The other way round, the complement of {a} still holds 'A',
        // whose closure would bring 'a' back.
        CodePointSet content =
            close_over_case(cm, char_class_content(cls, mode.ignore_case && unicode_));
        return cls.negated ? CodePointSet::complement(content) : content;
      }
      case ReNodeKind::ClassSetStrings: {
        const ClassSetStrings& s = n.class_set();
        CodePointSet set;
        set.ranges.assign(s.ranges.begin(), s.ranges.end());
        // Under ignore case the v-mode set is written in terms of folded code points. The preimage
        // holds the code points that fold into it, so testing an unfolded subject code point gives
        // the same answer.
        return mode.ignore_case ? fold_preimage(set) : set;
      }
      default:
        return CodePointSet{};
    }
  }

  // Both the first-code-point analysis and the emission ask for a node's set, so the work of
  // building it is done once per node.
  uint32_t set_of(const ReNode& n, const Mode& mode) {
    auto found = node_set_.find(&n);
    if (found != node_set_.end()) return found->second;
    const uint32_t index = add_set(members(n, mode));
    node_set_.emplace(&n, index);
    return index;
  }

  Firsts firsts_of_set(uint32_t index) const {
    Firsts f;
    f.ascii[0] = p_.sets[index].ascii[0];
    f.ascii[1] = p_.sets[index].ascii[1];
    f.non_ascii = p_.sets[index].range_count > 0;
    return f;
  }

  // True when the node always consumes exactly one code point if it matches. A v-mode set with
  // strings or the empty string can consume more or nothing, so it does not qualify.
  static bool single_test(const ReNode& n) {
    switch (n.kind()) {
      case ReNodeKind::Char:
      case ReNodeKind::Dot:
      case ReNodeKind::Class:
        return true;
      case ReNodeKind::ClassSetStrings:
        return n.class_set().strings.empty() && !n.class_set().has_empty;
      default:
        return false;
    }
  }

  // A quantified atom that tests one code point, looking through groups without
  // captures; gives the atom and the mode it is compiled under, or nullptr.
  const ReNode* fixed_atom(const ReNode& n, Mode& mode) const {
    // `mode` is both input and output. It is changed only when an atom is found: for "(?i:a)*" the
    // result is 'a' with ignore_case on, and for a body that does not qualify the caller's mode
    // stays as it was.
    if (single_test(n)) return &n;
    if (n.kind() == ReNodeKind::Group) return fixed_atom(n.body(), mode);
    if (n.kind() == ReNodeKind::ModifierGroup) {
      Mode inner = apply(mode, n);
      const ReNode* atom = fixed_atom(n.body(), inner);
      if (atom != nullptr) mode = inner;
      return atom;
    }
    return nullptr;
  }

  // ---- analysis ----

  FirstInfo first(const ReNode& n, const Mode& mode) {
    // Sequences, alternations and loops ask about their children at each level of nesting. Without
    // the memo a deeply nested pattern would have its inner parts analysed again for each level
    // around them.
    auto found = first_memo_.find(&n);
    if (found != first_memo_.end()) return found->second;
    FirstInfo out = compute_first(n, mode);
    first_memo_.emplace(&n, out);
    return out;
  }

  FirstInfo compute_first(const ReNode& n, const Mode& mode) {
    FirstInfo out;
    switch (n.kind()) {
      case ReNodeKind::Char:
      case ReNodeKind::Class:
        out.firsts = firsts_of_set(set_of(n, mode));
        out.nullable = false;
        return out;
      case ReNodeKind::Dot:
        out.firsts = all_firsts();
        if (!mode.dot_all) {
          // Only the two ASCII line terminators can be taken out. U+2028 and U+2029 lie behind the
          // shared non-ASCII flag, which must stay set for the other code points the dot accepts.
          out.firsts.ascii[0] &= ~((uint64_t{1} << '\n') | (uint64_t{1} << '\r'));
        }
        out.nullable = false;
        return out;
      case ReNodeKind::ClassSetStrings: {
        const ClassSetStrings& s = n.class_set();
        out.firsts = firsts_of_set(set_of(n, mode));
        std::vector<uint32_t> eq;
        // Only the first code point of a string matters here. `front` needs the strings to be
        // non-empty; the empty string is carried by `has_empty` and makes the node nullable.
        for (const auto& str : s.strings) {
          eq.clear();
          if (mode.ignore_case) {
            case_equivalents(CaseMode::Fold, str.front(), eq);
          } else {
            eq.push_back(str.front());
          }
          for (uint32_t c : eq) add_first(out.firsts, c);
        }
        out.nullable = s.has_empty;
        return out;
      }
      case ReNodeKind::Sequence: {
        // Collects through the terms that can be empty and stops at the first that cannot: "a*bc"
        // gives {a, b} and is not nullable, while "a*b*" gives {a, b} and is.
        for (const ReNode& child : n.children()) {
          const FirstInfo f = first(child, mode);
          unite(out.firsts, f.firsts);
          if (!f.nullable) {
            out.nullable = false;
            return out;
          }
        }
        return out;
      }
      case ReNodeKind::Alternation: {
        out.nullable = false;
        for (const ReNode& child : n.children()) {
          const FirstInfo f = first(child, mode);
          unite(out.firsts, f.firsts);
          out.nullable = out.nullable || f.nullable;
        }
        return out;
      }
      case ReNodeKind::Quantifier: {
        // "x{0}" matches only the empty string, so the body adds nothing and the default answer
        // stands.
        if (n.has_max && n.max == 0) return out;
        const FirstInfo f = first(n.body(), mode);
        out.firsts = f.firsts;
        out.nullable = n.value == 0 || f.nullable;
        return out;
      }
      case ReNodeKind::Capture:
      case ReNodeKind::Group:
        return first(n.body(), mode);
      case ReNodeKind::ModifierGroup:
        return first(n.body(), apply(mode, n));
      case ReNodeKind::Backref:
      // The text of a group is known only while matching and may be empty, so any first code point
      // is possible and the node stays nullable.
      case ReNodeKind::NamedBackref:
        out.firsts = all_firsts();
        return out;
      // These consume nothing, so they count as nullable with no first code points, and a sequence
      // looks past them: "(?=a)b" gives {b}.
      default:  // assertions, lookarounds, Empty
        return out;
    }
  }

  Summary summary(const ReNode& n) {
    auto found = summary_memo_.find(&n);
    if (found != summary_memo_.end()) return found->second;
    Summary s;
    // Merges only the group range and the back-reference flag. Whether all groups are set depends
    // on the kind of node, so each case works that out itself.
    auto absorb = [&](const Summary& c) {
      s.min_group = std::min(s.min_group, c.min_group);
      s.max_group = c.has_groups() ? std::max(s.max_group, c.max_group) : s.max_group;
      s.has_backref = s.has_backref || c.has_backref;
    };
    switch (n.kind()) {
      case ReNodeKind::Backref:
      case ReNodeKind::NamedBackref:
        s.has_backref = true;
        break;
      case ReNodeKind::Capture: {
        const Summary b = summary(n.body());
        absorb(b);
        s.min_group = std::min(s.min_group, n.value);
        s.max_group = std::max(s.max_group, n.value);
        s.all_groups_set = b.all_groups_set;
        break;
      }
      case ReNodeKind::Sequence:
        for (const ReNode& c : n.children()) {
          const Summary b = summary(c);
          absorb(b);
          s.all_groups_set = s.all_groups_set && b.all_groups_set;
        }
        break;
      case ReNodeKind::Alternation:
        for (const ReNode& c : n.children()) absorb(summary(c));
        // Groups in the alternatives not taken stay unset, so one group in any alternative is
        // enough to make this false.
        s.all_groups_set = !s.has_groups();
        break;
      case ReNodeKind::Quantifier: {
        const Summary b = summary(n.body());
        absorb(b);
        // With a minimum of 0 the body may be skipped and its groups left unset. A body without
        // groups satisfies the condition trivially.
        s.all_groups_set = (n.value > 0 && b.all_groups_set) || !b.has_groups();
        break;
      }
      case ReNodeKind::Group:
      case ReNodeKind::ModifierGroup:
      case ReNodeKind::Lookahead:
      case ReNodeKind::Lookbehind: {
        const Summary b = summary(n.body());
        absorb(b);
        // `flag` marks a positive lookaround. A negative one succeeds when its body fails, so
        // groups inside it are not set afterwards.
        const bool negative =
            (n.kind() == ReNodeKind::Lookahead || n.kind() == ReNodeKind::Lookbehind) && !n.flag;
        s.all_groups_set = negative ? !b.has_groups() : b.all_groups_set;
        break;
      }
      default:
        break;
    }
    summary_memo_.emplace(&n, s);
    return s;
  }

  bool anchored(const ReNode& n, const Mode& mode) {
    // True only when a match has to begin at the start of the input; a false answer merely gives
    // up the shortcut. Under multiline '^' also holds after a line terminator, so it does not
    // count. An alternation needs all its branches anchored: "^a|b" is not. A sequence is judged
    // by its first child, which must exist.
    switch (n.kind()) {
      case ReNodeKind::Start:
        return !mode.multiline;
      case ReNodeKind::Sequence:
        return anchored(n.children().front(), mode);
      case ReNodeKind::Alternation:
        return std::all_of(n.children().begin(), n.children().end(),
                           [&](const ReNode& c) { return anchored(c, mode); });
      case ReNodeKind::Capture:
      case ReNodeKind::Group:
        return anchored(n.body(), mode);
      case ReNodeKind::ModifierGroup:
        return anchored(n.body(), apply(mode, n));
      default:
        return false;
    }
  }

  // ---- emission ----

  // The instruction of a single code-point test.
  void emit_single(const ReNode& n, Dir dir, const Mode& mode) {
    // Pushes exactly one instruction in all cases. emit_quantifier relies on that when it looks at
    // `pc() - 1` for the atom and takes the next index as the continuation.
    const bool back = dir == Dir::Backward;
    if (n.kind() == ReNodeKind::Dot) {
      if (mode.dot_all) {
        push(back ? Op::AnyB : Op::Any);
      } else {
        push(back ? Op::DotB : Op::Dot);
      }
      return;
    }
    if (n.kind() == ReNodeKind::Char && !mode.ignore_case) {
      push(back ? Op::CharB : Op::Char, n.value);
      return;
    }
    const uint32_t set = set_of(n, mode);
    const CharSet& cs = p_.sets[set];
    // A set of one code point is a plain comparison.
    const int ascii_count = std::popcount(cs.ascii[0]) + std::popcount(cs.ascii[1]);
    // Under ignore case a character without other case forms, such as '1', has itself as the only
    // member, so the comparison can use the node's value. The next test does the same for a lone
    // non-ASCII code point, which sits in a range with equal ends.
    if (n.kind() == ReNodeKind::Char && cs.range_count == 0 && ascii_count == 1) {
      push(back ? Op::CharB : Op::Char, n.value);
      return;
    }
    if (n.kind() == ReNodeKind::Char && cs.range_count == 1 && ascii_count == 0 &&
        p_.ranges[cs.first_range].start == p_.ranges[cs.first_range].end) {
      push(back ? Op::CharB : Op::Char, n.value);
      return;
    }
    push(back ? Op::SetB : Op::Set, set);
  }

  // A run of literal code points, in pattern order.
  void emit_run(const std::vector<uint32_t>& run, Dir dir, const Mode& mode, const ReNode& one) {
    // `one` is the node of the only code point here. Going through emit_single gives it the set or
    // plain comparison that a lone character gets.
    if (run.size() == 1) {
      emit_single(one, dir, mode);
      return;
    }
    const CaseMode cm = case_mode(mode);
    bool folds = false;
    std::vector<uint32_t> eq;
    for (uint32_t c : run) {
      eq.clear();
      case_equivalents(cm, c, eq);
      // One code point with another case form makes the whole run a case-insensitive comparison;
      // "123" under i still compiles to the exact one.
      if (eq.size() > 1) folds = true;
    }
    const auto offset = static_cast<uint32_t>(p_.text.size());
    // A folding run is stored in canonical form, and the case mode travels with the instruction so
    // that subject code points can be canonicalised the same way before comparing.
    for (uint32_t c : run) p_.text.push_back(folds ? canonicalize(cm, c) : c);
    const bool back = dir == Dir::Backward;
    if (folds) {
      push(back ? Op::StrIB : Op::StrI, offset, static_cast<uint32_t>(run.size()),
           static_cast<uint8_t>(cm));
    } else {
      push(back ? Op::StrB : Op::Str, offset, static_cast<uint32_t>(run.size()));
    }
  }

  void emit_sequence(const ReNode& n, Dir dir, const Mode& mode, const Follow& follow) {
    const auto& kids = n.children();
    const size_t k = kids.size();
    // What may follow each child (forward only): the first code points of the terms
    // after it, and the sequence's own follow when those can all be empty.
    std::vector<Follow> follows(k);
    if (dir == Dir::Forward) {
      Follow after = follow;
      // Runs from right to left, as each entry needs the one after it. In "a*bc" with nothing
      // known beyond, 'c' has an unknown follow, 'b' gets {c} and "a*" gets {b}. If a child can be
      // empty, its own first code points are joined with what follows it; if that is unknown, so
      // is the result.
      for (size_t i = k; i-- > 0;) {
        if (stopped()) return;
        follows[i] = after;
        const FirstInfo f = first(kids[i], mode);
        Follow before;
        before.firsts = f.firsts;
        if (!f.nullable) {
          before.known = true;
        } else if (after.known) {
          unite(before.firsts, after.firsts);
          before.known = true;
        }
        after = before;
      }
    }
    std::vector<uint32_t> run;
    const ReNode* last = nullptr;
    // Adjacent characters are gathered into one string comparison. It has to be flushed before any
    // other child is emitted and once more after the loop, or the text would land out of order or
    // be lost. Backward emission meets the characters last to first, so the run is turned back
    // into pattern order.
    auto flush = [&] {
      if (!run.empty()) {
        if (dir == Dir::Backward) std::reverse(run.begin(), run.end());
        emit_run(run, dir, mode, *last);
        run.clear();
      }
    };
    for (size_t j = 0; j < k; ++j) {
      if (stopped()) return;
      const size_t i = dir == Dir::Forward ? j : k - 1 - j;
      const ReNode& child = kids[i];
      if (child.kind() == ReNodeKind::Char) {
        run.push_back(child.value);
        last = &child;
        continue;
      }
      flush();
      emit(child, dir, mode, follows[i]);
    }
    flush();
  }

  void emit_alternation(const ReNode& n, Dir dir, const Mode& mode, const Follow& follow) {
    // For "a|b" forward the code is 0 Guard, 1 Split, 2 Char a, 3 Jmp, 4 Guard, 5 Char b, 6 Jmp, 7
    // Fail, with both jumps going to 8. The first Guard and the Split lead to 4, the second Guard
    // to 7. Guard stands before Split so that an alternative the next code point rules out is
    // skipped without leaving a choice behind.
    const auto& alts = n.children();
    std::vector<uint32_t> to_end;
    uint32_t pending_guard = kNone;
    uint32_t pending_split = kNone;
    bool last_guarded = false;
    for (size_t i = 0; i < alts.size(); ++i) {
      const bool is_last = i + 1 == alts.size();
      // The previous alternative's exits could not be filled in when they were pushed, because the
      // start of this one was not known yet.
      if (pending_guard != kNone) p_.code[pending_guard].b = pc();
      if (pending_split != kNone) p_.code[pending_split].a = pc();
      pending_guard = pending_split = kNone;
      // `firsts` describes the leading code point, which a backward match reaches last, so only
      // forward code is guarded. An alternative that can be empty gets no guard, as it may succeed
      // before any code point.
      if (dir == Dir::Forward) {
        const FirstInfo f = first(alts[i], mode);
        if (!f.nullable) {
          pending_guard = push(Op::Guard, add_firsts(f.firsts));
          last_guarded = is_last;
        }
      }
      if (!is_last) pending_split = push(Op::Split);
      emit(alts[i], dir, mode, follow);
      // The last alternative normally falls through to the end. When it is guarded it needs a jump
      // as well, to get over the Fail that its guard leads to.
      if (!is_last || last_guarded) to_end.push_back(push(Op::Jmp));
    }
    if (last_guarded) {
      p_.code[pending_guard].b = pc();
      push(Op::Fail);
    }
    for (uint32_t j : to_end) p_.code[j].a = pc();
  }

  void emit_quantifier(const ReNode& n, Dir dir, const Mode& mode, const Follow& follow) {
    const uint32_t min = n.value;
    const uint32_t max = n.has_max ? n.max : kNone;
    // "{0}" emits nothing at all, so captures in the body are never written.
    if (n.has_max && n.max == 0) return;
    if (min == 1 && max == 1) {
      emit(n.body(), dir, mode, follow);
      return;
    }
    Mode atom_mode = mode;
    // A body that tests one code point needs no loop registers: the Fixed instruction is followed
    // directly by its single atom, and `cont_pc` is the instruction after that.
    if (const ReNode* atom = fixed_atom(n.body(), atom_mode)) {
      FixedInfo info;
      info.min = min;
      info.max = max;
      info.greedy = n.flag;
      if (dir == Dir::Forward && follow.known) info.follow = add_firsts(follow.firsts);
      p_.fixed.push_back(info);
      const auto index = static_cast<uint32_t>(p_.fixed.size() - 1);
      push(n.flag ? Op::FixedGreedy : Op::FixedLazy, index);
      emit_single(*atom, dir, atom_mode);
      p_.fixed[index].cont_pc = pc();
      p_.fixed[index].back = dir == Dir::Backward;
      if (p_.fixed[index].follow != kNone)
        p_.fixed[index].follow_disjoint =
            disjoint(p_.code[pc() - 1], p_.firsts[p_.fixed[index].follow]);
      return;
    }
    LoopInfo info;
    info.min = min;
    info.max = max;
    info.greedy = n.flag;
    // "*" needs no counter. "+" does, since it has a minimum, and so does any loop with an upper
    // bound.
    if (min > 0 || max != kNone) info.count_reg = new_register();
    info.start_reg = new_register();
    const Summary s = summary(n.body());
    // An iteration must not see or keep captures of the one before: after "(?:(a)|b)*" matches
    // "ab", group 1 is unset. Clearing is left out when the body has no back-reference to read an
    // old value and sets all its groups anyway. For groups 2 to 3 the slots cleared are 4 to 7.
    if (s.has_groups() && (s.has_backref || !s.all_groups_set)) {
      info.clear_lo = 2 * s.min_group;
      info.clear_hi = 2 * s.max_group + 1;
    }
    const FirstInfo body_first = first(n.body(), mode);
    if (dir == Dir::Forward && !body_first.nullable)
      info.body_firsts = add_firsts(body_first.firsts);
    // The entry is stored before the body is emitted, because nested loops append to the same
    // vector. From here on it is reached by index; a reference could dangle.
    p_.loops.push_back(info);
    const auto index = static_cast<uint32_t>(p_.loops.size() - 1);
    if (info.count_reg != kNone) push(Op::LoopInit, index);
    // The layout is LoopInit (only with a counter), Loop, LoopBody, the body, LoopEnd, and then
    // the exit.
    p_.loops[index].head_pc = push(Op::Loop, index);
    push(Op::LoopBody, index);
    Follow body_follow;
    if (follow.known) {
      body_follow.known = true;
      // After the body comes either another iteration or whatever follows the loop. In
      // "(?:ab*)*c", the "b*" can be followed by 'a' or 'c'; leaving out either would rule out
      // valid matches.
      body_follow.firsts = body_first.firsts;
      unite(body_follow.firsts, follow.firsts);
    }
    emit(n.body(), dir, mode, body_follow);
    push(Op::LoopEnd, index);
    p_.loops[index].exit_pc = pc();
  }

  // `body_dir` belongs to the lookaround and not to the code around it, so the enclosing direction
  // has no say here.
  void emit_look(const ReNode& n, Dir body_dir, const Mode& mode) {
    LookInfo info;
    info.positive = n.flag;
    info.reg = new_register();
    p_.looks.push_back(info);
    const auto index = static_cast<uint32_t>(p_.looks.size() - 1);
    push(Op::Look, index);
    // The body ends at LookEnd, which consumes nothing, so the terms after the lookaround must not
    // be passed on as its follow. In "(?=a*)b" the 'b' is matched from where the lookahead began,
    // not after the 'a's.
    emit(n.body(), body_dir, mode, Follow{});
    push(Op::LookEnd, index);
    p_.looks[index].end_pc = pc();
  }

  // Strings (longer first), then one code point, then the empty string: the strings are
  // one StrSet instruction that tries only those whose first (or, backward, last) code
  // point is the subject's.
  void emit_class_set_strings(const ReNode& n, Dir dir, const Mode& mode) {
    const ClassSetStrings& s = n.class_set();
    const bool back = dir == Dir::Backward;
    // String sets come only from v mode, so ignoring case means full folding here and never the
    // legacy mapping.
    const CaseMode cm = mode.ignore_case ? CaseMode::Fold : CaseMode::Exact;
    std::vector<uint32_t> branches;  // 0 strings, 1 set, 2 empty
    if (!s.strings.empty()) branches.push_back(0);
    if (!s.ranges.empty()) branches.push_back(1);
    if (s.has_empty) branches.push_back(2);
    std::vector<uint32_t> to_end;
    uint32_t pending_split = kNone;
    for (size_t b = 0; b < branches.size(); ++b) {
      if (pending_split != kNone) p_.code[pending_split].a = pc();
      // Each branch but the last leaves a choice to go on to the next one, which is what gives
      // strings priority over the set and the set over the empty string.
      pending_split = b + 1 < branches.size() ? push(Op::Split) : kNone;
      if (branches[b] == 0) {
        StringSet set;
        set.first_entry = static_cast<uint32_t>(p_.string_entries.size());
        for (const auto& str : s.strings) {
          StringEntry e;
          e.key = back ? str.back() : str.front();
          e.offset = static_cast<uint32_t>(p_.text.size());
          e.length = static_cast<uint32_t>(str.size());
          p_.text.insert(p_.text.end(), str.begin(), str.end());
          p_.string_entries.push_back(e);
        }
        set.entry_count = static_cast<uint32_t>(s.strings.size());
        // Groups entries with the same key while the stable order keeps the given one within a
        // key: "abc", "xy", "ab" become "abc", "ab", "xy". An unstable sort could try "ab" before
        // "abc". Only this set's tail of the shared vector is sorted.
        std::stable_sort(p_.string_entries.begin() + set.first_entry, p_.string_entries.end(),
                         [](const StringEntry& a, const StringEntry& b) { return a.key < b.key; });
        p_.string_sets.push_back(set);
        push(back ? Op::StrSetB : Op::StrSet, static_cast<uint32_t>(p_.string_sets.size() - 1), 0,
             static_cast<uint8_t>(cm));
      } else if (branches[b] == 1) {
        push(back ? Op::SetB : Op::Set, set_of(n, mode));
      }
      if (b + 1 < branches.size()) to_end.push_back(push(Op::Jmp));
    }
    if (branches.empty()) push(Op::Fail);
    for (uint32_t j : to_end) p_.code[j].a = pc();
  }

  uint8_t word_flag(const Mode& mode) const { return mode.ignore_case && unicode_ ? 1 : 0; }

  void emit(const ReNode& n, Dir dir, const Mode& mode, const Follow& follow) {
    // Checked on each node, so a cancel also ends deep recursion quickly.
    if (stopped()) return;
    const bool back = dir == Dir::Backward;
    switch (n.kind()) {
      case ReNodeKind::Sequence:
        emit_sequence(n, dir, mode, follow);
        return;
      case ReNodeKind::Alternation:
        emit_alternation(n, dir, mode, follow);
        return;
      case ReNodeKind::Char:
      case ReNodeKind::Dot:
      case ReNodeKind::Class:
        emit_single(n, dir, mode);
        return;
      case ReNodeKind::ClassSetStrings:
        if (single_test(n)) {
          emit_single(n, dir, mode);
        } else {
          emit_class_set_strings(n, dir, mode);
        }
        return;
      case ReNodeKind::Quantifier:
        emit_quantifier(n, dir, mode, follow);
        return;
      case ReNodeKind::Capture: {
        // Group n owns slots 2n and 2n + 1, for its start and end. Backward code reaches the end
        // of the group first, so for group 1 it writes slot 3 on entry and slot 2 on exit. The
        // last operand marks the opening Save.
        const uint32_t open = back ? 2 * n.value + 1 : 2 * n.value;
        const uint32_t close = back ? 2 * n.value : 2 * n.value + 1;
        push(Op::Save, open, 0, 1);
        // A Save consumes nothing, so what follows the capture also follows its body.
        emit(n.body(), dir, mode, follow);
        push(Op::Save, close);
        return;
      }
      case ReNodeKind::Group:
        emit(n.body(), dir, mode, follow);
        return;
      case ReNodeKind::ModifierGroup:
        emit(n.body(), dir, apply(mode, n), follow);
        return;
      case ReNodeKind::Start:
        push(Op::LineStart, 0, 0, mode.multiline ? 1 : 0);
        return;
      case ReNodeKind::End:
        push(Op::LineEnd, 0, 0, mode.multiline ? 1 : 0);
        return;
      case ReNodeKind::WordBoundary:
        push(Op::WordBoundary, 0, 0, word_flag(mode));
        return;
      case ReNodeKind::NotWordBoundary:
        push(Op::NotWordBoundary, 0, 0, word_flag(mode));
        return;
      case ReNodeKind::Lookahead:
        emit_look(n, Dir::Forward, mode);
        return;
      case ReNodeKind::Lookbehind:
        emit_look(n, Dir::Backward, mode);
        return;
      case ReNodeKind::Backref:
        // A reference to a group the pattern does not have matches the empty string.
        if (n.value >= 1 && n.value <= p_.capture_count)
          push(back ? Op::BackrefB : Op::Backref, n.value, 0,
               static_cast<uint8_t>(case_mode(mode)));
        return;
      case ReNodeKind::NamedBackref: {
        const std::string name = utf8_of(std::u32string_view(n.name()));
        // A name may belong to several groups, so the numbers of all of them are stored as one
        // slice of `p_.groups`. If none has the name, no instruction is emitted and the reference
        // matches the empty string.
        const auto offset = static_cast<uint32_t>(p_.groups.size());
        for (const GroupName& g : names_)
          if (std::string_view(g.name) == name) p_.groups.push_back(g.index);
        const auto count = static_cast<uint32_t>(p_.groups.size()) - offset;
        if (count > 0)
          push(back ? Op::NamedBackrefB : Op::NamedBackref, offset, count,
               static_cast<uint8_t>(case_mode(mode)));
        return;
      }
      case ReNodeKind::Empty:
        return;
    }
  }

  /// One unit of compile work, and whether a cancel has stopped the compile.
  bool stopped() { return cancel_ != nullptr && cancel_->stop(); }

  Program& p_;
  const std::pmr::vector<GroupName>& names_;
  CompileCancel* cancel_;
  bool unicode_ = false;
  bool sets_mode_ = false;
  // Finds an existing CharSet by its ranges, compared by start and then end, so only identical
  // lists share an index.
  std::map<std::vector<CodePointRange>, uint32_t,
           decltype([](const std::vector<CodePointRange>& a, const std::vector<CodePointRange>& b) {
             return std::lexicographical_compare(
                 a.begin(), a.end(), b.begin(), b.end(),
                 [](const CodePointRange& x, const CodePointRange& y) {
                   return x.start != y.start ? x.start < y.start : x.end < y.end;
                 });
           })>
      set_index_;
  std::unordered_map<const ReNode*, uint32_t> node_set_;
  std::unordered_map<const ReNode*, FirstInfo> first_memo_;
  std::unordered_map<const ReNode*, Summary> summary_memo_;
};

}  // namespace

void compile_program(const ReNode& root, const ReFlags& flags, uint32_t capture_count,
                     const std::pmr::vector<GroupName>& names, Program& out,
                     CompileCancel* cancel) {
  // Must be set before `run`, because number references are checked against it while emitting.
  out.capture_count = capture_count;
  // The first registers are the capture slots, two per group with group 0 for the whole match.
  // With 2 groups they are 0 to 5, and the first register handed to a loop or lookaround is 6.
  out.register_count = 2 * (capture_count + 1);
  Compiler compiler(out, flags, names, cancel);
  compiler.run(root, flags);
}

size_t Program::size_bytes() const {
  // Counts capacity rather than size, so the result covers memory the vectors have reserved but
  // not filled.
  return sizeof(Program) + code.capacity() * sizeof(Insn) + text.capacity() * sizeof(char32_t) +
         sets.capacity() * sizeof(CharSet) + ranges.capacity() * sizeof(CodePointRange) +
         firsts.capacity() * sizeof(Firsts) + loops.capacity() * sizeof(LoopInfo) +
         fixed.capacity() * sizeof(FixedInfo) + looks.capacity() * sizeof(LookInfo) +
         groups.capacity() * sizeof(uint32_t) + string_sets.capacity() * sizeof(StringSet) +
         string_entries.capacity() * sizeof(StringEntry);
}

}  // namespace fenk_js_engine::regexp
