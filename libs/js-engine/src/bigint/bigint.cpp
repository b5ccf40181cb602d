// Construction, sign-aware arithmetic, shifts, bitwise operations, comparisons and the
// conversions to and from machine numbers.

#include "bigint/bigint.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bigint/limbs.h"
#include "bigint/rep.h"

namespace fenk_js_engine::bigint {

using detail::Builder;

namespace {

// Aborts the process instead of returning an error, so it is for preconditions a caller has
// broken, not for results that are merely too large; those come back as an empty optional.
[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "fenk_js_engine: broken BigInt invariant: %s\n", what);
  std::abort();
}

/// The magnitude of an integral finite double, at most 32 limbs; returns the limb count.
std::size_t integral_f64_mag(double x, Limb (&out)[33]) noexcept {
  // The value is mantissa · 2^(exponent - 1075): the bias 1023 plus the 52 fraction bits, with the
  // implicit leading 1 put back. For x = 1 the exponent field is 1023, shift is -52, and 2^52 >>
  // 52 gives 1.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  if (exponent == 0) return 0;  // ±0 (subnormals are never integral)
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int shift = exponent - 1075;
  // The trim at the end scans the whole array, so limbs that are not written below must be zero.
  // The early return above leaves the array unset, and callers may read only as many limbs as the
  // returned count.
  std::fill(std::begin(out), std::end(out), Limb{0});
  if (shift < -63) return 0;  // |x| < 1: only zero is integral there
  if (shift <= 0) {
    // Integral, so the bits shifted out are zero.
    const std::uint64_t v = mantissa >> -shift;
    out[0] = static_cast<Limb>(v);
    out[1] = static_cast<Limb>(v >> 32);
  } else {
    // The largest finite double has shift 971, so word is 30 and s is 11. The 53-bit mantissa then
    // ends at bit 63 of v, and the third limb written, index 32, is zero. That write is why the
    // array has 33 limbs although 32 suffice for the value.
    const std::size_t word = static_cast<std::size_t>(shift) / 32;
    const unsigned s = static_cast<unsigned>(shift) % 32;
    const UInt128 v = static_cast<UInt128>(mantissa) << s;
    out[word] = static_cast<Limb>(v);
    out[word + 1] = static_cast<Limb>(v >> 32);
    out[word + 2] = static_cast<Limb>(v >> 64);
  }
  return detail::trimmed(out, 33);
}

BigInt copy_with_sign(std::span<const Limb> mag, bool negative, std::pmr::memory_resource* mr) {
  Builder out(mag.size(), mr);
  std::copy(mag.begin(), mag.end(), out.data());
  return out.finish(negative);
}

/// a·(-1)^a_neg + b·(-1)^b_neg, refused above the ceiling.
std::optional<BigInt> add_signed(const BigInt& a, bool a_neg, const BigInt& b, bool b_neg,
                                 std::pmr::memory_resource* mr) {
  // The signs are passed apart from the operands so that sub can flip b's sign without copying b.
  // Equal signs add the magnitudes; different signs subtract the smaller magnitude from the larger
  // and keep the larger one's sign.
  std::span<const Limb> x = a.mag();
  std::span<const Limb> y = b.mag();
  if (y.empty()) {
    if (x.size() > kMaxLimbs) return std::nullopt;
    // With the sign unchanged the result shares a's limbs and does not use mr. A changed sign
    // needs a copy, because the sign is stored in the representation that other owners share.
    return a_neg == a.negative() ? a : copy_with_sign(x, a_neg, mr);
  }
  if (x.empty()) {
    if (y.size() > kMaxLimbs) return std::nullopt;
    return b_neg == b.negative() ? b : copy_with_sign(y, b_neg, mr);
  }
  if (a_neg == b_neg) {
    if (x.size() < y.size()) std::swap(x, y);
    // The sum is at least as long as the longer operand.
    if (x.size() > kMaxLimbs) return std::nullopt;
    // The extra limb takes the carry out of the top. Two operands of kMaxLimbs can therefore yield
    // one limb too many, which only the check on the finished result can see.
    Builder out(x.size() + 1, mr);
    out.data()[x.size()] = detail::add(out.data(), x.data(), x.size(), y.data(), y.size());
    BigInt r = out.finish(a_neg);
    if (r.mag().size() > kMaxLimbs) return std::nullopt;
    return r;
  }
  const int c = detail::cmp_mag(x.data(), x.size(), y.data(), y.size());
  if (c == 0) return BigInt();
  bool negative = a_neg;
  // Both the swap and the new sign belong to this if. For 5 + (-7) the operands swap, 7 - 5 gives
  // 2, and b's sign makes it -2.
  if (c < 0) std::swap(x, y), negative = b_neg;
  Builder out(x.size(), mr);
  detail::sub(out.data(), x.data(), x.size(), y.data(), y.size());
  BigInt r = out.finish(negative);
  if (r.mag().size() > kMaxLimbs) return std::nullopt;
  return r;
}

// Expects a trimmed magnitude: a zero limb at the top would make a real power of two fail the
// test.
bool is_power_of_two(std::span<const Limb> m) {
  if (m.empty() || !std::has_single_bit(m.back())) return false;
  return std::all_of(m.begin(), m.end() - 1, [](Limb l) { return l == 0; });
}

}  // namespace

