/*
 * Runs a compiled regular expression over a subject by backtracking, counting steps against an
 * allowance. A Matcher owns the registers, the stack of choice records and the trail of
 * overwritten register values, and keeps their storage from one run to the next; a short-lived Vm,
 * instantiated for one-byte or wide code points, does the matching on them. search_or_attempt
 * reserves the registers, runs the Vm at one position or scanning onward, then records the match
 * bounds and turns the outcome into a result. Captures are read from the registers, so fetch them
 * before the same Matcher runs again.
 */
#include "regexp/matcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fenk_js_engine/error.h"
#include "regexp/casing.h"
#include "regexp/program.h"
#include "regexp/text.h"

namespace fenk_js_engine::regexp {

namespace {

// Marks a capture register that holds no position. Subjects must be shorter than this value, which
// search_or_attempt enforces, so no real position can equal it.
constexpr uint32_t kUnset = 0xFFFFFFFF;

// Kinds of choice records, kept in the top four bits of Choice::pc.
constexpr uint32_t kPlain = 0;
constexpr uint32_t kFixedGreedy = 1;
constexpr uint32_t kFixedLazy = 2;
constexpr uint32_t kLook = 3;
constexpr uint32_t kStrings = 4;
// The low 28 bits hold a pc for kPlain and kStrings, and an index into the fixed or look table for
// the other kinds. A kLook record for entry 5 is 0x30000005; an index of 2^28 or more would spill
// into the kind.
constexpr uint32_t kKindShift = 28;
constexpr uint32_t kIndexMask = (uint32_t{1} << kKindShift) - 1;

// NoMatch lets a scan move on to the next position; the last three end the whole run and are
// passed up unchanged.
enum class Outcome : uint8_t { NoMatch, Matched, StepLimit, StackLimit, Cancelled };

}  // namespace

std::string_view limit_message(MatchLimit limit) {
  switch (limit) {
    case MatchLimit::Steps:
      return "regular expression step limit exceeded (possible catastrophic backtracking)";
    case MatchLimit::Stack:
      return "regular expression recursion limit exceeded (pattern too deeply nested)";
    case MatchLimit::Cancelled:
      break;
  }
  return kCancelledText;
}

// ASCII text serves as it is, one byte per code point, and storage stays untouched. Other text is
// decoded into storage, and the subject is built on that.
Subject make_subject(std::string_view utf8, std::u32string& storage) {
  if (is_ascii(utf8)) return Subject::ascii(utf8);
  storage = decode_utf8(utf8);
  return Subject::code_points(storage);
}

// The limit is in bytes and covers choice records and trail entries together; registers are not
// counted against it.
Matcher::Matcher(std::pmr::memory_resource* memory, size_t stack_limit)
    : mr_(memory), stack_limit_(stack_limit) {}

// The memory resource must outlive the matcher, because the buffers go back to it here with the
// same size and alignment they were allocated with.
Matcher::~Matcher() {
  auto release = [&](auto& b) {
    if (b.data != nullptr)
      mr_->deallocate(b.data, b.capacity * sizeof(*b.data), alignof(decltype(*b.data)));
  };
  release(regs_);
  release(stack_);
  release(trail_);
}

// Returns false when the buffer has reached its bound, which the callers turn into StackLimit.
// Elements are moved with memcpy, so T must stay trivially copyable, and pointers into the old
// block die here.
template <typename T>
bool Matcher::grow(Buffer<T>& b) {
  // Never hold more than the bound allows for this buffer alone.
  const size_t most = std::max<size_t>(stack_limit_ / sizeof(T), 1);
  if (b.capacity >= most) return false;
  // Capacity goes 64, 128, 256 and so on, cut to the bound: with 16-byte elements and a limit of
  // 1000 bytes the first block holds 62.
  const size_t want = std::min(most, std::max<size_t>(b.capacity * 2, 64));
  auto* fresh = static_cast<T*>(mr_->allocate(want * sizeof(T), alignof(T)));
  if (b.size > 0) std::memcpy(fresh, b.data, b.size * sizeof(T));
  if (b.data != nullptr) mr_->deallocate(b.data, b.capacity * sizeof(T), alignof(T));
  b.data = fresh;
  b.capacity = want;
  return true;
}

// Old values are not carried over, since an attempt resets the capture registers itself. This must
// happen before a run, not during one, because the Vm keeps a raw pointer to the registers.
void Matcher::reserve_registers(uint32_t count) {
  if (regs_.capacity >= count) return;
  auto* fresh = static_cast<uint32_t*>(mr_->allocate(count * sizeof(uint32_t), alignof(uint32_t)));
  if (regs_.data != nullptr)
    mr_->deallocate(regs_.data, regs_.capacity * sizeof(uint32_t), alignof(uint32_t));
  regs_.data = fresh;
  regs_.capacity = count;
}

// Counts what is allocated, not what is in use, so the figure stays up after a run has ended.
size_t Matcher::memory_bytes() const {
  return regs_.capacity * sizeof(uint32_t) + stack_.capacity * sizeof(Choice) +
         trail_.capacity * sizeof(TrailEntry);
}

// Group i has its start in register 2i and its end in 2i+1. Group 0 comes from the saved bounds
// instead, because the end of the whole match is not read from a register. The answer means
// something only after a run that matched.
std::optional<CaptureSpan> Matcher::capture(uint32_t i) const {
  if (i == 0) return CaptureSpan{match_start_, match_end_};
  if (i > capture_count_) return std::nullopt;
  const uint32_t s = regs_.data[2 * i];
  const uint32_t e = regs_.data[2 * i + 1];
  if (s == kUnset || e == kUnset) return std::nullopt;
  return CaptureSpan{s, e};
}

// The list has one entry more than the pattern has groups, with the whole match at index 0 and an
// empty entry for each group that took no part.
ReMatch Matcher::result() const {
  ReMatch m;
  m.start = match_start_;
  m.end = match_end_;
  for (uint32_t i = 0; i <= capture_count_; ++i) m.captures.push_back(capture(i));
  return m;
}

// One run of a program over a subject whose code points are of type C.
template <typename C>
class Vm {
 public:
  Vm(Matcher& m, const Program& p, const C* s, uint32_t n, uint64_t budget,
     const std::atomic<bool>* cancel, std::atomic<uint64_t>* cancel_reads)
      : m_(m),
        p_(p),
        code_(p.code.data()),
        s_(s),
        n_(n),
        budget_(budget),
        // With a flag to watch, the first charge reads it: a run already cancelled stops
        // before its first attempt.
        limit_(cancel != nullptr ? 0 : budget),
        cancel_(cancel),
        cancel_reads_(cancel_reads) {}

