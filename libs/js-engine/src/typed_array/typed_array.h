#pragma once
// The typed-array element codec: the only code that turns buffer bytes into element values
// and back, for typed arrays and DataView alike. Every access is bounds-checked on 64-bit
// offsets, and no float is cast to an integer type it does not fit.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <span>
#include <string_view>

#include "bigint/bigint.h"

namespace fenk_js_engine::typed_array {

/// The twelve element kinds in constructor order; 12 means "not a typed array".
enum class TypedArrayKind : uint8_t {
  Int8,
  Uint8,
  Uint8Clamped,
  Int16,
  Uint16,
  Int32,
  Uint32,
  Float16,
  Float32,
  Float64,
  BigInt64,
  BigUint64,
};
inline constexpr uint8_t kNotTypedArray = 12;

/// The constructor name of each kind, indexed by kind.
inline constexpr std::array<std::string_view, 12> kTypedArrayNames = {
    "Int8Array",    "Uint8Array",   "Uint8ClampedArray", "Int16Array",
    "Uint16Array",  "Int32Array",   "Uint32Array",       "Float16Array",
    "Float32Array", "Float64Array", "BigInt64Array",     "BigUint64Array"};

/// Bytes per element, indexed by kind; every size is a power of two.
inline constexpr std::array<uint8_t, 12> TYPED_ARRAY_ELEMENT_SIZES = {1, 1, 1, 2, 2, 4,
                                                                      4, 2, 4, 8, 8, 8};
/// log2 of the element size, so that byte counts divide by a shift.
inline constexpr std::array<uint8_t, 12> kElementSizeShift = {0, 0, 0, 1, 1, 2, 2, 1, 2, 3, 3, 3};

inline uint8_t element_size(TypedArrayKind k) {
  return TYPED_ARRAY_ELEMENT_SIZES[static_cast<uint8_t>(k)];
}
inline bool is_bigint_kind(TypedArrayKind k) {
  return k == TypedArrayKind::BigInt64 || k == TypedArrayKind::BigUint64;
}

/// One element as the codec exchanges it: a Number for the ten number kinds, a BigInt for
/// BigInt64 and BigUint64.
struct ElementValue {
  enum class Kind : uint8_t { Number, BigInt };
  Kind kind = Kind::Number;
  double number = 0.0;
  bigint::BigInt big;

  static ElementValue num(double d) { return {Kind::Number, d, {}}; }
  static ElementValue bigint(bigint::BigInt b) { return {Kind::BigInt, 0.0, std::move(b)}; }
  bool is_bigint() const { return kind == Kind::BigInt; }
};

/// The element of `kind` at byte `index`, little-endian unless `big_endian`. An element
/// that would end past the bytes (or whose end overflows) reads as 0 or BigInt 0. BigInt
/// results take their limbs from `mr`.
ElementValue get_value(std::span<const uint8_t> bytes, uint64_t index, TypedArrayKind kind,
                       bool big_endian, std::pmr::memory_resource* mr = bigint::default_resource());

/// Writes `value` as an element of `kind` at byte `index`; nothing when the element would
/// end past the bytes. Number kinds take a BigInt as 0; BigInt kinds ignore a Number.
void set_value(std::span<uint8_t> bytes, uint64_t index, TypedArrayKind kind, bool big_endian,
               const ElementValue& value);

/// IEEE 754 binary16 bits of `x`, rounded to nearest, ties to even, straight from the
/// double's bits (no double rounding).
uint16_t f64_to_f16_bits(double x);
/// The double a binary16 bit pattern denotes.
double f16_bits_to_f64(uint16_t bits);

namespace detail {
uint32_t wrap32_exact(double x);
uint64_t number_bits_rare(TypedArrayKind kind, double x);
}  // namespace detail

/// The truncated value modulo 2^32 (ToUint32), whose low bits also give the 8- and 16-bit
/// wrap-arounds. Values in (-2^31 - 1, 2^32) truncate with a cast that cannot overflow;
/// the rest (NaN and the infinities included) take the exact modulo.
[[gnu::always_inline]] inline uint32_t wrap32(double x) {
  if (x > -2147483649.0 && x < 4294967296.0) {
    return static_cast<uint32_t>(static_cast<int64_t>(x));
  }
  return detail::wrap32_exact(x);
}

/// The element bits (in the low `element_size(kind)` bytes) that a Number stores as in a
/// number kind.
inline uint64_t number_bits(TypedArrayKind kind, double x) {
  switch (kind) {
    case TypedArrayKind::Int8:
    case TypedArrayKind::Uint8:
    case TypedArrayKind::Int16:
    case TypedArrayKind::Uint16:
    case TypedArrayKind::Int32:
    case TypedArrayKind::Uint32:
      return wrap32(x);
    case TypedArrayKind::Float64:
      return std::bit_cast<uint64_t>(x);
    default:
      return detail::number_bits_rare(kind, x);
  }
}

/// The Number an element of a number kind holds, from its bits.
inline double number_from_bits(TypedArrayKind kind, uint64_t v) {
  switch (kind) {
    case TypedArrayKind::Int8:
      return static_cast<int8_t>(v);
    case TypedArrayKind::Int16:
      return static_cast<int16_t>(v);
    case TypedArrayKind::Int32:
      return static_cast<int32_t>(v);
    case TypedArrayKind::Float16:
      return f16_bits_to_f64(static_cast<uint16_t>(v));
    case TypedArrayKind::Float32:
      return std::bit_cast<float>(static_cast<uint32_t>(v));
    case TypedArrayKind::Float64:
      return std::bit_cast<double>(v);
    default:  // Uint8, Uint8Clamped, Uint16, Uint32
      return static_cast<double>(v);
  }
}

/// The little-endian element of `size` bytes at `p`.
inline uint64_t load_le(const uint8_t* p, unsigned size) {
  if constexpr (std::endian::native == std::endian::little) {
    switch (size) {
      case 1:
        return *p;
      case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
      }
      case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
      }
      default: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
      }
    }
  }
  uint64_t v = 0;
  for (unsigned i = 0; i < size; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}