// Relaxed order is enough here: the source already holds a reference, so the count cannot reach
// zero during the increment.
BigInt::BigInt(const BigInt& other) noexcept : rep_(other.rep_) {
  if (rep_ != nullptr) rep_->refs.fetch_add(1, std::memory_order_relaxed);
}

BigInt& BigInt::operator=(const BigInt& other) noexcept {
  // The new reference is taken before the old one is dropped. In a self-assignment the other order
  // could free the limbs that are about to be kept.
  if (other.rep_ != nullptr) other.rep_->refs.fetch_add(1, std::memory_order_relaxed);
  detail::release(rep_);
  rep_ = other.rep_;
  return *this;
}

BigInt& BigInt::operator=(BigInt&& other) noexcept {
  // Without this test a self-move would release the only reference and then store the dangling
  // pointer again.
  if (this != &other) {
    detail::release(rep_);
    rep_ = std::exchange(other.rep_, nullptr);
  }
  return *this;
}

BigInt::~BigInt() { detail::release(rep_); }

// The word keeps the reference it stands for. The constructor from a pointer does not count, so
// the increment below gives the returned object a share of its own. A word of 0 is the BigInt
// zero.
BigInt BigInt::share_of_word(std::uintptr_t word) noexcept {
  BigInt share(reinterpret_cast<detail::Rep*>(word));
  if (share.rep_ != nullptr) share.rep_->refs.fetch_add(1, std::memory_order_relaxed);
  return share;
}

// Zero is represented by a null rep_ and is never negative.
bool BigInt::negative() const noexcept { return rep_ != nullptr && rep_->negative; }

std::span<const Limb> BigInt::mag() const noexcept {
  if (rep_ == nullptr) return {};
  return {rep_->limbs(), rep_->size};
}

std::uint64_t BigInt::bit_length() const noexcept {
  if (rep_ == nullptr) return 0;
  // Correct only while the top limb is non-zero. For 2^32, limbs {0, 1}, this is 32 · 1 + 1 = 33.
  return 32 * std::uint64_t{rep_->size - 1} + std::bit_width(rep_->limbs()[rep_->size - 1]);
}

BigInt BigInt::from_u64(std::uint64_t n, std::pmr::memory_resource* mr) {
  const Limb limbs[2] = {static_cast<Limb>(n), static_cast<Limb>(n >> 32)};
  return from_mag(false, limbs, mr);
}

BigInt BigInt::from_i128(Int128 v, std::pmr::memory_resource* mr) {
  // Negating in unsigned arithmetic keeps -2^127 defined.
  const UInt128 m = v < 0 ? UInt128{0} - static_cast<UInt128>(v) : static_cast<UInt128>(v);
  const Limb limbs[4] = {static_cast<Limb>(m), static_cast<Limb>(m >> 32),
                         static_cast<Limb>(m >> 64), static_cast<Limb>(m >> 96)};
  return from_mag(v < 0, limbs, mr);
}