  uint64_t steps = 0;
  uint32_t end = 0;

  // Attempts positions from left to right and stops at the first outcome other than NoMatch,
  // limits included. Positions the prefilter rules out are passed over without an attempt but
  // still cost a step each.
  Outcome search(uint32_t from) {
    for (uint32_t at = from;; ++at) {
      // An anchored program can match at position 0 only, so later positions are charged for and
      // given up at once.
      if (p_.anchored && at > 0) return skip_to_end(at);
      if (p_.prefilter) {
        uint32_t q = at;
        if (p_.start_boundary != 0) {
          // Only word starts: the code point before must not be a word character.
          const bool wide_words = p_.start_boundary == 2;
          while (q < n_ &&
                 (!p_.start.contains(s_[q]) || (q > 0 && is_word_char(s_[q - 1], wide_words))))
            ++q;
        } else {
          while (q < n_ && !p_.start.contains(s_[q])) ++q;
        }
        // No remaining code point can begin a match. The end position is ruled out too, so a
        // program with a prefilter must be one that cannot match the empty string.
        if (q == n_) return skip_to_end(at);
        // One step per position passed over, the same as the charge with which an attempt begins,
        // so the prefilter saves time but not that part of the budget.
        steps += q - at;
        if (!within()) return stop_;
        at = q;
      }
      const Outcome o = attempt(at);
      if (o != Outcome::NoMatch) return o;
      // Tested after the attempt, so that the position at the very end is tried as well; an empty
      // match can begin there.
      if (at >= n_) return Outcome::NoMatch;
    }
  }

  // Tries one start position with fresh captures and empty stacks. The registers must already be
  // reserved for this program.
  Outcome attempt(uint32_t start) {
    uint32_t* regs = m_.regs_.data;
    const uint32_t capture_regs = 2 * (p_.capture_count + 1);
    // Both branches write kUnset to the same registers; the plain loop merely handles up to three
    // groups besides the whole match without a memset.
    if (capture_regs <= 8) {
      for (uint32_t r = 0; r < capture_regs; ++r) regs[r] = kUnset;
    } else {
      static_assert(kUnset == 0xFFFFFFFF);  // every byte 0xFF
      std::memset(regs, 0xFF, sizeof(uint32_t) * capture_regs);
    }
    // Lets search_or_attempt read back where a scan finally matched, which may lie beyond the
    // position it was given.
    regs[0] = start;
    m_.stack_.size = 0;
    m_.trail_.size = 0;
    if (!charge()) return stop_;
    const Outcome o = run(start);
    // The code-point tests and assertions count their steps without looking at the budget
    // (a straight run of them is as long as the pattern at most): it is looked at here.
    if ((o == Outcome::NoMatch || o == Outcome::Matched) && !within()) return stop_;
    return o;
  }

 private:
  // Positions from `at` to the end (inclusive) that cannot begin a match, one step each.
  Outcome skip_to_end(uint32_t at) {
    // With 10 code points and at = 4 this adds 7 steps, for positions 4 to 10.
    steps += static_cast<uint64_t>(n_) - at + 1;
    return within() ? Outcome::NoMatch : stop_;
  }

  // Whether the steps spent so far leave the run going; when not, `stop_` says why. The
  // budget and the cancel flag are looked at only when `steps` passes `limit_`, which is
  // never above the budget.
  bool within() { return steps <= limit_ || recheck(); }
  bool charge() {
    ++steps;
    return within();
  }

