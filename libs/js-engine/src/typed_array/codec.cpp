// The element codec. Integer kinds wrap through an exact modulo on the truncated double
// before any cast, Float32 saturates to infinity before narrowing, and Float16 is rounded
// from the double's own bits, so no conversion here is ever out of range.

#include <bit>
#include <cmath>
#include <cstring>

#include "typed_array/typed_array.h"

namespace fenk_js_engine::typed_array {

namespace {

bool in_range(size_t byte_count, uint64_t index, unsigned size) {
  return index <= byte_count && byte_count - index >= size;
}

// Both after the caller's in_range check.
uint64_t load(std::span<const uint8_t> bytes, uint64_t index, unsigned size, bool big_endian) {
  uint64_t v = load_le(bytes.data() + index, size);
  return big_endian ? reverse_bytes(v, size) : v;
}

void store(std::span<uint8_t> bytes, uint64_t index, unsigned size, bool big_endian, uint64_t v) {
  store_le(bytes.data() + index, size, big_endian ? reverse_bytes(v, size) : v);
}

uint8_t clamp_u8(double x) {
  if (!(x > 0)) return 0;  // NaN too
  if (x >= 255) return 255;
  double f = std::floor(x);
  double d = x - f;
  auto n = static_cast<uint8_t>(f);
  if (d > 0.5 || (d == 0.5 && (n & 1) != 0)) ++n;
  return n;
}

uint32_t f32_bits(double x) {
  if (std::isnan(x)) return std::signbit(x) ? 0xFFC00000u : 0x7FC00000u;
  // The midpoint between FLT_MAX and 2^128 rounds to infinity (FLT_MAX is odd), and so does
  // everything beyond it; everything below rounds to a finite float.
  constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  if (std::fabs(x) >= kOverflow) return std::signbit(x) ? 0xFF800000u : 0x7F800000u;
  return std::bit_cast<uint32_t>(static_cast<float>(x));
}

/// v / 2^shift rounded to nearest, ties to even (shift 1 ..= 63).
uint64_t round_shift(uint64_t v, unsigned shift) {
  uint64_t q = v >> shift;
  uint64_t rem = v & ((uint64_t{1} << shift) - 1);
  uint64_t half = uint64_t{1} << (shift - 1);
  if (rem > half || (rem == half && (q & 1) != 0)) ++q;
  return q;
}

}  // namespace

namespace detail {

/// ToUint32 through an exact modulo on the truncated double: 2^8 and 2^16 divide 2^32, so
/// its low bits also give the narrower wrap-arounds.
uint32_t wrap32_exact(double x) {
  if (!std::isfinite(x)) return 0;
  double m = std::fmod(std::trunc(x), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

uint64_t number_bits_rare(TypedArrayKind kind, double x) {
  switch (kind) {
    case TypedArrayKind::Uint8Clamped:
      return clamp_u8(x);
    case TypedArrayKind::Float16:
      return f64_to_f16_bits(x);
    case TypedArrayKind::Float32:
      return f32_bits(x);
    default:  // number_bits answers every other number kind itself; BigInt kinds store no Number
      return 0;
  }
}

}  // namespace detail

uint16_t f64_to_f16_bits(double x) {
  uint64_t bits = std::bit_cast<uint64_t>(x);
  auto sign = static_cast<uint16_t>((bits >> 48) & 0x8000);
  auto exp = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
  if (exp == 0x7FF) return frac != 0 ? sign | 0x7E00 : sign | 0x7C00;
  if (exp == 0) return sign;
  int e = exp - 1023;
  if (e >= 16) return sign | 0x7C00;
  if (e < -25) return sign;
  if (e < -14) {
    // Subnormal: the unit becomes 2^-24; a round-up may reach 0x0400, the smallest normal.
    uint64_t sig = frac | (uint64_t{1} << 52);
    return static_cast<uint16_t>(sign | round_shift(sig, static_cast<unsigned>(28 - e)));
  }
  int he = e + 15;
  uint64_t mant = round_shift(frac, 42);
  if (mant == 0x400) {
    mant = 0;
    ++he;
  }
  if (he > 30) return sign | 0x7C00;
  return static_cast<uint16_t>(sign | (static_cast<uint16_t>(he) << 10) | mant);
}

double f16_bits_to_f64(uint16_t bits) {
  int e = (bits >> 10) & 0x1F;
  int m = bits & 0x3FF;
  double v;
  if (e == 0) {
    v = std::ldexp(m, -24);
  } else if (e == 31) {
    v = m == 0 ? INFINITY : NAN;
  } else {
    v = std::ldexp(1024 + m, e - 25);
  }
  return (bits & 0x8000) != 0 ? -v : v;
}

ElementValue get_value(std::span<const uint8_t> bytes, uint64_t index, TypedArrayKind kind,
                       bool big_endian, std::pmr::memory_resource* mr) {
  unsigned size = element_size(kind);
  if (!in_range(bytes.size(), index, size)) {
    return is_bigint_kind(kind) ? ElementValue::bigint({}) : ElementValue::num(0);
  }
  uint64_t v = load(bytes, index, size, big_endian);
  switch (kind) {
    case TypedArrayKind::BigInt64:
      return ElementValue::bigint(bigint::BigInt::from_i128(static_cast<int64_t>(v), mr));
    case TypedArrayKind::BigUint64:
      return ElementValue::bigint(bigint::BigInt::from_u64(v, mr));
    default:
      return ElementValue::num(number_from_bits(kind, v));
  }
}

void set_value(std::span<uint8_t> bytes, uint64_t index, TypedArrayKind kind, bool big_endian,
               const ElementValue& value) {
  unsigned size = element_size(kind);
  if (!in_range(bytes.size(), index, size)) return;
  if (is_bigint_kind(kind)) {
    if (!value.is_bigint()) return;
    auto mag = value.big.mag();
    uint64_t u =
        (mag.size() > 0 ? uint64_t{mag[0]} : 0) | (mag.size() > 1 ? uint64_t{mag[1]} << 32 : 0);
    if (value.big.negative()) u = ~u + 1;
    store(bytes, index, size, big_endian, u);
    return;
  }
  double x = value.is_bigint() ? 0.0 : value.number;
  store(bytes, index, size, big_endian, number_bits(kind, x));
}

}  // namespace fenk_js_engine::typed_array
