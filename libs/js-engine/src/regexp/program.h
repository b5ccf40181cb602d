#pragma once
// The compact program a pattern tree is compiled into, and that the matcher runs: a
// vector of fixed-size instructions over side tables (literal text, class sets, loops,
// lookarounds).

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "regexp/node.h"

namespace fenk_js_engine::regexp {

/// How two code points are compared: exactly, by ECMAScript's non-unicode Canonicalize
/// (legacy patterns under i), or by simple case folding (u and v patterns under i).
enum class CaseMode : uint8_t { Exact = 0, Legacy = 1, Fold = 2 };

enum class Op : uint8_t {
  // Consuming tests; the _B forms read the code point before pos and move left (the
  // bodies of lookbehinds run backward).
  Char,
  CharB,  // a: code point
  Str,
  StrB,  // a: offset in `text`, b: length; exact
  StrI,
  StrIB,  // as Str, subject canonicalised by CaseMode x; text holds canonical forms
  Any,
  AnyB,  // any code point
  Dot,
  DotB,  // any but a line terminator
  Set,
  SetB,  // a: index in `sets`
  // Assertions.
  LineStart,     // x: multiline
  LineEnd,       // x: multiline
  WordBoundary,  // x: word characters include U+017F and U+212A (i with u or v)
  NotWordBoundary,
  // Control.
  Jmp,          // a: target
  Split,        // a: the other branch; pushes it as a choice
  Guard,        // a: index in `firsts`, b: where to go when pos cannot start the branch
  Save,         // a: register; x: 1 when it opens a group (charged)
  LoopInit,     // a: index in `loops`
  Loop,         // a: index in `loops`; decides whether to run one more iteration
  LoopBody,     // a: index in `loops`; starts an iteration
  LoopEnd,      // a: index in `loops`; ends an iteration
  FixedGreedy,  // a: index in `fixed`; the atom is the next instruction
  FixedLazy,    // as FixedGreedy
  Look,         // a: index in `looks`; opens a lookaround
  LookEnd,      // a: index in `looks`; its body matched
  StrSet,
  StrSetB,  // a: index in `string_sets`, x: CaseMode; the strings of a v-mode class
  Backref,
  BackrefB,  // a: group, x: CaseMode
  NamedBackref,
  NamedBackrefB,  // a: offset in `groups`, b: count, x: CaseMode
  Match,
  Fail,
};

struct Insn {
  Op op = Op::Fail;
  uint8_t x = 0;
  uint16_t pad = 0;
  uint32_t a = 0;
  uint32_t b = 0;
};

inline constexpr uint32_t kNone = 0xFFFFFFFF;

/// A compiled class: a bitmap of its ASCII members and its members from U+0080 up as
/// sorted, disjoint ranges in `Program::ranges`.
struct CharSet {
  uint64_t ascii[2] = {0, 0};
  uint32_t first_range = 0;
  uint32_t range_count = 0;
};

/// The code points that can come first at some point: ASCII ones by bitmap, and whether
/// any code point from U+0080 up can.
struct Firsts {
  uint64_t ascii[2] = {0, 0};
  bool non_ascii = false;
  bool contains(uint32_t c) const {
    return c < 128 ? ((ascii[c >> 6] >> (c & 63)) & 1) != 0 : non_ascii;
  }
};

/// A quantified atom that is not a single code-point test.
struct LoopInfo {
  uint32_t min = 0;
  uint32_t max = 0;            // kNone: unbounded
  uint32_t count_reg = kNone;  // kNone when no count is needed (min 0, unbounded)
  uint32_t start_reg = 0;      // where the current iteration began
  uint32_t clear_lo = 1;       // capture registers cleared when an iteration starts
  uint32_t clear_hi = 0;
  uint32_t head_pc = 0;          // the Loop instruction
  uint32_t exit_pc = 0;          // after the LoopEnd
  uint32_t body_firsts = kNone;  // what a non-empty iteration must start with, if known
  bool greedy = true;
};

/// A quantified single code-point test, repeated without choice records per iteration.
struct FixedInfo {
  uint32_t min = 0;
  uint32_t max = 0;         // kNone: unbounded
  uint32_t cont_pc = 0;     // after the atom
  uint32_t follow = kNone;  // what the continuation must start with, if known (forward only)
  bool greedy = true;
  bool back = false;  // the atom reads backward
  // No code point the atom accepts can begin the continuation: of the run it consumed,
  // only the longest can be followed, so every shorter one fails without looking.
  bool follow_disjoint = false;
};

/// The strings of a v-mode class, for trying only those that can match at a position:
/// entries sorted by their key (the first code point, or the last for a backward match),
/// and for equal keys in the class's order (longer strings first).
struct StringSet {
  uint32_t first_entry = 0;
  uint32_t entry_count = 0;
};

struct StringEntry {
  uint32_t key = 0;
  uint32_t offset = 0;  // in `text`
  uint32_t length = 0;
};

struct LookInfo {
  uint32_t reg = 0;     // holds the stack index of the lookaround's record
  uint32_t end_pc = 0;  // after the LookEnd
  bool positive = true;
};

/// A compiled pattern. Every table is allocated from the memory resource the pattern was
/// compiled with.
struct Program {
  explicit Program(std::pmr::memory_resource* mr)
      : code(mr),
        text(mr),
        sets(mr),
        ranges(mr),
        firsts(mr),
        loops(mr),
        fixed(mr),
        looks(mr),
        groups(mr),
        string_sets(mr),
        string_entries(mr) {}

