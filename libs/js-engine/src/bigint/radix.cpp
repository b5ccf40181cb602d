// Text in a radix, both ways. Radices that are powers of two map digits to bit fields
// directly. Others work in chunks (the largest power of the radix that fits a limb): small
// values by one pass per chunk, large ones by splitting at P^(2^i) (P the chunk power), so
// the bulk of the work is a few large divisions or products instead of one pass per chunk.

#include "bigint/radix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bigint/bigint.h"
#include "bigint/limbs.h"
#include "bigint/rep.h"
#include "unicode/unicode.h"

namespace fenk_js_engine::bigint {

using detail::Buffer;
using detail::Chunk;

namespace {

constexpr char kDigitChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";

/// A digit's value, or something not below any radix for a character that is no digit:
/// letters count only above radix 10, in either case, and every other byte is too large.
std::uint32_t digit_value(unsigned char c, unsigned radix) {
  const std::uint32_t v = c;
  if (radix <= 10 || v < 0x3A) return v - 0x30;
  return ((v - 0x41) & ~std::uint32_t{0x20}) + 10;
}

/// P^(2^i) for i = 0, 1, ..., each computed once, by squaring, when first asked for.
class PowerTable {
 public:
  PowerTable(Limb p, std::pmr::memory_resource* mr) : powers_(mr), mr_(mr) {
    powers_.emplace_back(1, p);
  }
  const Buffer& at(std::size_t level) {
    while (powers_.size() <= level) {
      const Buffer& last = powers_.back();
      Buffer next(2 * last.size(), mr_);
      detail::mul(next.data(), last.data(), last.size(), last.data(), last.size(), mr_);
      next.resize(detail::trimmed(next.data(), next.size()));
      powers_.push_back(std::move(next));
    }
    return powers_[level];
  }

 private:
  std::pmr::vector<Buffer> powers_;
  std::pmr::memory_resource* mr_;
};

// ---- Value to text ----

class TextWriter {
 public:
  TextWriter(unsigned radix, std::pmr::string& out, std::pmr::memory_resource* mr)
      : radix_(radix),
        chunk_(detail::chunk_for(radix)),
        powers_(chunk_.power, mr),
        out_(out),
        mr_(mr) {}

  void write(const Limb* x, std::size_t n) {
    if (n <= detail::kTextBaseLimbs) {
      basecase(x, n, 0);
      return;
    }
    // The smallest level whose square is certainly above x.
    std::size_t level = 0;
    while (2 * powers_.at(level).size() - 2 < n) ++level;
    emit(x, n, static_cast<int>(level), false);
  }

 private:
  /// Writes x (below P^(2^(level+1))); with pad, as exactly digits · 2^(level+1) digits.
  void emit(const Limb* x, std::size_t n, int level, bool pad) {
    n = detail::trimmed(x, n);
    if (level < 0 || n <= detail::kTextBaseLimbs) {
      basecase(x, n, pad ? std::size_t{chunk_.digits} << (level + 1) : 0);
      return;
    }
    const Buffer& p = powers_.at(static_cast<std::size_t>(level));
    if (detail::cmp_mag(x, n, p.data(), p.size()) < 0) {
      if (pad) out_.append(std::size_t{chunk_.digits} << level, '0');
      emit(x, n, level - 1, pad);
      return;
    }
    Buffer q(n - p.size() + 1, mr_);
    Buffer r(p.size(), mr_);
    detail::divmod(q.data(), r.data(), x, n, p.data(), p.size(), mr_);
    emit(q.data(), q.size(), level - 1, pad);
    q = Buffer(mr_);  // give the quotient back before the remainder's recursion
    emit(r.data(), r.size(), level - 1, true);
  }

  /// x by repeated division by the chunk power; width 0 writes no leading zeros.
  void basecase(const Limb* x, std::size_t n, std::size_t width) {
    Limb work[detail::kTextBaseLimbs];
    char text[detail::kTextBaseLimbs * 32 + 64];
    std::copy(x, x + n, work);
    char* end = text + sizeof(text);
    char* p = end;
    if (radix_ == 10) {
      p = decimal_chunks(work, n, p);
    } else {
      while (n > 0) {
        Limb rem = detail::divmod_1(work, work, n, chunk_.power);
        n = detail::trimmed(work, n);
        for (unsigned i = 0; i < chunk_.digits; ++i) {
          *--p = kDigitChars[rem % radix_];
          rem /= radix_;
        }
      }
    }
    while (p != end && *p == '0') ++p;
    const std::size_t len = static_cast<std::size_t>(end - p);
    if (width > len) out_.append(width - len, '0');
    out_.append(p, len);
  }