  // Slow path of within(). The budget is tested before the cancel flag, so a run that has
  // overspent reports StepLimit even when it was cancelled as well.
  [[gnu::cold, gnu::noinline]] bool recheck() {
    if (steps > budget_) {
      stop_ = Outcome::StepLimit;
      return false;
    }
    if (cancel_reads_ != nullptr && cancel_ != nullptr)
      cancel_reads_->fetch_add(1, std::memory_order_relaxed);
    if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
      stop_ = Outcome::Cancelled;
      return false;
    }
    if (cancel_ == nullptr) {
      limit_ = budget_;
    } else {
      // Moves the threshold ahead, so the steps up to it cost one comparison each and no atomic
      // read.
      limit_ = next_cancel_check(steps, budget_);
    }
    return true;
  }

  // Charges the code points a literal comparison read: all `k` that matched, and the one
  // that did not when the comparison stopped short of `length`.
  bool charge_compared(uint32_t k, uint32_t length) {
    // A comparison of length 5 that fails on its third code point has k = 2 and costs 3 steps; a
    // full match costs 5.
    steps += k < length ? k + 1 : k;
    return within();
  }

  uint32_t canon(CaseMode mode, uint32_t c) const {
    if (c < 128) return ascii_canonical_table(mode)[c];
    return canonicalize(mode, c);
  }

  // Tests one code point against the atom of a fixed loop, whichever way the loop runs. The caller
  // must have checked that the code point exists.
  bool test(const Insn& atom, uint32_t c) const {
    switch (atom.op) {
      case Op::Char:
      case Op::CharB:
        return c == atom.a;
      case Op::Any:
      case Op::AnyB:
        return true;
      case Op::Dot:
      case Op::DotB:
        return !is_line_terminator(c);
      case Op::Set:
      case Op::SetB:
        return p_.set_contains(atom.a, c);
      default:
        return false;
    }
  }

  // How many code points from `from` (forward) pass the atom, up to `limit`.
  uint32_t consume_forward(const Insn& atom, uint32_t from, uint32_t limit) const {
    const C* s = s_ + from;
    uint32_t j = 0;
    switch (atom.op) {
      case Op::Char:
        while (j < limit && s[j] == atom.a) ++j;
        return j;
      case Op::Any:
        return limit;
      case Op::Dot:
        while (j < limit && !is_line_terminator(s[j])) ++j;
        return j;
      case Op::Set: {
        const CharSet& cs = p_.sets[atom.a];
        for (; j < limit; ++j) {
          const uint32_t c = s[j];
          if (c < 128) {
            // The ASCII part of a set is a bitmap with 64 code points to a word: 'a' is 97, so
            // word 1, bit 33.
            if (((cs.ascii[c >> 6] >> (c & 63)) & 1) == 0) break;
          } else if (!p_.set_contains(atom.a, c)) {
            break;
          }
        }
        return j;
      }
      default:
        return 0;
    }
  }

  // Reads from - 1, then from - 2 and so on, so limit must not exceed from.
  uint32_t consume_backward(const Insn& atom, uint32_t from, uint32_t limit) const {
    uint32_t j = 0;
    while (j < limit && test(atom, s_[from - 1 - j])) ++j;
    return j;
  }

  // Saves where to resume and how long the trail is now, which is what lets the fail path restore
  // the registers. The meaning of count depends on the kind: a run length for the fixed kinds, the
  // next entry for kStrings.
  bool push_choice(uint32_t kind, uint32_t index, uint32_t pos, uint32_t count = 0) {
    auto& st = m_.stack_;
    // Stack and trail share one limit, so this sum must match the one in set_reg.
    if ((st.size + 1) * sizeof(Matcher::Choice) + m_.trail_.size * sizeof(Matcher::TrailEntry) >
        m_.stack_limit_)
      return false;
    if (st.size == st.capacity && !m_.grow(st)) return false;
    st.data[st.size++] = {index | (kind << kKindShift), pos, static_cast<uint32_t>(m_.trail_.size),
                          count};
    return true;
  }

  // Writes a register, remembering its old value while some choice could undo the write.
  bool set_reg(uint32_t r, uint32_t v) {
    // With no choice record left there is nothing to return to, so the old value need not be kept;
    // the next attempt resets the captures.
    if (m_.stack_.size > 0) {
      auto& tr = m_.trail_;
      if (m_.stack_.size * sizeof(Matcher::Choice) + (tr.size + 1) * sizeof(Matcher::TrailEntry) >
          m_.stack_limit_)
        return false;
      if (tr.size == tr.capacity && !m_.grow(tr)) return false;
      tr.data[tr.size++] = {r, m_.regs_.data[r]};
    }
    m_.regs_.data[r] = v;
    return true;
  }

  // Goes from newest to oldest, so a register written twice ends with its earliest value: unset,
  // then 5, then 9 is undone to 5 and then to unset.
  void undo_to(uint32_t mark) {
    auto& tr = m_.trail_;
    uint32_t* regs = m_.regs_.data;
    while (tr.size > mark) {
      --tr.size;
      regs[tr.data[tr.size].reg] = tr.data[tr.size].old;
    }
  }

  // With kNone nothing is known about what follows, so any position will do. With a set, the end
  // of the subject fails, because a code point is required there.
  bool follow_ok(uint32_t follow, uint32_t at) const {
    return follow == kNone || (at < n_ && p_.firsts[follow].contains(s_[at]));
  }