  std::pmr::vector<Insn> code;
  std::pmr::vector<char32_t> text;
  std::pmr::vector<CharSet> sets;
  std::pmr::vector<CodePointRange> ranges;
  std::pmr::vector<Firsts> firsts;
  std::pmr::vector<LoopInfo> loops;
  std::pmr::vector<FixedInfo> fixed;
  std::pmr::vector<LookInfo> looks;
  std::pmr::vector<uint32_t> groups;
  std::pmr::vector<StringSet> string_sets;
  std::pmr::vector<StringEntry> string_entries;

  uint32_t capture_count = 0;
  /// Registers: 2 per capture slot (slot 0 included), then loop and lookaround registers.
  uint32_t register_count = 2;

  /// Start positions worth an attempt: when `prefilter` is set, a match must begin with a
  /// code point in `start`.
  bool prefilter = false;
  Firsts start;
  /// Every match begins at position 0 (the pattern starts with ^ outside multiline mode).
  bool anchored = false;
  /// The pattern starts with \b and every code point in `start` is a word character, so
  /// a match begins only where the code point before is not one: 0 no such rule, 1 with
  /// ASCII word characters, 2 with those of i under u or v.
  uint8_t start_boundary = 0;

  /// Bytes held by the program's tables.
  size_t size_bytes() const;

  bool set_contains(uint32_t index, uint32_t c) const {
    const CharSet& s = sets[index];
    if (c < 128) return ((s.ascii[c >> 6] >> (c & 63)) & 1) != 0;
    const CodePointRange* lo = ranges.data() + s.first_range;
    const CodePointRange* hi = lo + s.range_count;
    while (lo < hi) {  // first range whose end is >= c
      const CodePointRange* mid = lo + (hi - lo) / 2;
      if (mid->end < c) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo != ranges.data() + s.first_range + s.range_count && lo->start <= c;
  }
};

struct ReFlags;
struct CompileCancel;

/// Translates the pattern tree into `out` (an empty program). Recurses over the tree,
/// whose height the parser's nesting limit bounds. With `cancel`, a cancelled compile stops
/// emitting and leaves `cancel->cancelled` set (the program is then unusable).
void compile_program(const ReNode& root, const ReFlags& flags, uint32_t capture_count,
                     const std::pmr::vector<GroupName>& names, Program& out,
                     CompileCancel* cancel = nullptr);

}  // namespace fenk_js_engine::regexp
