#pragma once
// Signed 128-bit integers for epoch nanoseconds, time durations and their divisors.
//
// The build is strict C++23, where `__int128` is an extension: the standard traits and
// `std::numeric_limits` do not know it, so the few operations the engine needs live here.
// Every operation is defined for every input: overflow is reported or saturated, never
// undefined.

#include <cstdint>
#include <optional>
#include <string>

namespace fenk_js_engine {

__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

inline constexpr i128 kI128Max = static_cast<i128>(~static_cast<u128>(0) >> 1);
inline constexpr i128 kI128Min = -kI128Max - 1;

/// a + b, or none when the sum does not fit 128 bits.
inline std::optional<i128> checked_add(i128 a, i128 b) {
  i128 r;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

/// a - b, or none when the difference does not fit 128 bits.
inline std::optional<i128> checked_sub(i128 a, i128 b) {
  i128 r;
  if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
  return r;
}

/// a × b, or none when the product does not fit 128 bits.
inline std::optional<i128> checked_mul(i128 a, i128 b) {
  i128 r;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

/// a + b, clamped to the 128-bit bounds.
inline i128 saturating_add(i128 a, i128 b) {
  i128 r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kI128Max : kI128Min;
  return r;
}

/// a × b, clamped to the 128-bit bounds.
inline i128 saturating_mul(i128 a, i128 b) {
  i128 r;
  if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kI128Min : kI128Max;
  return r;
}

/// The magnitude of a, exact also for the minimum.
inline u128 magnitude(i128 a) {
  return a < 0 ? static_cast<u128>(0) - static_cast<u128>(a) : static_cast<u128>(a);
}

/// -1, 0 or 1.
inline int sign_of(i128 a) { return (a > 0) - (a < 0); }

/// floor(a / b) for b > 0 (toward minus infinity); never overflows for a positive divisor.
inline i128 floor_div(i128 a, i128 b) {
  i128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

/// a - b × floor(a / b) for b > 0: a remainder in [0, b).
inline i128 floor_mod(i128 a, i128 b) {
  i128 r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

/// Truncates toward zero and clamps to the 128-bit bounds; NaN gives 0.
inline i128 saturating_i128_from_double(double d) {
  if (d != d) return 0;
  if (d >= 0x1p127) return kI128Max;
  if (d <= -0x1p127) return kI128Min;
  return static_cast<i128>(d);
}

/// Truncates toward zero and clamps to the 64-bit bounds; NaN gives 0.
inline int64_t saturating_i64_from_double(double d) {
  if (d != d) return 0;
  if (d >= 0x1p63) return INT64_MAX;
  if (d <= -0x1p63) return INT64_MIN;
  return static_cast<int64_t>(d);
}

/// Clamps to the 64-bit bounds.
inline int64_t saturating_i64(i128 a) {
  if (a > INT64_MAX) return INT64_MAX;
  if (a < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(a);
}

/// Clamps to the 32-bit bounds.
inline int32_t saturating_i32(int64_t a) {
  if (a > INT32_MAX) return INT32_MAX;
  if (a < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(a);
}

/// The double nearest to an unsigned 128-bit magnitude (ties to even).
double magnitude_to_double(u128 m);

/// The double nearest to a (ties to even).
inline double to_double(i128 a) {
  double m = magnitude_to_double(magnitude(a));
  return a < 0 ? -m : m;
}

/// The exact decimal text of a, with "-" for negative values.
std::string to_decimal(i128 a);

/// Appends the exact decimal text of a magnitude.
void append_decimal(std::string& out, u128 a);

}  // namespace fenk_js_engine