  // Used for backreferences, where both sides come from the subject and so both need folding.
  bool compare(CaseMode mode, uint32_t a, uint32_t b) const {
    return a == b || (mode != CaseMode::Exact && canon(mode, a) == canon(mode, b));
  }

  // Tries the strings of a StrSet whose key is the subject's code point at pos, from
  // entry `from` (kNone: the first), in order. On a match moves pos and, when later
  // candidates remain, pushes a choice to resume with them.
  Outcome try_strings(const Insn& in, uint32_t self, uint32_t& pos, uint32_t from) {
    const bool back = in.op == Op::StrSetB;
    if (back ? pos == 0 : pos >= n_) return Outcome::NoMatch;
    const auto mode = static_cast<CaseMode>(in.x);
    // Going backward, strings are looked up by the code point just before pos, the last one they
    // would cover.
    const uint32_t key = canon(mode, back ? s_[pos - 1] : s_[pos]);
    const StringSet& set = p_.string_sets[in.a];
    const StringEntry* first = p_.string_entries.data() + set.first_entry;
    const StringEntry* last = first + set.entry_count;
    // The binary search needs the entries of a set sorted by key. Within one key their order is
    // the order of preference, so it must be kept.
    const StringEntry* lo = std::lower_bound(
        first, last, key, [](const StringEntry& e, uint32_t k) { return e.key < k; });
    const StringEntry* hi = lo;
    while (hi < last && hi->key == key) ++hi;
    for (const StringEntry* e = from == kNone ? lo : first + from; e < hi; ++e) {
      // Each candidate costs a step of its own, even one that turns out too long for the room
      // left.
      if (!charge()) return stop_;
      if (back ? pos < e->length : n_ - pos < e->length) continue;
      const C* s = back ? s_ + pos - e->length : s_ + pos;
      const char32_t* t = p_.text.data() + e->offset;
      uint32_t k = 0;
      while (k < e->length && canon(mode, s[k]) == t[k]) ++k;
      if (!charge_compared(k, e->length)) return stop_;
      if (k < e->length) continue;
      // Pushed before pos moves, since the remaining candidates start from the same place. The
      // entry is stored relative to the set's first one, which is how the loop above takes it
      // back.
      if (e + 1 < hi && !push_choice(kStrings, self, pos, static_cast<uint32_t>(e + 1 - first)))
        return Outcome::StackLimit;
      pos = back ? pos - e->length : pos + e->length;
      return Outcome::Matched;
    }
    return Outcome::NoMatch;
  }