std::optional<BigInt> BigInt::from_f64(double x, std::pmr::memory_resource* mr) {
  // NaN, the infinities and fractions such as 1.5 are refused; the conversion below needs a finite
  // integral value.
  if (!std::isfinite(x) || std::trunc(x) != x) return std::nullopt;
  Limb limbs[33];
  const std::size_t n = integral_f64_mag(x, limbs);
  return from_mag(std::signbit(x), std::span<const Limb>(limbs, n), mr);
}

BigInt BigInt::from_mag(bool negative, std::span<const Limb> mag, std::pmr::memory_resource* mr) {
  // Callers may pass fixed-width arrays with zero limbs at the top, as from_u64 and from_i128 do;
  // the trim drops them.
  const std::size_t n = detail::trimmed(mag.data(), mag.size());
  return copy_with_sign(mag.first(n), negative, mr);
}

std::optional<Int128> BigInt::to_i128() const noexcept {
  const std::span<const Limb> m = mag();
  if (m.size() > 4) return std::nullopt;
  UInt128 v = 0;
  for (std::size_t i = m.size(); i-- > 0;) v = (v << 32) | m[i];
  // The range is lopsided: a magnitude of exactly 2^127 fits when negative but not when positive.
  const UInt128 limit = UInt128{1} << 127;
  if (negative()) {
    if (v > limit) return std::nullopt;
    return static_cast<Int128>(UInt128{0} - v);  // modular, so -2^127 is exact
  }
  if (v >= limit) return std::nullopt;
  return static_cast<Int128>(v);
}

// Rounds once, to nearest even. The 2000 cap on the exponent below only keeps the cast to int in
// range: the scaled number is at least 2^63, so such a shift already gives Infinity.
double BigInt::to_f64() const noexcept {
  const std::span<const Limb> m = mag();
  if (m.empty()) return 0.0;
  const std::uint64_t bits = bit_length();
  double r;
  if (bits <= 64) {
    const std::uint64_t v = m.size() == 1 ? m[0] : (std::uint64_t{m[1]} << 32) | m[0];
    r = static_cast<double>(v);  // one rounding, to nearest even
  } else {
    // The top 64 bits, with every lower bit folded into bit 0 as a sticky bit: rounding
    // those 64 bits to 53 then rounds exactly as the whole value would.
    const std::uint64_t shift = bits - 64;
    // Up to three limbs are needed to cover 64 bits that start inside a limb. With 100 bits, shift
    // is 36, so word is 1 and s is 4: limbs 1 to 3 form the window, while the low 4 bits of limb 1
    // and all of limb 0 go into the sticky bit.
    const std::size_t word = shift / 32;
    const unsigned s = shift % 32;
    UInt128 window = 0;
    for (std::size_t i = std::min(m.size(), word + 3); i-- > word;) window = (window << 32) | m[i];
    std::uint64_t top = static_cast<std::uint64_t>(window >> s);
    bool sticky = s != 0 && (window & ((UInt128{1} << s) - 1)) != 0;
    for (std::size_t i = 0; i < word && !sticky; ++i) sticky = m[i] != 0;
    // Without this, 2^100 + 2^47 + 1 would look like an exact tie and round down to 2^100. The
    // lost 1 has to push it up.
    if (sticky) top |= 1;
    // Scaling by a power of two is exact; past the largest double it gives Infinity.
    r = std::ldexp(static_cast<double>(top),
                   static_cast<int>(std::min<std::uint64_t>(shift, 2000)));
  }
  return negative() ? -r : r;
}

BigInt BigInt::neg(const BigInt& a, std::pmr::memory_resource* mr) {
  // Returning zero unchanged keeps a negative zero from arising.
  if (a.is_zero()) return a;
  return copy_with_sign(a.mag(), !a.negative(), mr);
}

