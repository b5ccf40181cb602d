#pragma once
// The simple reference algorithms BigInt results are checked against (schoolbook product,
// bit-serial long division, digit-by-digit radix conversion), random operands shaped to
// reach the carry and correction paths, and test conveniences.

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bigint/bigint.h"

namespace fenk_js_engine::bigint {

inline void PrintTo(const BigInt& x, std::ostream* os) {
  const std::string s = debug_string(x);
  *os << (s.size() > 300 ? s.substr(0, 300) + "..." : s);
}

}  // namespace fenk_js_engine::bigint

namespace fenk_js_engine::bigint::testing {

using Limbs = std::vector<Limb>;

inline Limbs trim(Limbs v) {
  while (!v.empty() && v.back() == 0) v.pop_back();
  return v;
}

inline Limbs to_limbs(const BigInt& x) { return Limbs(x.mag().begin(), x.mag().end()); }

inline Limbs to_limbs(const Mag& m) { return Limbs(m.begin(), m.end()); }

/// The limbs of a present value; an absent one reads as {0}, which no value has.
inline Limbs to_limbs_of(const std::optional<BigInt>& x) { return x ? to_limbs(*x) : Limbs{0}; }

inline BigInt make(bool negative, const Limbs& mag) { return BigInt::from_mag(negative, mag); }

inline BigInt i(Int128 v) { return BigInt::from_i128(v); }

/// Decimal text (with sign) to a value, failing the test on a refusal.
inline BigInt dec(const std::string& text) { return BigInt::parse(text).value(); }

inline std::string text(const BigInt& x, unsigned radix = 10) {
  const std::pmr::string s = x.to_string_radix(radix);
  return std::string(s.begin(), s.end());
}

/// Schoolbook product: every limb of a times every limb of b.
inline Limbs ref_mul(const Limbs& a, const Limbs& b) {
  if (a.empty() || b.empty()) return {};
  Limbs r(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      const std::uint64_t t = std::uint64_t{a[i]} * b[j] + r[i + j] + carry;
      r[i + j] = static_cast<Limb>(t);
      carry = t >> 32;
    }
    for (std::size_t k = i + b.size(); carry != 0; ++k) {
      const std::uint64_t t = std::uint64_t{r[k]} + carry;
      r[k] = static_cast<Limb>(t);
      carry = t >> 32;
    }
  }
  return trim(r);
}

inline bool ref_less(const Limbs& a, const Limbs& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
}

inline Limbs ref_sub(const Limbs& a, const Limbs& b) {
  Limbs r(a.size());
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::int64_t d = std::int64_t{a[i]} - (i < b.size() ? b[i] : 0) - borrow;
    borrow = d < 0 ? 1 : 0;
    if (d < 0) d += std::int64_t{1} << 32;
    r[i] = static_cast<Limb>(d);
  }
  return trim(r);
}

/// Restoring binary long division of magnitudes, one bit per round.
inline std::pair<Limbs, Limbs> ref_divmod(const Limbs& a, const Limbs& d) {
  Limbs q(a.size(), 0);
  Limbs r;
  for (std::size_t bit = 32 * a.size(); bit-- > 0;) {
    Limb carry = (a[bit / 32] >> (bit % 32)) & 1;
    for (Limb& l : r) {
      const Limb next = l >> 31;
      l = (l << 1) | carry;
      carry = next;
    }
    if (carry != 0) r.push_back(carry);
    if (!ref_less(r, d)) {
      r = ref_sub(r, d);
      q[bit / 32] |= Limb{1} << (bit % 32);
    }
  }
  return {trim(q), trim(r)};
}

/// Digits by repeated division of the whole magnitude by the radix.
inline std::string ref_to_string(Limbs m, unsigned radix) {
  if (m.empty()) return "0";
  std::string out;
  while (!m.empty()) {
    std::uint64_t rem = 0;
    for (std::size_t i = m.size(); i-- > 0;) {
      const std::uint64_t cur = (rem << 32) | m[i];
      m[i] = static_cast<Limb>(cur / radix);
      rem = cur % radix;
    }
    m = trim(m);
    out.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[rem]);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

/// One multiply-add per digit.
inline Limbs ref_parse(const std::string& digits, unsigned radix) {
  Limbs m;
  for (const char c : digits) {
    const unsigned v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    std::uint64_t carry = v;
    for (Limb& l : m) {
      const std::uint64_t t = std::uint64_t{l} * radix + carry;
      l = static_cast<Limb>(t);
      carry = t >> 32;
    }
    if (carry != 0) m.push_back(static_cast<Limb>(carry));
  }
  return trim(m);
}

/// Random magnitudes of exactly n limbs (top limb non-zero) in shapes that exercise carries,
/// borrows and quotient corrections: uniform limbs, long runs of all-ones and of zeros, and
/// a top limb with only its high bit set.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : rng_(seed) {}

  Limbs mag(std::size_t n) {
    Limbs m(n);
    const auto shape = rng_() % 4;
    for (std::size_t k = 0; k < n; ++k) {
      switch (shape) {
        case 0:
          m[k] = static_cast<Limb>(rng_());
          break;
        case 1:
          m[k] = rng_() % 8 == 0 ? static_cast<Limb>(rng_()) : 0xFFFFFFFFu;
          break;
        case 2:
          m[k] = rng_() % 8 == 0 ? static_cast<Limb>(rng_()) : 0;
          break;
        default:
          m[k] = rng_() % 2 == 0 ? 0xFFFFFFFFu : static_cast<Limb>(rng_() & 0x80000001u);
          break;
      }
    }
    if (n > 0 && m[n - 1] == 0) m[n - 1] = rng_() % 2 == 0 ? 0x80000000u : 1;
    return m;
  }

  BigInt value(std::size_t n) { return make(rng_() % 2 == 0 && n > 0, mag(n)); }

  std::uint64_t next() { return rng_(); }

 private:
  std::mt19937_64 rng_;
};

}  // namespace fenk_js_engine::bigint::testing