  // The interpreter loop. Inside the switch, continue goes on to the next instruction, while break
  // means this path has failed and falls through to the fail label. Limits leave by return.
  Outcome run(uint32_t start) {
    uint32_t pc = 0;
    uint32_t pos = start;
    uint32_t* regs = m_.regs_.data;
    for (;;) {
      const Insn& in = code_[pc];
      switch (in.op) {
        case Op::Char:
          if (pos < n_ && s_[pos] == in.a) {
            ++pos;
            ++steps;
            ++pc;
            continue;
          }
          break;
        case Op::CharB:
          if (pos > 0 && s_[pos - 1] == in.a) {
            --pos;
            ++steps;
            ++pc;
            continue;
          }
          break;
        case Op::Str: {
          // Since pos never exceeds n_, the subtraction cannot wrap; the test also keeps the
          // comparison inside the subject.
          if (n_ - pos < in.b) break;
          const char32_t* t = p_.text.data() + in.a;
          const C* s = s_ + pos;
          uint32_t k = 0;
          while (k < in.b && s[k] == t[k]) ++k;
          if (!charge_compared(k, in.b)) return stop_;
          if (k < in.b) break;
          pos += in.b;
          ++pc;
          continue;
        }
        case Op::StrB: {
          if (pos < in.b) break;
          const char32_t* t = p_.text.data() + in.a;
          const C* s = s_ + pos - in.b;
          uint32_t k = 0;
          while (k < in.b && s[k] == t[k]) ++k;
          if (!charge_compared(k, in.b)) return stop_;
          if (k < in.b) break;
          pos -= in.b;
          ++pc;
          continue;
        }
        case Op::StrI:
        case Op::StrIB: {
          const bool back = in.op == Op::StrIB;
          if (back ? pos < in.b : n_ - pos < in.b) break;
          const char32_t* t = p_.text.data() + in.a;
          // The text is compared from left to right in both directions; going backward, only its
          // starting point moves to pos - b.
          const C* s = back ? s_ + pos - in.b : s_ + pos;
          const auto mode = static_cast<CaseMode>(in.x);
          const uint8_t* table = ascii_canonical_table(mode);
          uint32_t k = 0;
          for (; k < in.b; ++k) {
            const uint32_t c = s[k];
            const uint32_t f = c < 128 ? table[c] : canonicalize(mode, c);
            // Only the subject's side is folded, so the program's text must already be in
            // canonical form for this mode.
            if (f != t[k]) break;
          }
          if (!charge_compared(k, in.b)) return stop_;
          if (k < in.b) break;
          pos = back ? pos - in.b : pos + in.b;
          ++pc;
          continue;
        }
        case Op::Any:
          if (pos < n_) {
            ++pos;
            ++steps;
            ++pc;
            continue;
          }
          break;
        case Op::AnyB:
          if (pos > 0) {
            --pos;
            ++steps;
            ++pc;
            continue;
          }
          break;
        case Op::Dot:
          if (pos < n_ && !is_line_terminator(s_[pos])) {
            ++pos;
            ++steps;
            ++pc;
            continue;
          }
          break;
        case Op::DotB:
          if (pos > 0 && !is_line_terminator(s_[pos - 1])) {
            --pos;
            ++steps;
            ++pc;
            continue;
          }
          break;
        case Op::Set:
          if (pos < n_ && p_.set_contains(in.a, s_[pos])) {
            ++pos;
            ++steps;
            ++pc;
            continue;
          }
          break;
        case Op::SetB:
          if (pos > 0 && p_.set_contains(in.a, s_[pos - 1])) {
            --pos;
            ++steps;
            ++pc;
            continue;
          }
          break;
        case Op::LineStart:
          // A non-zero x lets the assertion hold after a line terminator too, not just at the
          // start of the subject.
          if (pos == 0 || (in.x != 0 && is_line_terminator(s_[pos - 1]))) {
            ++steps;
            ++pc;
            continue;
          }
          break;
        case Op::LineEnd:
          if (pos == n_ || (in.x != 0 && is_line_terminator(s_[pos]))) {
            ++steps;
            ++pc;
            continue;
          }
          break;
        case Op::WordBoundary:
        case Op::NotWordBoundary: {
          const bool left = pos > 0 && is_word_char(s_[pos - 1], in.x != 0);
          const bool right = pos < n_ && is_word_char(s_[pos], in.x != 0);
          // In "ab c" at position 2 the left side is a word character and the right is not, so the
          // boundary holds and its negation fails.
          if ((left != right) == (in.op == Op::WordBoundary)) {
            ++steps;
            ++pc;
            continue;
          }
          break;
        }
        case Op::Jmp:
          pc = in.a;
          continue;
        case Op::Split:
          if (!charge()) return stop_;
          // The next instruction is tried first; in.a is the alternative that backtracking returns
          // to, at the same position.
          if (!push_choice(kPlain, in.a, pos)) return Outcome::StackLimit;
          ++pc;
          continue;
        case Op::Guard:
          // Settles a branch by looking at one code point and leaves no choice record. Outside the
          // set, or at the end of the subject, control goes to b.
          if (pos < n_ && p_.firsts[in.a].contains(s_[pos])) {
            ++pc;
            continue;
          }
          if (!charge()) return stop_;
          pc = in.b;
          continue;
        case Op::Save:
          if (in.x != 0 && !charge()) return stop_;
          if (!set_reg(in.a, pos)) return Outcome::StackLimit;
          ++pc;
          continue;
        case Op::LoopInit:
          // Goes through set_reg so that backtracking into an enclosing loop brings the earlier
          // count back.
          if (!set_reg(p_.loops[in.a].count_reg, 0)) return Outcome::StackLimit;
          ++pc;
          continue;
        case Op::Loop: {
          if (!charge()) return stop_;
          const LoopInfo& L = p_.loops[in.a];
          const uint32_t k = L.count_reg != kNone ? regs[L.count_reg] : 0;
          // For {2,3} the counts 0 and 1 enter the body with no way out, 2 leaves a choice, and 3
          // exits.
          if (k < L.min) {
            ++pc;
            continue;
          }
          if (L.max != kNone && k >= L.max) {
            pc = L.exit_pc;
            continue;
          }
          if (L.body_firsts != kNone && !(pos < n_ && p_.firsts[L.body_firsts].contains(s_[pos]))) {
            pc = L.exit_pc;  // an iteration could not begin here
            continue;
          }
          // Greedy enters the body and records the exit; lazy exits and records the body. Swapping
          // the two would change which match is found first.
          if (L.greedy) {
            if (!push_choice(kPlain, L.exit_pc, pos)) return Outcome::StackLimit;
            ++pc;
          } else {
            if (!push_choice(kPlain, pc + 1, pos)) return Outcome::StackLimit;
            pc = L.exit_pc;
          }
          continue;
        }
        case Op::LoopBody: {
          const LoopInfo& L = p_.loops[in.a];
          if (!set_reg(L.start_reg, pos)) return Outcome::StackLimit;
          // Captures made by the previous iteration are forgotten: (?:(a)|b)* on "ab" ends with
          // group 1 unset. Registers already unset are passed over to spare trail entries.
          for (uint32_t r = L.clear_lo; r <= L.clear_hi; ++r)
            if (regs[r] != kUnset && !set_reg(r, kUnset)) return Outcome::StackLimit;
          ++pc;
          continue;
        }
        case Op::LoopEnd: {
          const LoopInfo& L = p_.loops[in.a];
          const uint32_t k = L.count_reg != kNone ? regs[L.count_reg] : 0;
          // An optional iteration that consumed nothing is refused.
          if (k >= L.min && pos == regs[L.start_reg]) break;
          // Without a maximum the count stops at the minimum: for {2,} it goes 0, 1, 2 and then
          // stays, which saves a trail entry per iteration.
          if (L.count_reg != kNone && (L.max != kNone || k < L.min) && !set_reg(L.count_reg, k + 1))
            return Outcome::StackLimit;
          pc = L.head_pc;
          continue;
        }
        // Takes a run of one single-code-point atom in a tight scan, and covers every shorter run
        // with a single choice record instead of one per iteration. The atom sits in the next
        // instruction.
        case Op::FixedGreedy: {
          const FixedInfo& F = p_.fixed[in.a];
          const Insn& atom = code_[pc + 1];
          const bool back = F.back;
          const uint32_t room = back ? pos : n_ - pos;
          // The scan is cut to the steps left. If that is what stopped it, the step added for the
          // choice takes the total over the budget and the run ends as StepLimit.
          const uint64_t avail = steps < budget_ ? budget_ - steps : 0;
          const uint32_t cap = F.max == kNone ? room : std::min(F.max, room);
          const auto scan = static_cast<uint32_t>(std::min<uint64_t>(cap, avail));
          uint32_t j = back ? consume_backward(atom, pos, scan) : consume_forward(atom, pos, scan);
          // One step per attempted consume (the failing one included), one for the choice.
          steps += j + (j < F.max ? 1 : 0) + 1;
          if (!within()) return stop_;
          if (j < F.min) break;
          if (!back && F.follow != kNone) {
            // For a*b on "aaac" the run is 3 and c cannot follow. Shorter runs would be followed
            // by an a, which is not in the follow set, so all are given up together.
            if (F.follow_disjoint) {
              if (!follow_ok(F.follow, pos + j)) {
                // Each shorter run ends on a code point the atom took: a step for each.
                steps += j - F.min;
                if (!within()) return stop_;
                goto fail;
              }
            } else {
              // Backs off to the longest run that what follows could begin after: for [ab]*b on
              // "abba" lengths 4 and 3 are refused and 2 is taken, with a b next.
              while (!follow_ok(F.follow, pos + j)) {
                if (j == F.min) goto fail;
                --j;
                if (!charge()) return stop_;
              }
            }
          }
          // A run at its minimum has nothing shorter to offer and needs no record. The record
          // keeps the origin, not the end, so other lengths can be worked out from it.
          if (j > F.min && !push_choice(kFixedGreedy, in.a, pos, j)) return Outcome::StackLimit;
          pos = back ? pos - j : pos + j;
          pc = F.cont_pc;
          continue;
        }
        // Takes the minimum first, then grows only as far as needed for the next code point to be
        // a possible follower: .*?b on "aab" passes lengths 0 and 1 and goes on at 2.
        case Op::FixedLazy: {
          const FixedInfo& F = p_.fixed[in.a];
          const Insn& atom = code_[pc + 1];
          const bool back = F.back;
          const uint32_t room = back ? pos : n_ - pos;
          const uint64_t avail = steps < budget_ ? budget_ - steps : 0;
          const auto scan = static_cast<uint32_t>(std::min<uint64_t>(std::min(F.min, room), avail));
          const uint32_t j0 =
              back ? consume_backward(atom, pos, scan) : consume_forward(atom, pos, scan);
          steps += j0 < F.min ? j0 + 1 : j0;
          if (!within()) return stop_;
          if (j0 < F.min) break;
          if (!charge()) return stop_;
          uint32_t j = j0;
          uint32_t at = back ? pos - j : pos + j;
          if (!back && F.follow != kNone) {
            while (!follow_ok(F.follow, at)) {
              if (j == F.max || at >= n_ || !test(atom, s_[at])) goto fail;
              ++j;
              ++at;
              if (!charge()) return stop_;
            }
          }
          // The record lets the fail path lengthen the run later; at the maximum there is nothing
          // left to try.
          if (j < F.max && !push_choice(kFixedLazy, in.a, pos, j)) return Outcome::StackLimit;
          pos = at;
          pc = F.cont_pc;
          continue;
        }
        case Op::Look: {
          if (!charge()) return stop_;
          // The record marks where the body's choices begin. It is pushed before its index is
          // stored, so that the register's old value is logged and comes back when the record is
          // undone.
          if (!push_choice(kLook, in.a, pos)) return Outcome::StackLimit;
          if (!set_reg(p_.looks[in.a].reg, static_cast<uint32_t>(m_.stack_.size - 1)))
            return Outcome::StackLimit;
          ++pc;
          continue;
        }
        case Op::LookEnd: {
          const LookInfo& L = p_.looks[in.a];
          const uint32_t index = regs[L.reg];
          const Matcher::Choice record = m_.stack_.data[index];
          if (L.positive) {
            // The body has matched: forget its choices, keep its captures.
            m_.stack_.size = index;
            pos = record.pos;
            pc = L.end_pc;
            continue;
          }
          // The body matched, so the negative assertion fails. The record must go before
          // backtracking, because the fail path reads a negative kLook record as success.
          undo_to(record.trail);
          m_.stack_.size = index;
          break;
        }
        case Op::StrSet:
        case Op::StrSetB: {
          const Outcome o = try_strings(in, pc, pos, kNone);
          if (o == Outcome::Matched) {
            ++pc;
            continue;
          }
          if (o != Outcome::NoMatch) return o;
          break;
        }
        case Op::Backref:
        case Op::BackrefB:
        case Op::NamedBackref:
        case Op::NamedBackrefB: {
          uint32_t group = in.a;
          // A name may stand for several groups; the first one that has both ends set is used.
          if (in.op == Op::NamedBackref || in.op == Op::NamedBackrefB) {
            group = kNone;
            for (uint32_t i = 0; i < in.b; ++i) {
              const uint32_t g = p_.groups[in.a + i];
              if (regs[2 * g] != kUnset && regs[2 * g + 1] != kUnset) {
                group = g;
                break;
              }
            }
          }
          // Inside its own group, as in (a\1), one of the two registers is still unset, and the
          // reference matches empty.
          if (group == kNone || regs[2 * group] == kUnset || regs[2 * group + 1] == kUnset) {
            ++steps;
            ++pc;  // a group without a span matches the empty string
            continue;
          }
          const uint32_t from = regs[2 * group];
          const uint32_t len = regs[2 * group + 1] - from;
          const bool back = in.op == Op::BackrefB || in.op == Op::NamedBackrefB;
          if (back ? pos < len : n_ - pos < len) break;
          const uint32_t at = back ? pos - len : pos;
          const auto mode = static_cast<CaseMode>(in.x);
          uint32_t k = 0;
          for (; k < len; ++k) {
            // Charged for each code point, as the captured length depends on the subject and is
            // not bounded by the pattern.
            if (!charge()) return stop_;
            if (!compare(mode, s_[from + k], s_[at + k])) break;
          }
          if (k < len) break;
          pos = back ? pos - len : pos + len;
          ++pc;
          continue;
        }
        case Op::Match:
          // Choice records may still be on the stack here; the next attempt empties it.
          end = pos;
          return Outcome::Matched;
        case Op::Fail:
          break;
      }
    // Each pass takes the newest record and restores the registers to that moment. From here break
    // resumes the interpreter at the new pc and pos, while continue turns to the next older
    // record. An empty stack means this start position is exhausted.
    fail:
      // Backtrack to the newest choice record.
      for (;;) {
        auto& st = m_.stack_;
        if (st.size == 0) return Outcome::NoMatch;
        if (!charge()) return stop_;
        Matcher::Choice& c = st.data[st.size - 1];
        undo_to(c.trail);
        const uint32_t kind = c.pc >> kKindShift;
        const uint32_t index = c.pc & kIndexMask;
        if (kind == kPlain) {
          pc = index;
          pos = c.pos;
          --st.size;
          break;
        }
        if (kind == kStrings) {
          // Copied out before the pop, because try_strings may push a new record into the same
          // slot or move the whole stack.
          const uint32_t at = c.pos;
          const uint32_t from = c.count;
          --st.size;
          pos = at;
          const Outcome o = try_strings(code_[index], index, pos, from);
          if (o == Outcome::Matched) {
            pc = index + 1;
            break;
          }
          if (o != Outcome::NoMatch) return o;
          continue;
        }
        if (kind == kLook) {
          const LookInfo& L = p_.looks[index];
          const uint32_t at = c.pos;
          --st.size;
          // The body ran out of choices, so a positive lookaround has failed and the search for an
          // older record goes on.
          if (L.positive) continue;
          pos = at;  // the body of a negative lookaround failed everywhere
          pc = L.end_pc;
          break;
        }
        const FixedInfo& F = p_.fixed[index];
        // A fixed loop is laid out as the loop instruction, its atom, then the continuation, so
        // the loop lies two before cont_pc. Code that emits these must keep that layout.
        const uint32_t loop_pc = F.cont_pc - 2;
        const Insn& atom = code_[loop_pc + 1];
        const bool back = F.back;
        const uint32_t origin = c.pos;
        uint32_t j = c.count;
        if (kind == kFixedGreedy) {
          // Cannot go below the minimum: a greedy record is pushed, and kept, only while its count
          // is above it.
          --j;
          bool found = true;
          if (!back && F.follow_disjoint) {
            // A shorter run than the one that could be followed ends on a code point the
            // atom took: none can be, a step for each.
            steps += j - F.min;
            if (!within()) return stop_;
            found = false;
          } else if (!back && F.follow != kNone) {
            while (!follow_ok(F.follow, origin + j)) {
              if (j == F.min) {
                found = false;
                break;
              }
              --j;
              if (!charge()) return stop_;
            }
          }
          if (!found) {
            --st.size;
            continue;
          }
          // The record is reused for each shorter run and dropped with the last. A run of 4 with
          // minimum 1 and no follow set is retried at 3, 2 and 1, and popped at 1.
          if (j == F.min) {
            --st.size;
          } else {
            c.count = j;
          }
        } else {
          // Grows the run by one code point at a time from where it last stopped, until what
          // follows could begin there. Reaching the maximum, the end of the subject or a code
          // point the atom refuses drops the record.
          uint32_t at = back ? origin - j : origin + j;
          bool found = false;
          for (;;) {
            if (j == F.max || (back ? at == 0 : at >= n_)) break;
            if (!test(atom, back ? s_[at - 1] : s_[at])) break;
            ++j;
            at = back ? at - 1 : at + 1;
            if (back || follow_ok(F.follow, at)) {
              found = true;
              break;
            }
            if (!charge()) return stop_;
          }
          if (!found) {
            --st.size;
            continue;
          }
          if (j == F.max) {
            --st.size;
          } else {
            c.count = j;
          }
        }
        pos = back ? origin - j : origin + j;
        pc = F.cont_pc;
        break;
      }
    }
  }