std::optional<BigInt> BigInt::add(const BigInt& a, const BigInt& b, std::pmr::memory_resource* mr) {
  return add_signed(a, a.negative(), b, b.negative(), mr);
}

std::optional<BigInt> BigInt::sub(const BigInt& a, const BigInt& b, std::pmr::memory_resource* mr) {
  // Passes b's flipped sign; a zero b stays non-negative.
  return add_signed(a, a.negative(), b, !b.is_zero() && !b.negative(), mr);
}

std::optional<BigInt> BigInt::mul(const BigInt& a, const BigInt& b, std::pmr::memory_resource* mr) {
  const std::span<const Limb> x = a.mag();
  const std::span<const Limb> y = b.mag();
  if (x.empty() || y.empty()) return BigInt();
  // The product has at least len a + len b - 1 limbs: refuse before the work.
  if (x.size() + y.size() - 1 > kMaxLimbs) return std::nullopt;
  Builder out(x.size() + y.size(), mr);
  detail::mul(out.data(), x.data(), x.size(), y.data(), y.size(), mr);
  BigInt r = out.finish(a.negative() != b.negative());
  // The product has either len a + len b limbs or one fewer. The first check assumed the shorter
  // length, so the longer case is caught here.
  if (r.mag().size() > kMaxLimbs) return std::nullopt;
  return r;
}

// Division truncates toward zero and the remainder takes the dividend's sign: -7 by 2 gives -3 and
// -1. An empty result means a zero divisor.
std::optional<std::pair<BigInt, BigInt>> BigInt::div_rem(const BigInt& a, const BigInt& d,
                                                         std::pmr::memory_resource* mr) {
  const std::span<const Limb> x = a.mag();
  const std::span<const Limb> y = d.mag();
  if (y.empty()) return std::nullopt;
  // Also covers a zero dividend. Past this point x is at least as long as y, so the quotient
  // length below cannot wrap around.
  if (detail::cmp_mag(x.data(), x.size(), y.data(), y.size()) < 0) {
    return std::pair{BigInt(), a};
  }
  const bool q_negative = a.negative() != d.negative();
  Builder q(x.size() - y.size() + 1, mr);
  Builder r(y.size(), mr);
  detail::divmod(q.data(), r.data(), x.data(), x.size(), y.data(), y.size(), mr);
  return std::pair{q.finish(q_negative), r.finish(a.negative())};
}

std::optional<BigInt> BigInt::pow(const BigInt& base, const BigInt& e,
                                  std::pmr::memory_resource* mr) {
  // A negative exponent and an oversized result both return an empty optional, so a caller that
  // must tell them apart has to test the exponent itself. The zero exponent is tested before the
  // zero base, which makes 0^0 equal 1.
  if (e.negative()) return std::nullopt;
  if (e.is_zero()) return from_u64(1, mr);
  if (base.is_zero()) return BigInt();
  const std::span<const Limb> b = base.mag();
  const std::span<const Limb> em = e.mag();
  const bool odd = (em[0] & 1) != 0;
  // Bases 1 and -1 must be settled before the exponent's size is tested, since their powers stay
  // one limb long for any exponent.
  if (b.size() == 1 && b[0] == 1) {
    const Limb one = 1;
    return from_mag(base.negative() && odd, std::span<const Limb>(&one, 1), mr);
  }
  if (em.size() > 2) return std::nullopt;
  const std::uint64_t n = em.size() == 1 ? em[0] : (std::uint64_t{em[1]} << 32) | em[0];
  // An upper bound on the result's bits, not its exact length: 3^10 counts as 20 bits although
  // 59049 has 16. The product of two 64-bit factors cannot overflow 128 bits.
  const UInt128 estimate = static_cast<UInt128>(base.bit_length()) * n;
  if (estimate > kMaxBits) return std::nullopt;
  const bool negative = base.negative() && odd;
  if (is_power_of_two(b)) {
    // (2^k)^n is one bit at k·n: the same value without the squarings.
    const std::uint64_t bit = (base.bit_length() - 1) * n;
    // For 8^5 the bit length is 4, so bit is 3 · 5 = 15 and limb 0 becomes 1 << 15 = 32768.
    Builder out(bit / 32 + 1, mr);
    std::fill(out.data(), out.data() + bit / 32, Limb{0});
    out.data()[bit / 32] = Limb{1} << (bit % 32);
    return out.finish(negative);
  }
  // Square and multiply over the exponent's bits, lowest first, on the magnitude alone; the sign
  // is applied at the end. For 3^5, result goes 1, 3, 3, 243 while square goes 3, 9, 81.
  BigInt result = from_u64(1, mr);
  BigInt square = base.negative() ? neg(base, mr) : base;
  for (std::uint64_t k = n;; k >>= 1) {
    if ((k & 1) != 0) {
      std::optional<BigInt> r = mul(result, square, mr);
      if (!r) return std::nullopt;
      result = std::move(*r);
    }
    // Leaves before a last squaring that nothing would use and that could pass the ceiling,
    // failing a power that fits. n is at least 1 here, so the loop does reach this.
    if (k == 1) break;
    std::optional<BigInt> s = mul(square, square, mr);
    if (!s) return std::nullopt;
    square = std::move(*s);
  }
  return negative ? neg(result, mr) : result;
}

