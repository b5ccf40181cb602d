/*
 * Carry and borrow loops over limb arrays, lowest limb first, plus a comparison that scans from
 * the top. Each arithmetic loop hands its overflow to the next limb up and returns the last one
 * instead of storing it. add and sub run the equal-length loop over the low lb limbs, then ripple
 * what is left through the longer operand. Nothing here checks lengths or allocates, so callers
 * supply the room.
 */
#include "bigint/limbs.h"

#include <bit>
#include <cstring>

namespace fenk_js_engine::bigint::detail {

int cmp_mag(const Limb* a, std::size_t la, const Limb* b, std::size_t lb) noexcept {
  // Length decides only because both inputs are trimmed; a zero top limb would make a small value
  // compare as larger.
  if (la != lb) return la < lb ? -1 : 1;
  for (std::size_t i = la; i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Limb add_n(Limb* r, const Limb* a, const Limb* b, std::size_t n) noexcept {
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t s = std::uint64_t{a[i]} + b[i] + carry;
    r[i] = static_cast<Limb>(s);
    carry = s >> 32;
  }
  return static_cast<Limb>(carry);
}

Limb add_1(Limb* r, const Limb* a, std::size_t n, Limb v) noexcept {
  std::size_t i = 0;
  for (; i < n && v != 0; ++i) {
    const Limb s = a[i] + v;
    // The sum wrapped exactly when it is below a[i]: 0xFFFFFFFF + 1 gives 0, so 1 carries on. r[i]
    // is stored afterwards because r may be a.
    v = s < a[i] ? 1 : 0;
    r[i] = s;
  }
  if (r != a) {
    for (; i < n; ++i) r[i] = a[i];
  }
  return v;
}

Limb add(Limb* r, const Limb* a, std::size_t la, const Limb* b, std::size_t lb) noexcept {
  const Limb carry = add_n(r, a, b, lb);
  return add_1(r + lb, a + lb, la - lb, carry);
}

Limb sub_n(Limb* r, const Limb* a, const Limb* b, std::size_t n) noexcept {
  Limb borrow = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t d = std::uint64_t{a[i]} - b[i] - borrow;
    r[i] = static_cast<Limb>(d);
    // A negative difference wraps, setting bit 63: 0 - 1 stores 0xFFFFFFFF and borrows 1.
    borrow = static_cast<Limb>(d >> 63);
  }
  return borrow;
}

Limb sub(Limb* r, const Limb* a, std::size_t la, const Limb* b, std::size_t lb) noexcept {
  Limb borrow = sub_n(r, a, b, lb);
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

// The one-limb multipliers take two limbs per step as one 64-bit word on little-endian
// machines: one 64-by-64-bit product does the work of two 32-by-32-bit ones.

Limb mul_1(Limb* r, const Limb* a, std::size_t n, Limb m) noexcept {
  std::uint64_t carry = 0;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 1 < n; i += 2) {
      std::uint64_t pair;
      std::memcpy(&pair, a + i, sizeof pair);
      // carry stays below 2^32, because the high word of pair · m + carry cannot exceed m; it
      // therefore fits the one-limb tail and the return value.
      const unsigned __int128 p = static_cast<unsigned __int128>(pair) * m + carry;
      const std::uint64_t low = static_cast<std::uint64_t>(p);
      std::memcpy(r + i, &low, sizeof low);
      carry = static_cast<std::uint64_t>(p >> 64);
    }
  }
  // Takes the odd last limb, or every limb on a machine that is not little-endian.
  for (; i < n; ++i) {
    const std::uint64_t p = std::uint64_t{a[i]} * m + carry;
    r[i] = static_cast<Limb>(p);
    carry = p >> 32;
  }
  return static_cast<Limb>(carry);
}

Limb addmul_1(Limb* r, const Limb* a, std::size_t n, Limb m) noexcept {
  // a·m + r + carry never overflows the double width: (B - 1)^2 + 2 (B - 1) = B^2 - 1.
  std::uint64_t carry = 0;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 1 < n; i += 2) {
      std::uint64_t pair;
      std::uint64_t acc;
      std::memcpy(&pair, a + i, sizeof pair);
      std::memcpy(&acc, r + i, sizeof acc);
      const unsigned __int128 p = static_cast<unsigned __int128>(pair) * m + acc + carry;
      const std::uint64_t low = static_cast<std::uint64_t>(p);
      std::memcpy(r + i, &low, sizeof low);
      carry = static_cast<std::uint64_t>(p >> 64);
    }
  }
  for (; i < n; ++i) {
    const std::uint64_t p = std::uint64_t{a[i]} * m + r[i] + carry;
    r[i] = static_cast<Limb>(p);
    carry = p >> 32;
  }
  return static_cast<Limb>(carry);
}

Limb submul_1(Limb* r, const Limb* a, std::size_t n, Limb m) noexcept {
  std::uint64_t carry = 0;  // what is still to subtract above limb i
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t p = std::uint64_t{a[i]} * m + carry;
    const Limb low = static_cast<Limb>(p);
    carry = p >> 32;
    // Compare before subtracting, while r[i] is still the old limb. With r[i] = 0 and low = 1 the
    // limb becomes 0xFFFFFFFF and one more is owed above.
    if (r[i] < low) ++carry;
    r[i] -= low;
  }
  return static_cast<Limb>(carry);
}

}  // namespace fenk_js_engine::bigint::detail
