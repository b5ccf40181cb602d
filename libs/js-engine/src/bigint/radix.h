#pragma once
// What the radix conversions and their cost functions share.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "bigint/bigint.h"

namespace fenk_js_engine::bigint::detail {

/// The largest power of a radix that fits one limb, and how many digits it holds.
struct Chunk {
  Limb power;
  unsigned digits;
};

constexpr Chunk chunk_for(unsigned radix) noexcept {
  Chunk c{radix, 1};
  while (std::uint64_t{c.power} * radix <= 0xFFFFFFFFu) {
    c.power *= radix;
    ++c.digits;
  }
  return c;
}

/// log2 of a radix that is a power of two, else 0.
constexpr unsigned bits_per_digit(unsigned radix) noexcept {
  return (radix & (radix - 1)) == 0 ? static_cast<unsigned>(std::countr_zero(radix)) : 0;
}

/// Values of at most this many limbs are written by repeated division by one chunk.
inline constexpr std::size_t kTextBaseLimbs = 40;
/// Texts of at most this many chunks are read by one multiply-add per chunk.
inline constexpr std::size_t kParseBaseChunks = 40;

}  // namespace fenk_js_engine::bigint::detail