std::optional<BigInt> BigInt::shift_left(const BigInt& x, std::int64_t n,
                                         std::pmr::memory_resource* mr) {
  if (x.is_zero()) return BigInt();
  // Negating in unsigned arithmetic keeps the smallest int64 defined; it becomes a right shift by
  // 2^63.
  if (n < 0) return shift_right(x, std::uint64_t{0} - static_cast<std::uint64_t>(n), mr);
  const std::uint64_t count = static_cast<std::uint64_t>(n);
  const std::span<const Limb> m = x.mag();
  // The result may need one limb more than this sum, hence >= and not >. Refusing here also comes
  // before the allocation, and zero has already returned, so a zero shifted by a huge count is
  // still zero.
  if (m.size() + count / 32 >= kMaxLimbs) return std::nullopt;
  const std::size_t word = count / 32;
  const unsigned s = count % 32;
  Builder out(m.size() + word + 1, mr);
  Limb* r = out.data();
  std::fill(r, r + word, Limb{0});
  // Whole-limb shifts are kept apart because the other branch would shift a 32-bit limb by 32,
  // which is undefined.
  if (s == 0) {
    std::copy(m.begin(), m.end(), r + word);
    r[word + m.size()] = 0;
  } else {
    Limb carry = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
      r[word + i] = (m[i] << s) | carry;
      carry = m[i] >> (32 - s);
    }
    r[word + m.size()] = carry;
  }
  return out.finish(x.negative());
}

// Rounds toward -Infinity, as an arithmetic shift does: -5 >> 1 halves the magnitude to 2, sees a
// lost bit and adds 1, giving -3.
BigInt BigInt::shift_right(const BigInt& x, std::uint64_t n, std::pmr::memory_resource* mr) {
  const std::span<const Limb> m = x.mag();
  if (m.empty()) return BigInt();
  const std::uint64_t word = n / 32;
  if (word >= m.size()) {
    // When the count passes all limbs, a positive value becomes 0 and a negative one -1.
    if (!x.negative()) return BigInt();
    const Limb one = 1;
    return from_mag(true, std::span<const Limb>(&one, 1), mr);
  }
  const unsigned s = n % 32;
  const std::size_t len = m.size() - word;
  // One limb of room: rounding a negative value toward -Infinity can carry out of the top.
  Builder out(len + 1, mr);
  Limb* r = out.data();
  for (std::size_t i = 0; i < len; ++i) {
    const Limb hi = (s != 0 && word + i + 1 < m.size()) ? m[word + i + 1] << (32 - s) : 0;
    r[i] = (m[word + i] >> s) | hi;
  }
  r[len] = 0;
  if (x.negative()) {
    // Any set bit that was shifted out means the negative value was not divided exactly, so its
    // magnitude must grow by one. The magnitude 2^64 - 1 shifted by 32 becomes 2^32 - 1, and that
    // increment carries into the spare limb.
    bool lost = s != 0 && (m[word] & ((Limb{1} << s) - 1)) != 0;
    for (std::size_t i = 0; i < word && !lost; ++i) lost = m[i] != 0;
    if (lost) detail::add_1(r, r, len + 1, 1);
  }
  return out.finish(x.negative());
}

