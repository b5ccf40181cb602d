// Long division: one pass of 64-by-32-bit divisions for a one-limb divisor, Knuth's
// algorithm D (The Art of Computer Programming, vol. 2, 4.3.1) on 64-bit words for longer
// ones.

#include <algorithm>
#include <bit>

#include "bigint/limbs.h"
#include "bigint/words.h"

namespace fenk_js_engine::bigint::detail {
namespace {

/// q = u / d (n words, d one word); returns the remainder.
Word divmod_word(Word* q, const Word* u, std::size_t n, Word d) {
  Word rem = 0;
  for (std::size_t i = n; i-- > 0;) {
    const DWord cur = (DWord{rem} << 64) | u[i];
    q[i] = static_cast<Word>(cur / d);
    rem = static_cast<Word>(cur % d);
  }
  return rem;
}

/// Algorithm D on words: u (m + n + 1 words, normalised, top word zero on entry) is
/// replaced by the remainder in its low n words; v has n >= 2 words, top bit set.
void knuth(Word* q, Word* u, std::size_t m, const Word* v, std::size_t n) {
  const Word top = v[n - 1];
  const Word next = v[n - 2];
  for (std::size_t j = m + 1; j-- > 0;) {
    const DWord num = (DWord{u[j + n]} << 64) | u[j + n - 1];
    Word qhat;
    Word rhat;
    bool rhat_overflow = false;
    if (u[j + n] >= top) {
      // The true quotient word is at most 2^64 - 1 (the remainder is below v).
      qhat = ~Word{0};
      const DWord r = num - DWord{qhat} * top;
      rhat_overflow = (r >> 64) != 0;
      rhat = static_cast<Word>(r);
    } else {
      qhat = static_cast<Word>(num / top);
      rhat = static_cast<Word>(num - DWord{qhat} * top);
    }
    // At most two corrections make qhat exact or one too large.
    while (!rhat_overflow && DWord{qhat} * next > ((DWord{rhat} << 64) | u[j + n - 2])) {
      --qhat;
      const Word before = rhat;
      rhat += top;
      rhat_overflow = rhat < before;
    }
    const Word borrow = submul_words_1(u + j, v, n, qhat);
    const bool negative = u[j + n] < borrow;
    u[j + n] -= borrow;
    if (negative) {
      // qhat was one too large (probability about 2 / 2^64): add the divisor back.
      --qhat;
      u[j + n] += add_words_n(u + j, u + j, v, n);
    }
    q[j] = qhat;
  }
}

}  // namespace

Limb divmod_1(Limb* q, const Limb* a, std::size_t n, Limb d) noexcept {
  std::uint64_t rem = 0;
  for (std::size_t i = n; i-- > 0;) {
    const std::uint64_t cur = (rem << 32) | a[i];
    q[i] = static_cast<Limb>(cur / d);
    rem = cur % d;
  }
  return static_cast<Limb>(rem);
}

void divmod(Limb* q, Limb* r, const Limb* a, std::size_t la, const Limb* d, std::size_t ld,
            std::pmr::memory_resource* mr) {
  if (ld == 1) {
    Buffer quotient(q != nullptr ? 0 : la, mr);
    const Limb rem = divmod_1(q != nullptr ? q : quotient.data(), a, la, d[0]);
    if (r != nullptr) r[0] = rem;
    return;
  }
  const std::size_t wa = words_for(la);
  const std::size_t wd = words_for(ld);
  const std::size_t wq = wa - wd + 1;
  // Layout: u (wa + 1), v (wd), quotient (wq).
  std::pmr::vector<Word> words(wa + 1 + wd + wq, mr);
  Word* u = words.data();
  Word* v = u + wa + 1;
  Word* qw = v + wd;
  pack(u, a, la);
  pack(v, d, ld);
  if (wd == 1) {
    u[0] = divmod_word(qw, u, wa, v[0]);
    u[1] = 0;
  } else {
    // Normalise so the divisor's top bit is set: then each estimated quotient word is at
    // most two too large.
    const int s = std::countl_zero(v[wd - 1]);
    if (s != 0) {
      for (std::size_t i = wd - 1; i > 0; --i) v[i] = (v[i] << s) | (v[i - 1] >> (64 - s));
      v[0] <<= s;
      u[wa] = u[wa - 1] >> (64 - s);
      for (std::size_t i = wa - 1; i > 0; --i) u[i] = (u[i] << s) | (u[i - 1] >> (64 - s));
      u[0] <<= s;
    } else {
      u[wa] = 0;
    }
    knuth(qw, u, wa - wd, v, wd);
    if (s != 0) {
      for (std::size_t i = 0; i + 1 < wd; ++i) u[i] = (u[i] >> s) | (u[i + 1] << (64 - s));
      u[wd - 1] >>= s;
    }
  }
  // The quotient is below 2^(32 (la - ld + 1)) and the remainder below d, so the limbs
  // past those counts are zero.
  if (q != nullptr) unpack(q, qw, la - ld + 1);
  if (r != nullptr) unpack(r, u, ld);
}

std::uint64_t divmod_work(std::size_t la, std::size_t ld) noexcept {
  if (ld == 0 || la < ld) return la;
  if (ld == 1) return la;
  // In limb products: each quotient word multiplies the divisor's words (four limb
  // products per word product), plus a division per quotient word.
  const std::uint64_t wq = words_for(la) - words_for(ld) + 1;
  return wq * (4 * std::uint64_t{words_for(ld)} + 40) + la + ld;
}

}  // namespace fenk_js_engine::bigint::detail