  Matcher& m_;
  const Program& p_;
  const Insn* code_;
  const C* s_;
  uint32_t n_;
  uint64_t budget_;
  uint64_t limit_;
  const std::atomic<bool>* cancel_;
  std::atomic<uint64_t>* cancel_reads_;
  // Meaningful only just after within() or charge() has returned false, when recheck() has set it.
  Outcome stop_ = Outcome::StepLimit;
};

namespace {

// Chooses between a scan and a single attempt. The end position it hands back counts only when the
// outcome is Matched.
template <typename C>
Outcome run_vm(Matcher& m, const Program& p, const C* s, uint32_t n, uint32_t start, bool scan,
               const StepMeter& meter, uint64_t budget, uint64_t& steps, uint32_t& end) {
  Vm<C> vm(m, p, s, n, budget, meter.cancel, meter.cancel_reads);
  const Outcome o = scan ? vm.search(start) : vm.attempt(start);
  steps = vm.steps;
  end = vm.end;
  return o;
}

}  // namespace

namespace {

std::expected<bool, MatchLimit> finish(Outcome o, StepMeter& meter, uint64_t steps) {
  if (o == Outcome::StepLimit) return std::unexpected(MatchLimit::Steps);
  if (o == Outcome::StackLimit) return std::unexpected(MatchLimit::Stack);
  if (o == Outcome::Cancelled) return std::unexpected(MatchLimit::Cancelled);
  // The total sticks at the largest value instead of wrapping, as a wrapped one would look like a
  // nearly unused allowance.
  meter.used = meter.used + steps < meter.used ? UINT64_MAX : meter.used + steps;
  return o == Outcome::Matched;
}

}  // namespace

