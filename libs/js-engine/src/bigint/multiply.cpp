// Products: schoolbook below a threshold, Karatsuba above it, and balanced pieces for
// operands of very different lengths, all on 64-bit words. Every intermediate lives in one
// workspace whose exact size is worked out before the product starts.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bigint/limbs.h"
#include "bigint/words.h"

namespace fenk_js_engine::bigint::detail {
namespace {

/// Words below which products are schoolbook.
constexpr std::size_t kKaratsubaWords = 24;
/// A factor of at most this many limbs is multiplied limb by limb, without packing.
constexpr std::size_t kShortLimbs = 8;

/// A stack of scratch words carved from one allocation.
class Workspace {
 public:
  Workspace(Word* base, std::size_t size) : base_(base), size_(size) {}
  Word* take(std::size_t n) {
    // The size comes from workspace_size, which follows the same recursion; running out
    // is a broken invariant, never an input condition.
    if (n > size_ - used_) std::abort();
    Word* p = base_ + used_;
    used_ += n;
    return p;
  }
  std::size_t mark() const { return used_; }
  void reset(std::size_t mark) { used_ = mark; }

 private:
  Word* base_;
  std::size_t size_;
  std::size_t used_ = 0;
};

bool balanced(std::size_t la, std::size_t lb) { return lb > (la + 1) / 2; }

/// Words of workspace that mul_into(la, lb) needs, la >= lb.
std::size_t workspace_size(std::size_t la, std::size_t lb) {
  if (lb < kKaratsubaWords) return 0;
  if (!balanced(la, lb)) {
    std::size_t need = workspace_size(lb, lb);
    const std::size_t last = la % lb;
    if (last != 0) need = std::max(need, workspace_size(lb, last));
    return 2 * lb + need;
  }
  const std::size_t m = (la + 1) / 2;
  const std::size_t mid = workspace_size(m, m);
  return std::max({workspace_size(la - m, lb - m), 4 * m + mid, 6 * m + 1});
}

void mul_into(Word* r, const Word* a, std::size_t la, const Word* b, std::size_t lb, Workspace& ws);

void schoolbook(Word* r, const Word* a, std::size_t la, const Word* b, std::size_t lb) {
  r[la] = mul_words_1(r, a, la, b[0]);
  for (std::size_t j = 1; j < lb; ++j) r[la + j] = addmul_words_1(r + j, a, la, b[j]);
}

/// la much longer than lb: a is cut into pieces of lb words, each multiplied as a balanced
/// product and added in at its offset.
void unbalanced(Word* r, const Word* a, std::size_t la, const Word* b, std::size_t lb,
                Workspace& ws) {
  mul_into(r, a, lb, b, lb, ws);
  const std::size_t mark = ws.mark();
  Word* piece = ws.take(2 * lb);
  for (std::size_t done = lb; done < la;) {
    const std::size_t c = std::min(lb, la - done);
    if (c == lb) {
      mul_into(piece, a + done, c, b, lb, ws);
    } else {
      mul_into(piece, b, lb, a + done, c, ws);
    }
    // r holds the product of a[0..done) in r[0..done + lb); add the piece at done.
    const Word carry = add_words_n(r + done, r + done, piece, lb);
    std::memcpy(r + done + lb, piece + lb, c * sizeof(Word));
    add_words_1(r + done + lb, r + done + lb, c, carry);
    done += c;
  }
  ws.reset(mark);
}

/// r[0..m) = |x - y| with x and y zero-extended to m words; true when x < y.
bool abs_diff(Word* r, const Word* x, std::size_t lx, const Word* y, std::size_t ly,
              std::size_t m) {
  std::size_t tx = trimmed_words(x, lx);
  std::size_t ty = trimmed_words(y, ly);
  const bool less = cmp_words(x, tx, y, ty) < 0;
  if (less) std::swap(x, y), std::swap(tx, ty);
  sub_words(r, x, tx, y, ty);
  std::fill(r + tx, r + m, Word{0});
  return less;
}

/// a = a1·B^m + a0, b = b1·B^m + b0 and a0·b1 + a1·b0 = a0·b0 + a1·b1 + (a0 - a1)(b1 - b0):
/// three half-size products instead of four.
void karatsuba(Word* r, const Word* a, std::size_t la, const Word* b, std::size_t lb,
               Workspace& ws) {
  const std::size_t m = (la + 1) / 2;
  const std::size_t la1 = la - m;
  const std::size_t lb1 = lb - m;
  mul_into(r, a, m, b, m, ws);
  mul_into(r + 2 * m, a + m, la1, b + m, lb1, ws);

  const std::size_t mark = ws.mark();
  Word* da = ws.take(m);
  Word* db = ws.take(m);
  const bool a_neg = abs_diff(da, a, m, a + m, la1, m);
  const bool b_neg = abs_diff(db, b + m, lb1, b, m, m);
  Word* t = ws.take(2 * m);
  mul_into(t, da, m, db, m, ws);

  Word* mid = ws.take(2 * m + 1);
  std::memcpy(mid, r, 2 * m * sizeof(Word));
  mid[2 * m] = add_words(mid, mid, 2 * m, r + 2 * m, la1 + lb1);
  if (a_neg != b_neg) {
    mid[2 * m] -= sub_words_n(mid, mid, t, 2 * m);
  } else {
    mid[2 * m] += add_words_n(mid, mid, t, 2 * m);
  }
  // The middle term fits the product, so words of it past the end of r are zero.
  const std::size_t room = la + lb - m;
  add_words(r + m, r + m, room, mid, std::min(2 * m + 1, room));
  ws.reset(mark);
}

void mul_into(Word* r, const Word* a, std::size_t la, const Word* b, std::size_t lb,
              Workspace& ws) {
  if (lb < kKaratsubaWords) {
    schoolbook(r, a, la, b, lb);
  } else if (!balanced(la, lb)) {
    unbalanced(r, a, la, b, lb, ws);
  } else {
    karatsuba(r, a, la, b, lb, ws);
  }
}

/// Word multiplications (and the linear passes, at a comparable rate) of mul_into.
std::uint64_t word_work(std::size_t la, std::size_t lb) {
  if (lb < kKaratsubaWords) return std::uint64_t{la} * lb;
  if (!balanced(la, lb)) {
    const std::uint64_t pieces = (la + lb - 1) / lb;
    return pieces * (word_work(lb, lb) + 2 * lb);
  }
  // The high product is never larger than the two of m by m words; the linear passes
  // (differences, sums, the addition into r) come to about ten words per m.
  const std::size_t m = (la + 1) / 2;
  return 3 * word_work(m, m) + 10 * std::uint64_t{m};
}

}  // namespace

void mul(Limb* r, const Limb* a, std::size_t la, const Limb* b, std::size_t lb,
         std::pmr::memory_resource* mr) {
  if (la < lb) std::swap(a, b), std::swap(la, lb);
  if (lb == 0) {
    std::fill(r, r + la, Limb{0});
    return;
  }
  if (lb <= kShortLimbs) {
    r[la] = mul_1(r, a, la, b[0]);
    for (std::size_t j = 1; j < lb; ++j) r[la + j] = addmul_1(r + j, a, la, b[j]);
    return;
  }
  const std::size_t wa = words_for(la);
  const std::size_t wb = words_for(lb);
  const std::size_t need = workspace_size(wa, wb);
  const bool square = a == b && la == lb;
  std::pmr::vector<Word> words((square ? wa : wa + wb) + (wa + wb) + need, mr);
  Word* pa = words.data();
  Word* pb = square ? pa : pa + wa;
  Word* pr = pb + (square ? wa : wb);
  pack(pa, a, la);
  if (!square) pack(pb, b, lb);
  Workspace ws(pr + wa + wb, need);
  mul_into(pr, pa, wa, pb, wb, ws);
  unpack(r, pr, la + lb);
}

std::uint64_t mul_work(std::size_t la, std::size_t lb) noexcept {
  if (la < lb) std::swap(la, lb);
  if (lb == 0) return 0;
  if (lb <= kShortLimbs) return std::uint64_t{la} * lb;
  // One word product does the work of four limb products.
  return 4 * word_work(words_for(la), words_for(lb));
}

}  // namespace fenk_js_engine::bigint::detail