  /// The decimal case with constant divisors, which compile to multiplications.
  static char* decimal_chunks(Limb* work, std::size_t n, char* p) {
    constexpr Limb kPower = 1000000000;
    while (n > 0) {
      std::uint64_t rem = 0;
      for (std::size_t i = n; i-- > 0;) {
        const std::uint64_t cur = (rem << 32) | work[i];
        work[i] = static_cast<Limb>(cur / kPower);
        rem = cur % kPower;
      }
      n = detail::trimmed(work, n);
      Limb r = static_cast<Limb>(rem);
      for (int i = 0; i < 9; ++i) {
        *--p = static_cast<char>('0' + r % 10);
        r /= 10;
      }
    }
    return p;
  }

  unsigned radix_;
  Chunk chunk_;
  PowerTable powers_;
  std::pmr::string& out_;
  std::pmr::memory_resource* mr_;
};

void write_power_of_two(std::span<const Limb> m, std::uint64_t bit_length, unsigned bits,
                        std::pmr::string& out) {
  const std::uint64_t digits = (bit_length + bits - 1) / bits;
  const Limb mask = (Limb{1} << bits) - 1;
  for (std::uint64_t i = digits; i-- > 0;) {
    const std::uint64_t pos = i * bits;
    const std::size_t word = pos / 32;
    const unsigned off = pos % 32;
    Limb v = m[word] >> off;
    if (off + bits > 32 && word + 1 < m.size()) v |= m[word + 1] << (32 - off);
    out.push_back(kDigitChars[v & mask]);
  }
}

// ---- Text to value ----

/// Digits (validated, no leading zero) by one multiply-add per chunk; r holds room for the
/// value and receives it. Returns the limb count.
std::size_t read_basecase(const char* d, std::size_t nd, unsigned radix, Limb* r) {
  const Chunk chunk = detail::chunk_for(radix);
  std::size_t len = 0;
  std::size_t first = nd % chunk.digits;
  if (first == 0) first = chunk.digits;
  for (std::size_t at = 0; at < nd;) {
    const std::size_t take = at == 0 ? first : chunk.digits;
    Limb value = 0;
    Limb scale = 1;
    for (std::size_t i = 0; i < take; ++i) {
      value = value * radix + digit_value(static_cast<unsigned char>(d[at + i]), radix);
      scale *= radix;
    }
    at += take;
    const Limb high = detail::mul_1(r, r, len, scale);
    const Limb carry = detail::add_1(r, r, len, value);
    // acc·scale + value < B^len · scale, so the new top limb never overflows.
    const Limb top = high + carry;
    if (top != 0) r[len++] = top;
  }
  return len;
}

/// Upper bound of the limbs of a value of nd digits.
std::size_t limbs_for_digits(std::size_t nd, unsigned radix) {
  return static_cast<std::size_t>(static_cast<double>(nd) * std::log2(radix) / 32.0) + 2;
}

class TextReader {
 public:
  TextReader(unsigned radix, std::pmr::memory_resource* mr)
      : radix_(radix), chunk_(detail::chunk_for(radix)), powers_(chunk_.power, mr), mr_(mr) {}

  Buffer read(const char* d, std::size_t nd) {
    if (nd <= chunk_.digits * detail::kParseBaseChunks) {
      Buffer r(limbs_for_digits(nd, radix_), mr_);
      r.resize(read_basecase(d, nd, radix_, r.data()));
      return r;
    }
    // Split off the largest chunk-aligned tail of digits · 2^level digits.
    std::size_t level = 0;
    while ((std::size_t{chunk_.digits} << (level + 1)) < nd) ++level;
    const std::size_t low_digits = std::size_t{chunk_.digits} << level;
    Buffer high = read(d, nd - low_digits);
    Buffer low = read(d + (nd - low_digits), low_digits);
    const Buffer& p = powers_.at(level);
    Buffer r(high.size() + p.size(), mr_);
    detail::mul(r.data(), high.data(), high.size(), p.data(), p.size(), mr_);
    // low < p, so high·p + low < (high + 1)·p fits the product's limbs.
    detail::add(r.data(), r.data(), r.size(), low.data(), low.size());
    r.resize(detail::trimmed(r.data(), r.size()));
    return r;
  }

