#pragma once
// The typed-array element codec: the only code that turns buffer bytes into element values
// and back, for typed arrays and DataView alike. Every access is bounds-checked on 64-bit
// offsets, and no float is cast to an integer type it does not fit.

#include <array>
#include <cstdint>
#include <memory_resource>
#include <span>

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

}  // namespace fenk_js_engine::typed_array
