#pragma once
// Arbitrary-precision integers behind every JavaScript BigInt value.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fenk_js_engine::bigint {

using Limb = std::uint32_t;
using Int128 = __int128;
using UInt128 = unsigned __int128;

/// The size ceiling: add, sub and mul refuse a result of more limbs than this; shift_left
/// and pow refuse by an estimate made first.
inline constexpr std::size_t kMaxLimbs = 65536;
/// kMaxLimbs in bits.
inline constexpr std::uint64_t kMaxBits = 32 * kMaxLimbs;

/// Where the limbs of a result come from unless the caller passes its own resource.
inline std::pmr::memory_resource* default_resource() noexcept {
  return std::pmr::new_delete_resource();
}

/// The limb operations of `bitwise`, on two's-complement limbs.
enum class BitOp { And, Or, Xor };

namespace detail {
struct Rep;
class Builder;
}  // namespace detail

/// An immutable arbitrary-precision integer: a sign and a magnitude of 32-bit limbs, least
/// significant first, always normalised (no zero top limb; zero has no limbs and is never
/// negative), so two values are equal exactly when sign and limbs are equal.
///
/// The limbs live in one buffer taken from the memory resource the building operation was
/// given; the buffer must outlive every copy. Copies share the buffer by reference count
/// (a copy never allocates, and nothing can change a built value), so a BigInt is one
/// pointer wide. Zero owns no buffer.
///
/// Operations that can grow a value without bound return an optional: absent means
/// refused. Each operation has a `*_cost` function that gives the limb operations it will
/// perform, from the operand sizes alone, so a caller can charge for the work before it
/// runs; a product that is refused before computing costs 0. Nothing here charges itself.
class BigInt {
 public:
  /// Zero.
  BigInt() noexcept = default;
  BigInt(const BigInt& other) noexcept;
  BigInt(BigInt&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  BigInt& operator=(const BigInt& other) noexcept;
  BigInt& operator=(BigInt&& other) noexcept;
  ~BigInt();

  /// The sign; false for zero.
  bool negative() const noexcept;
  /// The magnitude, least significant limb first; empty for zero.
  std::span<const Limb> mag() const noexcept;
  bool is_zero() const noexcept { return rep_ == nullptr; }
  /// Number of significant bits of the magnitude (0 for zero).
  std::uint64_t bit_length() const noexcept;

  // Construction.

  /// n, non-negative (zero, one or two limbs).
  static BigInt from_u64(std::uint64_t n, std::pmr::memory_resource* mr = default_resource());
  /// v, over the whole signed 128-bit range.
  static BigInt from_i128(Int128 v, std::pmr::memory_resource* mr = default_resource());
  /// The exact integer x; absent unless x is finite and integral. -0.0 gives zero.
  static std::optional<BigInt> from_f64(double x,
                                        std::pmr::memory_resource* mr = default_resource());
  /// The value with this sign and magnitude, normalised (zero limbs at the top are dropped,
  /// a zero magnitude is non-negative). No ceiling applies.
  static BigInt from_mag(bool negative, std::span<const Limb> mag,
                         std::pmr::memory_resource* mr = default_resource());

  // Conversions.

  /// The value as a signed 128-bit integer; absent outside -2^127 .. 2^127-1.
  std::optional<Int128> to_i128() const noexcept;
  /// The nearest double, ties to even; values from 2^1024 - 2^970 on give ±Infinity.
  double to_f64() const noexcept;
  /// StringToBigInt of UTF-8 text: ECMAScript white space and line terminators stripped at
  /// both ends, empty gives 0, a 0x/0o/0b prefix (no sign) or an optional sign and decimal
  /// digits. Absent for any other text and for a value of more than kMaxLimbs limbs.
  static std::optional<BigInt> parse(std::string_view text,
                                     std::pmr::memory_resource* mr = default_resource());
  /// The value of non-empty digit text in radix 2 to 36 (ASCII digits and letters of either
  /// case below the radix, nothing else), negated when `negative` and non-zero. Absent for
  /// empty or invalid text, a radix outside 2..36, and a value of more than kMaxLimbs limbs.
  static std::optional<BigInt> parse_digits(std::string_view digits, unsigned radix, bool negative,
                                            std::pmr::memory_resource* mr = default_resource());
  /// The digits in radix 2 to 36 ("0123456789abcdefghijklmnopqrstuvwxyz"), most significant
  /// first, with "-" for a negative value and "0" for zero. The text and any working storage
  /// come from `mr`. A radix outside 2..36 is a programming error (the process stops).
  std::pmr::string to_string_radix(unsigned radix,
                                   std::pmr::memory_resource* mr = default_resource()) const;

  // Arithmetic.

  static BigInt neg(const BigInt& a, std::pmr::memory_resource* mr = default_resource());
  /// a + b; absent when the result has more than kMaxLimbs limbs.
  static std::optional<BigInt> add(const BigInt& a, const BigInt& b,
                                   std::pmr::memory_resource* mr = default_resource());
  /// a - b; absent when the result has more than kMaxLimbs limbs.
  static std::optional<BigInt> sub(const BigInt& a, const BigInt& b,
                                   std::pmr::memory_resource* mr = default_resource());
  /// a · b; absent when the result has more than kMaxLimbs limbs (refused before any work
  /// when len a + len b - 1 exceeds it).
  static std::optional<BigInt> mul(const BigInt& a, const BigInt& b,
                                   std::pmr::memory_resource* mr = default_resource());
  /// (quotient truncated toward zero, remainder with the dividend's sign); absent when d is
  /// zero.
  static std::optional<std::pair<BigInt, BigInt>> div_rem(
      const BigInt& a, const BigInt& d, std::pmr::memory_resource* mr = default_resource());
  /// base^e; absent for a negative exponent, an exponent of 2^64 or more (unless |base| is 0
  /// or 1), or when bit_length(base) · e exceeds kMaxBits.
  static std::optional<BigInt> pow(const BigInt& base, const BigInt& e,
                                   std::pmr::memory_resource* mr = default_resource());
  /// x · 2^n; a negative n is shift_right by -n. Absent when len x + n / 32 reaches
  /// kMaxLimbs (zero is never refused).
  static std::optional<BigInt> shift_left(const BigInt& x, std::int64_t n,
                                          std::pmr::memory_resource* mr = default_resource());
  /// floor(x / 2^n).
  static BigInt shift_right(const BigInt& x, std::uint64_t n,
                            std::pmr::memory_resource* mr = default_resource());

  // Comparison.

  /// The total order by value.
  static std::strong_ordering cmp(const BigInt& a, const BigInt& b) noexcept;
  /// x compared with the exact value of f; absent when f is NaN. Never allocates.
  static std::optional<std::strong_ordering> cmp_f64(const BigInt& x, double f) noexcept;

  friend bool operator==(const BigInt& a, const BigInt& b) noexcept;
  friend std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) noexcept {
    return cmp(a, b);
  }