// Tries the given position and no other.
std::expected<bool, MatchLimit> Matcher::exec_at(const CompiledRegExp& re, Subject subject,
                                                 size_t start, StepMeter& meter) {
  return search_or_attempt(re, subject, start, meter, false);
}

// Tries the given position and, if needed, those after it up to the end of the subject.
std::expected<bool, MatchLimit> Matcher::search(const CompiledRegExp& re, Subject subject,
                                                size_t start, StepMeter& meter) {
  return search_or_attempt(re, subject, start, meter, true);
}

std::expected<bool, MatchLimit> Matcher::search_or_attempt(const CompiledRegExp& re,
                                                           Subject subject, size_t start,
                                                           StepMeter& meter, bool scan) {
  // Positions are 32-bit and kUnset is reserved, so a longer subject cannot be represented and the
  // process is stopped.
  if (subject.size() >= kUnset) {
    std::fputs("regexp: subject longer than the matcher's positions allow\n", stderr);
    std::abort();
  }
  const Program& p = re.program();
  // A used-up meter gives a budget of 0 where the subtraction would wrap; the first charge then
  // ends the run.
  const uint64_t budget = meter.used >= meter.allowance ? 0 : meter.allowance - meter.used;
  const auto n = static_cast<uint32_t>(subject.size());
  // A start equal to n is allowed, since an empty match can lie at the end. The test also makes
  // the narrowing of start below lossless.
  if (start > n) return false;
  reserve_registers(p.register_count);
  capture_count_ = p.capture_count;
  uint64_t steps = 0;
  uint32_t end = 0;
  const auto at = static_cast<uint32_t>(start);
  const Outcome o = subject.wide()
                        ? run_vm(*this, p, subject.units(), n, at, scan, meter, budget, steps, end)
                        : run_vm(*this, p, subject.bytes(), n, at, scan, meter, budget, steps, end);
  if (o == Outcome::Matched) {
    // Taken from register 0, as a scan may have matched later than at. Without a match the old
    // bounds stay in place.
    match_start_ = regs_.data[0];
    match_end_ = end;
  }
  return finish(o, meter, steps);
}

// One-off form with a matcher of its own. A limit comes back as the error, no match as an empty
// optional; the captures are gathered into the result before the matcher releases its registers.
std::expected<std::optional<ReMatch>, MatchLimit> exec_at(const CompiledRegExp& re, Subject subject,
                                                          size_t start, StepMeter& meter,
                                                          size_t stack_limit,
                                                          std::pmr::memory_resource* memory) {
  Matcher m(memory, stack_limit);
  auto r = m.exec_at(re, subject, start, meter);
  if (!r) return std::unexpected(r.error());
  if (!*r) return std::optional<ReMatch>{};
  return std::optional<ReMatch>{m.result()};
}

}  // namespace fenk_js_engine::regexp