BigInt bitwise(const BigInt& a, const BigInt& b, BitOp op, std::pmr::memory_resource* mr) {
  const std::span<const Limb> x = a.mag();
  const std::span<const Limb> y = b.mag();
  // The additional limb holds the sign. Without it a positive magnitude such as 2^31 would have
  // its top bit set and be read back as negative.
  const std::size_t width = std::max(x.size(), y.size()) + 1;
  Builder out(width, mr);
  Limb* r = out.data();
  // Two's complement on the fly: invert and add 1, the carry running upward.
  std::uint64_t carry_x = 1;
  std::uint64_t carry_y = 1;
  for (std::size_t i = 0; i < width; ++i) {
    Limb lx = i < x.size() ? x[i] : 0;
    Limb ly = i < y.size() ? y[i] : 0;
    if (a.negative()) {
      // The inverted limb is widened to 64 bits before the add, so bit 32 of t is exactly the
      // carry into the next limb.
      const std::uint64_t t = std::uint64_t{static_cast<Limb>(~lx)} + carry_x;
      lx = static_cast<Limb>(t);
      carry_x = t >> 32;
    }
    if (b.negative()) {
      const std::uint64_t t = std::uint64_t{static_cast<Limb>(~ly)} + carry_y;
      ly = static_cast<Limb>(t);
      carry_y = t >> 32;
    }
    switch (op) {
      case BitOp::And:
        r[i] = lx & ly;
        break;
      case BitOp::Or:
        r[i] = lx | ly;
        break;
      case BitOp::Xor:
        r[i] = lx ^ ly;
        break;
    }
  }
  // The top bit is the two's complement sign. A negative result is inverted and incremented once
  // more to get its magnitude back. For -1 & 5 the limbs are all ones and {5, 0}, which leaves {5,
  // 0}: positive, 5.
  const bool negative = (r[width - 1] >> 31) != 0;
  if (negative) {
    std::uint64_t carry = 1;
    for (std::size_t i = 0; i < width; ++i) {
      const std::uint64_t t = std::uint64_t{static_cast<Limb>(~r[i])} + carry;
      r[i] = static_cast<Limb>(t);
      carry = t >> 32;
    }
  }
  return out.finish(negative);
}

