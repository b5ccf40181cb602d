#pragma once
// 64-bit word kernels for the long products and quotients. Values are stored as 32-bit
// limbs; the heavy algorithms copy their operands into 64-bit words (two limbs each, the
// low limb first, so the copy is a plain byte copy on a little-endian machine and a limb
// swap elsewhere) and do a quarter of the multiplications.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bigint/bigint.h"

namespace fenk_js_engine::bigint::detail {

using Word = std::uint64_t;
using DWord = unsigned __int128;

inline std::size_t words_for(std::size_t limbs) noexcept { return (limbs + 1) / 2; }

/// w[0..words_for(n)) = the n limbs of a, zero-padded.
inline void pack(Word* w, const Limb* a, std::size_t n) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    if (n % 2 != 0) w[n / 2] = 0;
    std::memcpy(w, a, n * sizeof(Limb));
  } else {
    for (std::size_t k = 0; k < n / 2; ++k) w[k] = (Word{a[2 * k + 1]} << 32) | a[2 * k];
    if (n % 2 != 0) w[n / 2] = a[n - 1];
  }
}

/// r[0..n) = the low n limbs of w.
inline void unpack(Limb* r, const Word* w, std::size_t n) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(r, w, n * sizeof(Limb));
  } else {
    for (std::size_t k = 0; k < n; ++k) r[k] = static_cast<Limb>(w[k / 2] >> (32 * (k % 2)));
  }
}

inline std::size_t trimmed_words(const Word* a, std::size_t n) noexcept {
  while (n > 0 && a[n - 1] == 0) --n;
  return n;
}

inline int cmp_words(const Word* a, std::size_t la, const Word* b, std::size_t lb) noexcept {
  if (la != lb) return la < lb ? -1 : 1;
  for (std::size_t i = la; i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

inline Word add_words_n(Word* r, const Word* a, const Word* b, std::size_t n) noexcept {
  Word carry = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const DWord s = DWord{a[i]} + b[i] + carry;
    r[i] = static_cast<Word>(s);
    carry = static_cast<Word>(s >> 64);
  }
  return carry;
}

inline Word add_words_1(Word* r, const Word* a, std::size_t n, Word v) noexcept {
  std::size_t i = 0;
  for (; i < n && v != 0; ++i) {
    const Word s = a[i] + v;
    v = s < a[i] ? 1 : 0;
    r[i] = s;
  }
  if (r != a) {
    for (; i < n; ++i) r[i] = a[i];
  }
  return v;
}

/// r[0..la) = a + b, la >= lb; r may be a.
inline Word add_words(Word* r, const Word* a, std::size_t la, const Word* b,
                      std::size_t lb) noexcept {
  const Word carry = add_words_n(r, a, b, lb);
  return add_words_1(r + lb, a + lb, la - lb, carry);
}

inline Word sub_words_n(Word* r, const Word* a, const Word* b, std::size_t n) noexcept {
  Word borrow = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const DWord d = DWord{a[i]} - b[i] - borrow;
    r[i] = static_cast<Word>(d);
    borrow = static_cast<Word>(d >> 127);
  }
  return borrow;
}

/// r[0..la) = a - b, la >= lb; r may be a.
inline Word sub_words(Word* r, const Word* a, std::size_t la, const Word* b,
                      std::size_t lb) noexcept {
  Word borrow = sub_words_n(r, a, b, lb);
  std::size_t i = lb;
  for (; i < la && borrow != 0; ++i) {
    borrow = a[i] == 0 ? 1 : 0;
    r[i] = a[i] - 1;
  }
  if (r != a) {
    for (; i < la; ++i) r[i] = a[i];
  }
  return borrow;
}

inline Word mul_words_1(Word* r, const Word* a, std::size_t n, Word m) noexcept {
  Word carry = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const DWord p = DWord{a[i]} * m + carry;
    r[i] = static_cast<Word>(p);
    carry = static_cast<Word>(p >> 64);
  }
  return carry;
}

inline Word addmul_words_1(Word* r, const Word* a, std::size_t n, Word m) noexcept {
  // (2^64 - 1)^2 + 2 (2^64 - 1) = 2^128 - 1: never overflows.
  Word carry = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const DWord p = DWord{a[i]} * m + r[i] + carry;
    r[i] = static_cast<Word>(p);
    carry = static_cast<Word>(p >> 64);
  }
  return carry;
}

inline Word submul_words_1(Word* r, const Word* a, std::size_t n, Word m) noexcept {
  Word carry = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const DWord p = DWord{a[i]} * m + carry;
    const Word low = static_cast<Word>(p);
    const Word before = r[i];
    r[i] = before - low;
    carry = static_cast<Word>(p >> 64) + (before < low ? 1 : 0);
  }
  return carry;
}

}  // namespace fenk_js_engine::bigint::detail