/// Writes the low `size` bytes of `v` at `p`, little-endian.
inline void store_le(uint8_t* p, unsigned size, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    switch (size) {
      case 1:
        *p = static_cast<uint8_t>(v);
        return;
      case 2: {
        auto w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
        return;
      }
      case 4: {
        auto w = static_cast<uint32_t>(v);
        std::memcpy(p, &w, 4);
        return;
      }
      default:
        std::memcpy(p, &v, 8);
        return;
    }
  }
  for (unsigned i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

/// The low `size` bytes of `v` in the opposite byte order.
inline uint64_t reverse_bytes(uint64_t v, unsigned size) {
  switch (size) {
    case 2:
      return __builtin_bswap16(static_cast<uint16_t>(v));
    case 4:
      return __builtin_bswap32(static_cast<uint32_t>(v));
    case 8:
      return __builtin_bswap64(v);
    default:
      return v;
  }
}

/// The Number held by the element of number kind `kind` whose bytes start at `p`. The
/// caller has checked that all `element_size(kind)` bytes lie inside the buffer. One branch
/// per kind, each the load_le and number_from_bits of its size and kind.
[[gnu::always_inline]] inline double load_number(const uint8_t* p, TypedArrayKind kind) {
  if constexpr (std::endian::native == std::endian::little) {
    switch (kind) {
      case TypedArrayKind::Int8:
        return static_cast<int8_t>(*p);
      case TypedArrayKind::Uint8:
      case TypedArrayKind::Uint8Clamped:
        return *p;
      case TypedArrayKind::Int16: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
      }
      case TypedArrayKind::Uint16: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
      }
      case TypedArrayKind::Int32: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
      }
      case TypedArrayKind::Uint32: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
      }
      case TypedArrayKind::Float32: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
      }
      case TypedArrayKind::Float64: {
        double v;
        std::memcpy(&v, p, 8);
        return v;
      }
      default:
        break;
    }
  }
  return number_from_bits(kind, load_le(p, element_size(kind)));
}

/// Stores `x` as an element of number kind `kind` at `p`, under the same precondition.
[[gnu::always_inline]] inline void store_number(uint8_t* p, TypedArrayKind kind, double x) {
  if constexpr (std::endian::native == std::endian::little) {
    switch (kind) {
      case TypedArrayKind::Int8:
      case TypedArrayKind::Uint8:
        *p = static_cast<uint8_t>(wrap32(x));
        return;
      case TypedArrayKind::Int16:
      case TypedArrayKind::Uint16: {
        auto v = static_cast<uint16_t>(wrap32(x));
        std::memcpy(p, &v, 2);
        return;
      }
      case TypedArrayKind::Int32:
      case TypedArrayKind::Uint32: {
        uint32_t v = wrap32(x);
        std::memcpy(p, &v, 4);
        return;
      }
      case TypedArrayKind::Float64:
        std::memcpy(p, &x, 8);
        return;
      default:
        break;
    }
  }
  store_le(p, element_size(kind), number_bits(kind, x));
}

}  // namespace fenk_js_engine::typed_array