std::strong_ordering BigInt::cmp(const BigInt& a, const BigInt& b) noexcept {
  if (a.negative() != b.negative()) {
    return a.negative() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  const std::span<const Limb> x = a.mag();
  const std::span<const Limb> y = b.mag();
  int c = detail::cmp_mag(x.data(), x.size(), y.data(), y.size());
  // Between two negative values the larger magnitude is the smaller number.
  if (a.negative()) c = -c;
  return c < 0 ? std::strong_ordering::less
               : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

bool operator==(const BigInt& a, const BigInt& b) noexcept {
  return BigInt::cmp(a, b) == std::strong_ordering::equal;
}

std::optional<std::strong_ordering> BigInt::cmp_f64(const BigInt& x, double f) noexcept {
  if (std::isnan(f)) return std::nullopt;
  if (std::isinf(f)) return f > 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  // Compares exactly against the floor and never rounds x to a double. A fraction matters only in
  // a tie: 2 against 2.5 ties with 2, and the fraction then makes x less. For -2 against -2.5 the
  // floor is -3, so x is already greater.
  const double whole = std::floor(f);
  Limb limbs[33];
  const std::size_t n = integral_f64_mag(whole, limbs);
  const bool f_negative = n != 0 && whole < 0;
  std::strong_ordering order = std::strong_ordering::equal;
  if (x.negative() != f_negative) {
    order = x.negative() ? std::strong_ordering::less : std::strong_ordering::greater;
  } else {
    const std::span<const Limb> m = x.mag();
    int c = detail::cmp_mag(m.data(), m.size(), limbs, n);
    if (f_negative) c = -c;
    order = c < 0 ? std::strong_ordering::less
                  : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
  }
  if (order == std::strong_ordering::equal && f > whole) return std::strong_ordering::less;
  return order;
}

// Limbs are printed lowest first, so -2^32 shows as negative: true, mag: [0, 1].
std::string debug_string(const BigInt& x) {
  std::string s = "BigInt { negative: ";
  s += x.negative() ? "true" : "false";
  s += ", mag: [";
  bool first = true;
  for (const Limb l : x.mag()) {
    if (!first) s += ", ";
    first = false;
    s += std::to_string(l);
  }
  s += "] }";
  return s;
}

// The mag_ functions work on bare magnitudes without a sign and, unlike BigInt::add, do not
// enforce kMaxLimbs; limiting the size is up to the caller.
Mag mag_add(std::span<const Limb> a, std::span<const Limb> b, std::pmr::memory_resource* mr) {
  if (a.size() < b.size()) std::swap(a, b);
  Mag r(a.size() + 1, mr);
  r[a.size()] = detail::add(r.data(), a.data(), a.size(), b.data(), b.size());
  r.resize(detail::trimmed(r.data(), r.size()));
  return r;
}

Mag mag_sub(std::span<const Limb> a, std::span<const Limb> b, std::pmr::memory_resource* mr) {
  // Both lengths are trimmed first, so operands padded with zero limbs compare by value. A smaller
  // a aborts, as a magnitude cannot be negative.
  const std::size_t la = detail::trimmed(a.data(), a.size());
  const std::size_t lb = detail::trimmed(b.data(), b.size());
  if (detail::cmp_mag(a.data(), la, b.data(), lb) < 0) broken("mag_sub of a smaller magnitude");
  Mag r(la, mr);
  detail::sub(r.data(), a.data(), la, b.data(), lb);
  r.resize(detail::trimmed(r.data(), r.size()));
  return r;
}

Mag mag_shl_bits(std::span<const Limb> m, std::uint64_t n, std::pmr::memory_resource* mr) {
  const std::size_t len = detail::trimmed(m.data(), m.size());
  // Zero returns before the allocation, whose size depends on n. For 1 shifted by 33, word is 1
  // and s is 1, and the three limbs {0, 2, 0} are trimmed to {0, 2}.
  if (len == 0) return Mag(mr);
  const std::size_t word = n / 32;
  const unsigned s = n % 32;
  Mag r(len + word + 1, mr);
  Limb carry = 0;
  for (std::size_t i = 0; i < len; ++i) {
    r[word + i] = s == 0 ? m[i] : (m[i] << s) | carry;
    carry = s == 0 ? 0 : m[i] >> (32 - s);
  }
  r[word + len] = carry;
  r.resize(detail::trimmed(r.data(), r.size()));
  return r;
}

// Bits shifted out are simply dropped, with none of the rounding that BigInt::shift_right does for
// negative values: 5 by 1 gives 2.
Mag mag_shr_bits(std::span<const Limb> m, std::uint64_t n, std::pmr::memory_resource* mr) {
  const std::size_t len = detail::trimmed(m.data(), m.size());
  const std::uint64_t word = n / 32;
  if (word >= len) return Mag(mr);
  const unsigned s = n % 32;
  Mag r(len - word, mr);
  for (std::size_t i = 0; i < r.size(); ++i) {
    const Limb hi = (s != 0 && word + i + 1 < len) ? m[word + i + 1] << (32 - s) : 0;
    r[i] = (m[word + i] >> s) | hi;
  }
  r.resize(detail::trimmed(r.data(), r.size()));
  return r;
}

}  // namespace fenk_js_engine::bigint
