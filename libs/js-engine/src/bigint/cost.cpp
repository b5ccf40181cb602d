// Work figures: the limb operations each BigInt operation performs, from the operand sizes
// alone, following the same algorithm choices as the operations themselves. They are upper
// estimates (never far above the real work) so that a caller can charge before the work.

#include <algorithm>
#include <bit>
#include <cmath>

#include "bigint/bigint.h"
#include "bigint/limbs.h"
#include "bigint/radix.h"

namespace fenk_js_engine::bigint {

namespace {

std::uint64_t limbs_of_bits(std::uint64_t bits) { return bits / 32 + 1; }

/// Limbs of P^(2^level), P the chunk power of the radix.
std::size_t power_limbs(int level, unsigned radix) {
  const detail::Chunk chunk = detail::chunk_for(radix);
  return static_cast<std::size_t>(std::ldexp(std::log2(chunk.power), level) / 32) + 1;
}

/// Limbs of a value of nd digits.
std::size_t digit_limbs(std::uint64_t nd, unsigned radix) {
  return static_cast<std::size_t>(static_cast<double>(nd) * std::log2(radix) / 32) + 1;
}

/// Writing n limbs below P^(2^(level+1)), as the text writer splits them.
std::uint64_t write_work(std::size_t n, int level, unsigned radix) {
  if (level < 0 || n <= detail::kTextBaseLimbs) {
    const detail::Chunk chunk = detail::chunk_for(radix);
    const std::uint64_t chunks = 32 * n / (std::bit_width(chunk.power) - 1) + 1;
    return chunks * (n + chunk.digits);
  }
  const std::size_t s = power_limbs(level, radix);
  if (n < s) return write_work(n, level - 1, radix);
  return detail::divmod_work(n, s) + write_work(n - s + 1, level - 1, radix) +
         write_work(s, level - 1, radix);
}

/// Squarings that build the powers up to P^(2^level).
std::uint64_t table_work(int level, unsigned radix) {
  std::uint64_t work = 0;
  for (int j = 0; j < level; ++j) {
    const std::size_t s = power_limbs(j, radix);
    work += detail::mul_work(s, s) + 2 * s;
  }
  return work;
}

/// Radix conversion of a value of n limbs (radix not a power of two).
std::uint64_t text_work(std::size_t n, unsigned radix) {
  if (n <= detail::kTextBaseLimbs) return write_work(n, -1, radix);
  int level = 0;
  while (2 * power_limbs(level, radix) - 2 < n) ++level;
  return table_work(level, radix) + write_work(n, level, radix);
}

/// Reading nd significant digits, as the text reader splits them.
std::uint64_t read_split_work(std::uint64_t nd, unsigned radix) {
  const detail::Chunk chunk = detail::chunk_for(radix);
  if (nd <= std::uint64_t{chunk.digits} * detail::kParseBaseChunks) {
    const std::uint64_t chunks = nd / chunk.digits + 1;
    return chunks * (chunks + 1) + nd;
  }
  std::uint64_t low = chunk.digits;
  while (2 * low < nd) low *= 2;
  const std::uint64_t high = nd - low;
  const std::uint64_t parts = high == low
                                  ? 2 * read_split_work(low, radix)
                                  : read_split_work(high, radix) + read_split_work(low, radix);
  return parts + detail::mul_work(digit_limbs(high, radix), digit_limbs(low, radix)) +
         digit_limbs(nd, radix);
}

/// Reading nd digits (radix not a power of two).
std::uint64_t read_work(std::uint64_t nd, unsigned radix) {
  const detail::Chunk chunk = detail::chunk_for(radix);
  int level = 0;
  while ((std::uint64_t{chunk.digits} << (level + 1)) < nd) ++level;
  return table_work(level, radix) + read_split_work(nd, radix);
}

}  // namespace

std::uint64_t BigInt::neg_cost(const BigInt& a) noexcept { return a.mag().size(); }

std::uint64_t BigInt::add_cost(const BigInt& a, const BigInt& b) noexcept {
  return std::max(a.mag().size(), b.mag().size()) + 1;
}

std::uint64_t BigInt::sub_cost(const BigInt& a, const BigInt& b) noexcept { return add_cost(a, b); }

std::uint64_t BigInt::mul_cost(const BigInt& a, const BigInt& b) noexcept {
  const std::size_t la = a.mag().size();
  const std::size_t lb = b.mag().size();
  if (la == 0 || lb == 0 || la + lb - 1 > kMaxLimbs) return 0;
  return detail::mul_work(la, lb) + la + lb;
}

std::uint64_t BigInt::div_rem_cost(const BigInt& a, const BigInt& d) noexcept {
  const std::size_t la = a.mag().size();
  const std::size_t ld = d.mag().size();
  if (ld == 0) return 0;
  return detail::divmod_work(la, ld) + la;
}

std::uint64_t BigInt::pow_cost(const BigInt& base, const BigInt& e) noexcept {
  if (e.negative()) return 0;
  const std::span<const Limb> b = base.mag();
  const std::span<const Limb> em = e.mag();
  if (em.empty() || b.empty() || (b.size() == 1 && b[0] == 1)) return 1;
  if (em.size() > 2) return 0;
  const std::uint64_t n = em.size() == 1 ? em[0] : (std::uint64_t{em[1]} << 32) | em[0];
  const std::uint64_t bits = base.bit_length();
  if (static_cast<UInt128>(bits) * n > kMaxBits) return 0;
  const bool power_of_two = std::has_single_bit(b.back()) &&
                            std::all_of(b.begin(), b.end() - 1, [](Limb l) { return l == 0; });
  if (power_of_two) return limbs_of_bits((bits - 1) * n);
  std::uint64_t cost = 0;
  std::uint64_t square_bits = bits;
  std::uint64_t result_bits = 1;
  for (std::uint64_t k = n;; k >>= 1) {
    if ((k & 1) != 0) {
      cost += detail::mul_work(limbs_of_bits(result_bits), limbs_of_bits(square_bits));
      result_bits += square_bits;
    }
    if (k == 1) break;
    cost += detail::mul_work(limbs_of_bits(square_bits), limbs_of_bits(square_bits));
    square_bits *= 2;
  }
  return cost + limbs_of_bits(result_bits);
}

std::uint64_t BigInt::shift_left_cost(const BigInt& x, std::int64_t n) noexcept {
  if (x.is_zero()) return 0;
  if (n < 0) return shift_right_cost(x, std::uint64_t{0} - static_cast<std::uint64_t>(n));
  const std::uint64_t len = x.mag().size() + static_cast<std::uint64_t>(n) / 32;
  return len >= kMaxLimbs ? 0 : len + 1;
}

std::uint64_t BigInt::shift_right_cost(const BigInt& x, std::uint64_t) noexcept {
  return x.mag().size();
}

std::uint64_t BigInt::bitwise_cost(const BigInt& a, const BigInt& b) noexcept {
  return 2 * (std::max(a.mag().size(), b.mag().size()) + 1);
}

std::uint64_t BigInt::cmp_cost(const BigInt& a, const BigInt& b) noexcept {
  return std::min(a.mag().size(), b.mag().size()) + 1;
}

std::uint64_t BigInt::cmp_f64_cost(const BigInt& x) noexcept {
  return std::min<std::uint64_t>(x.mag().size(), 33) + 1;
}

std::uint64_t BigInt::to_f64_cost(const BigInt& x) noexcept { return x.mag().size(); }

std::uint64_t BigInt::to_i128_cost(const BigInt& x) noexcept {
  return std::min<std::uint64_t>(x.mag().size(), 4) + 1;
}

std::uint64_t BigInt::parse_digits_cost(std::string_view digits, unsigned radix) noexcept {
  const std::uint64_t nd = digits.size();
  if (radix < 2 || radix > 36 || nd == 0) return 1;
  if (const unsigned b = detail::bits_per_digit(radix); b != 0) {
    return nd + limbs_of_bits(std::min<std::uint64_t>(nd * b, kMaxBits + 32));
  }
  // Past this many significant digits the text is refused before any arithmetic.
  const auto most =
      static_cast<std::uint64_t>(static_cast<double>(kMaxBits) / std::log2(radix)) + 2;
  return nd + read_work(std::min(nd, most), radix);
}

std::uint64_t BigInt::parse_cost(std::string_view text) noexcept {
  // Decimal is the dearest of the radices a literal can select.
  return text.size() + parse_digits_cost(text, 10);
}

std::uint64_t BigInt::to_string_radix_cost(const BigInt& x, unsigned radix) noexcept {
  const std::size_t n = x.mag().size();
  if (n == 0 || radix < 2 || radix > 36) return 1;
  const auto digits =
      static_cast<std::uint64_t>(static_cast<double>(x.bit_length()) / std::log2(radix)) + 1;
  if (detail::bits_per_digit(radix) != 0) return n + digits;
  return text_work(n, radix) + digits;
}

}  // namespace fenk_js_engine::bigint