  // Limb operations each call performs, from the operand sizes, for charging before the
  // work. They never allocate and never fail.

  static std::uint64_t neg_cost(const BigInt& a) noexcept;
  static std::uint64_t add_cost(const BigInt& a, const BigInt& b) noexcept;
  static std::uint64_t sub_cost(const BigInt& a, const BigInt& b) noexcept;
  /// 0 for a product refused before computing.
  static std::uint64_t mul_cost(const BigInt& a, const BigInt& b) noexcept;
  static std::uint64_t div_rem_cost(const BigInt& a, const BigInt& d) noexcept;
  /// 0 for a refused power.
  static std::uint64_t pow_cost(const BigInt& base, const BigInt& e) noexcept;
  /// 0 for a refused shift.
  static std::uint64_t shift_left_cost(const BigInt& x, std::int64_t n) noexcept;
  static std::uint64_t shift_right_cost(const BigInt& x, std::uint64_t n) noexcept;
  static std::uint64_t bitwise_cost(const BigInt& a, const BigInt& b) noexcept;
  static std::uint64_t cmp_cost(const BigInt& a, const BigInt& b) noexcept;
  static std::uint64_t cmp_f64_cost(const BigInt& x) noexcept;
  static std::uint64_t to_f64_cost(const BigInt& x) noexcept;
  static std::uint64_t to_i128_cost(const BigInt& x) noexcept;
  static std::uint64_t parse_cost(std::string_view text) noexcept;
  static std::uint64_t parse_digits_cost(std::string_view digits, unsigned radix) noexcept;
  static std::uint64_t to_string_radix_cost(const BigInt& x, unsigned radix) noexcept;

  // A value as one machine word, for a container that keeps its payloads in plain words (a
  // JsValue): `into_word` hands this value's share of the limbs to the word, `from_word`
  // takes a word's share back, and `share_of_word` makes one more share of it.

  std::uintptr_t into_word() && noexcept {
    return reinterpret_cast<std::uintptr_t>(std::exchange(rep_, nullptr));
  }
  static BigInt from_word(std::uintptr_t word) noexcept {
    return BigInt(reinterpret_cast<detail::Rep*>(word));
  }
  static BigInt share_of_word(std::uintptr_t word) noexcept;

 private:
  friend class detail::Builder;
  explicit BigInt(detail::Rep* rep) noexcept : rep_(rep) {}
  detail::Rep* rep_ = nullptr;
};

/// a op b on the infinite two's-complement forms of a and b. No ceiling: the result has at
/// most one limb more than the wider operand.
BigInt bitwise(const BigInt& a, const BigInt& b, BitOp op,
               std::pmr::memory_resource* mr = default_resource());

/// Diagnostic rendering: `BigInt { negative: false, mag: [1, 2] }`.
std::string debug_string(const BigInt& x);

// Magnitude operations on limb sequences (least significant first); results are trimmed.

using Mag = std::pmr::vector<Limb>;

/// a + b.
Mag mag_add(std::span<const Limb> a, std::span<const Limb> b,
            std::pmr::memory_resource* mr = default_resource());
/// a - b; a must not be smaller than b (a programming error otherwise).
Mag mag_sub(std::span<const Limb> a, std::span<const Limb> b,
            std::pmr::memory_resource* mr = default_resource());
/// m · 2^n. The caller bounds n (the result has len m + n / 32 + 1 limbs at most).
Mag mag_shl_bits(std::span<const Limb> m, std::uint64_t n,
                 std::pmr::memory_resource* mr = default_resource());
/// floor(m / 2^n).
Mag mag_shr_bits(std::span<const Limb> m, std::uint64_t n,
                 std::pmr::memory_resource* mr = default_resource());

}  // namespace fenk_js_engine::bigint
