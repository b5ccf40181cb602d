#pragma once
// Kernels on raw limb arrays (least significant first) that the BigInt operations share.
// Lengths are limb counts; unless a comment says otherwise an output may not overlap an
// input. Working storage comes from the memory resource a caller passes.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "bigint/bigint.h"

namespace fenk_js_engine::bigint::detail {

using Buffer = std::pmr::vector<Limb>;

/// Length without zero limbs at the top.
inline std::size_t trimmed(const Limb* a, std::size_t n) noexcept {
  while (n > 0 && a[n - 1] == 0) --n;
  return n;
}

/// -1, 0 or 1 comparing two trimmed magnitudes.
int cmp_mag(const Limb* a, std::size_t la, const Limb* b, std::size_t lb) noexcept;

/// r[0..n) = a + b over n limbs; returns the carry. r may be a or b.
Limb add_n(Limb* r, const Limb* a, const Limb* b, std::size_t n) noexcept;
/// r[0..la) = a + b with la >= lb; returns the carry. r may be a.
Limb add(Limb* r, const Limb* a, std::size_t la, const Limb* b, std::size_t lb) noexcept;
/// r[0..n) = a - b over n limbs; returns the borrow. r may be a or b.
Limb sub_n(Limb* r, const Limb* a, const Limb* b, std::size_t n) noexcept;
/// r[0..la) = a - b with la >= lb; returns the borrow. r may be a.
Limb sub(Limb* r, const Limb* a, std::size_t la, const Limb* b, std::size_t lb) noexcept;
/// r[0..n) = a + v; returns the carry. r may be a.
Limb add_1(Limb* r, const Limb* a, std::size_t n, Limb v) noexcept;
/// r[0..n) = a · m; returns the high limb. r may be a.
Limb mul_1(Limb* r, const Limb* a, std::size_t n, Limb m) noexcept;
/// r[0..n) += a · m; returns the carry out of r[n-1].
Limb addmul_1(Limb* r, const Limb* a, std::size_t n, Limb m) noexcept;
/// r[0..n) -= a · m; returns the borrow out of r[n-1].
Limb submul_1(Limb* r, const Limb* a, std::size_t n, Limb m) noexcept;

/// r[0..la+lb) = a · b (Karatsuba above the threshold). Any lengths, zero included.
void mul(Limb* r, const Limb* a, std::size_t la, const Limb* b, std::size_t lb,
         std::pmr::memory_resource* mr);
/// The limb operations of mul for these lengths.
std::uint64_t mul_work(std::size_t la, std::size_t lb) noexcept;

/// q[0..n) = a / d; returns a mod d. d != 0. q may be a.
Limb divmod_1(Limb* q, const Limb* a, std::size_t n, Limb d) noexcept;
/// Knuth's long division: q[0..la-ld+1) = a / d and r[0..ld) = a mod d, for la >= ld >= 1
/// and d[ld-1] != 0. Either output may be null when it is not wanted.
void divmod(Limb* q, Limb* r, const Limb* a, std::size_t la, const Limb* d, std::size_t ld,
            std::pmr::memory_resource* mr);
/// The limb operations of divmod for these lengths.
std::uint64_t divmod_work(std::size_t la, std::size_t ld) noexcept;

}  // namespace fenk_js_engine::bigint::detail