 private:
  unsigned radix_;
  Chunk chunk_;
  PowerTable powers_;
  std::pmr::memory_resource* mr_;
};

/// The code point that starts at s[at] and its length in bytes, when a well-formed UTF-8
/// sequence starts there (no overlong forms, surrogates or values past U+10FFFF).
std::optional<std::pair<std::uint32_t, std::size_t>> decode_at(std::string_view s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  if (lead < 0x80) return std::pair{std::uint32_t{lead}, std::size_t{1}};
  const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (len == 0 || at + len > s.size()) return std::nullopt;
  std::uint32_t cp = lead & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto next = static_cast<unsigned char>(s[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::pair{cp, len};
}

/// Drops ECMAScript white space and line terminators (U+0085 is neither) from both ends.
std::string_view strip_white_space(std::string_view s) {
  while (!s.empty()) {
    const auto first = decode_at(s, 0);
    if (!first || !unicode::is_js_white_space(first->first)) break;
    s.remove_prefix(first->second);
  }
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    const auto last = decode_at(s, start);
    if (!last || last->second != s.size() - start || !unicode::is_js_white_space(last->first))
      break;
    s.remove_suffix(last->second);
  }
  return s;
}

}  // namespace

std::pmr::string BigInt::to_string_radix(unsigned radix, std::pmr::memory_resource* mr) const {
  if (radix < 2 || radix > 36) {
    std::fprintf(stderr, "fenk_js_engine: BigInt radix %u outside 2..36\n", radix);
    std::abort();
  }
  std::pmr::string out(mr);
  const std::span<const Limb> m = mag();
  if (m.empty()) {
    out.push_back('0');
    return out;
  }
  const std::uint64_t bits = bit_length();
  out.reserve(static_cast<std::size_t>(static_cast<double>(bits) / std::log2(radix)) + 3);
  if (negative()) out.push_back('-');
  if (const unsigned b = detail::bits_per_digit(radix); b != 0) {
    write_power_of_two(m, bits, b, out);
  } else {
    TextWriter(radix, out, mr).write(m.data(), m.size());
  }
  return out;
}

std::optional<BigInt> BigInt::parse_digits(std::string_view digits, unsigned radix, bool negative,
                                           std::pmr::memory_resource* mr) {
  if (radix < 2 || radix > 36 || digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (digit_value(static_cast<unsigned char>(c), radix) >= radix) return std::nullopt;
  }
  // Leading zeros add nothing: a digit-by-digit accumulator stays zero through them.
  const std::size_t zeros = std::min(digits.find_first_not_of('0'), digits.size());
  digits.remove_prefix(zeros);
  if (digits.empty()) return BigInt();
  const std::size_t nd = digits.size();
  // A digit-by-digit accumulator (value · radix + digit, refused past the ceiling at any
  // step) only grows, so it is refused exactly when the final value passes the ceiling;
  // a text whose length alone proves that is refused unread.
  if (const unsigned b = detail::bits_per_digit(radix); b != 0) {
    const std::uint64_t top_bits =
        std::bit_width(digit_value(static_cast<unsigned char>(digits[0]), radix));
    if ((nd - 1) * std::uint64_t{b} + top_bits > kMaxBits) return std::nullopt;
    const std::size_t limbs = ((nd - 1) * b + top_bits + 31) / 32;
    detail::Builder out(limbs, mr);
    Limb* r = out.data();
    std::fill(r, r + limbs, Limb{0});
    for (std::size_t i = 0; i < nd; ++i) {
      const Limb v = digit_value(static_cast<unsigned char>(digits[nd - 1 - i]), radix);
      const std::uint64_t pos = std::uint64_t{i} * b;
      const std::size_t word = pos / 32;
      const unsigned off = pos % 32;
      r[word] |= v << off;
      // A digit straddles two limbs; past the last limb its bits are zero.
      if (off + b > 32 && word + 1 < limbs) r[word + 1] |= v >> (32 - off);
    }
    return out.finish(negative);
  }
  const double lower_bits = static_cast<double>(nd - 1) * std::log2(radix) * (1 - 1e-12);
  if (lower_bits >= static_cast<double>(kMaxBits)) return std::nullopt;
  Buffer value = TextReader(radix, mr).read(digits.data(), nd);
  if (value.size() > kMaxLimbs) return std::nullopt;
  return from_mag(negative, value, mr);
}

std::optional<BigInt> BigInt::parse(std::string_view text, std::pmr::memory_resource* mr) {
  text = strip_white_space(text);
  if (text.empty()) return BigInt();
  if (text.size() > 1 && text[0] == '0') {
    const char p = text[1];
    const unsigned radix = (p == 'x' || p == 'X')   ? 16
                           : (p == 'o' || p == 'O') ? 8
                           : (p == 'b' || p == 'B') ? 2
                                                    : 0;
    if (radix != 0) return parse_digits(text.substr(2), radix, false, mr);
  }
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  return parse_digits(text, 10, negative, mr);
}

}  // namespace fenk_js_engine::bigint
