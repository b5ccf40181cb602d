// Number::toString for radix 10 and StringToNumber.

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "fenk_js_engine/value.h"
#include "value/whitespace.h"
#include "value/work.h"

namespace fenk_js_engine::value {

namespace {

// Relies on the caller's range check: below 2^53 in magnitude the cast to int64_t is exact, and
// sixteen digits with a sign fit `tmp`.
size_t write_integer(double x, char* out) {
  char tmp[24];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, static_cast<int64_t>(x));
  size_t n = static_cast<size_t>(r.ptr - tmp);
  std::memcpy(out, tmp, n);
  return n;
}

}  // namespace

size_t number_to_chars(double x, char* out) {
  if (std::isnan(x)) {
    std::memcpy(out, "NaN", 3);
    return 3;
  }
  // Also true for -0, which therefore prints without a sign.
  if (x == 0) {
    out[0] = '0';
    return 1;
  }
  if (std::isinf(x)) {
    if (x > 0) {
      std::memcpy(out, "Infinity", 8);
      return 8;
    }
    std::memcpy(out, "-Infinity", 9);
    return 9;
  }
  // Below 2^53 an integral value's decimal digits are already its shortest form; above
  // that, neighbouring doubles are far enough apart that fewer digits may read back.
  if (std::fabs(x) < 9007199254740992.0 && x == std::trunc(x)) return write_integer(x, out);
  // The shortest digits of a fraction take as long as a few evaluation steps.
  charge_work_steps(2);

  // Shortest round-trip digits, closest to the exact value on ties (std::to_chars).
  char sci[40];
  auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(x), std::chars_format::scientific);
  const char* end = r.ptr;
  const char* epos =
      static_cast<const char*>(std::memchr(sci, 'e', static_cast<size_t>(end - sci)));
  char digits[24];
  int k = 0;
  // Dropping the point leaves the bare digits: 1.5e-07 gives "15" and k = 2.
  for (const char* p = sci; p < epos; ++p) {
    if (*p != '.') digits[k++] = *p;
  }
  int e = 0;
  // std::from_chars accepts a minus but no plus, so a plus is stepped over first.
  std::from_chars(epos + 1 + (epos[1] == '+' ? 1 : 0), end, e);
  // `n` is where the decimal point falls, counted from the first digit: the value is 0.digits
  // times 10^n. 123.456 has k = 6 and n = 3; 1.5e-7 has n = -6, one too low for the leading-zero
  // form, so it is written with an exponent.
  int n = e + 1;

  size_t o = 0;
  if (x < 0) out[o++] = '-';
  // 1e20 has k = 1 and n = 21, so twenty zeros follow the digit; 1e21 has n = 22 and becomes
  // 1e+21.
  if (k <= n && n <= 21) {
    std::memcpy(out + o, digits, static_cast<size_t>(k));
    o += static_cast<size_t>(k);
    for (int i = 0; i < n - k; ++i) out[o++] = '0';
  } else if (0 < n && n <= 21) {
    std::memcpy(out + o, digits, static_cast<size_t>(n));
    o += static_cast<size_t>(n);
    out[o++] = '.';
    std::memcpy(out + o, digits + n, static_cast<size_t>(k - n));
    o += static_cast<size_t>(k - n);
  } else if (-6 < n && n <= 0) {
    out[o++] = '0';
    out[o++] = '.';
    for (int i = 0; i < -n; ++i) out[o++] = '0';
    std::memcpy(out + o, digits, static_cast<size_t>(k));
    o += static_cast<size_t>(k);
  } else {
    out[o++] = digits[0];
    if (k > 1) {
      out[o++] = '.';
      std::memcpy(out + o, digits + 1, static_cast<size_t>(k - 1));
      o += static_cast<size_t>(k - 1);
    }
    out[o++] = 'e';
    int ex = n - 1;
    out[o++] = ex >= 0 ? '+' : '-';
    auto er = std::to_chars(out + o, out + o + 8, ex >= 0 ? ex : -ex);
    o = static_cast<size_t>(er.ptr - out);
  }
  return o;
}

// The longest text is 25 characters (a sign, "0.", five zeros and 17 digits), so 40 bytes are
// enough.
std::string number_to_string(double x) {
  char buf[40];
  return std::string(buf, number_to_chars(x, buf));
}

namespace {

// 99 is above every radix used here, so a character that is no digit fails the same `d >= radix`
// test as a digit too large for the radix.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Reads the part after 0x, 0o or 0b, so "0x" alone is NaN. Accumulating in 128 bits leaves one
// rounding, in the final cast: "1F" in radix 16 goes 1, then 1 * 16 + 15 = 31.
double prefixed_integer(std::string_view digits, int radix) {
  if (digits.empty()) return std::numeric_limits<double>::quiet_NaN();
  unsigned __int128 acc = 0;
  constexpr unsigned __int128 kMax = ~static_cast<unsigned __int128>(0);
  for (char c : digits) {
    int d = digit_value(c);
    if (d >= radix) return std::numeric_limits<double>::quiet_NaN();
    if (acc > (kMax - static_cast<unsigned>(d)) / static_cast<unsigned>(radix)) {
      return std::numeric_limits<double>::quiet_NaN();
    }
    acc = acc * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
  }
  return static_cast<double>(acc);
}

// Checks the decimal-literal grammar; on success gives the decimal exponent of the first
// significant digit (saturated), used to tell overflow from underflow.
bool decimal_shape(std::string_view s, int64_t& magnitude, bool& all_zero) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  int64_t int_digits = 0;  // digits before the point, after leading zeros
  int64_t lead_frac_zeros = 0;
  bool seen_nonzero = false;
  size_t digit_count = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (s[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++int_digits;
    ++digit_count;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (s[i] != '0') {
        seen_nonzero = true;
      } else if (!seen_nonzero) {
        ++lead_frac_zeros;
      }
      ++digit_count;
      ++i;
    }
  }
  if (digit_count == 0) return false;
  int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Later digits are read but dropped once `exp` reaches 10^9, which keeps it below 10^10 and
      // far from int64_t overflow.
      if (exp < 1'000'000'000) exp = exp * 10 + (s[i] - '0');
      ++i;
    }
    if (i == start) return false;
    if (neg) exp = -exp;
  }
  if (i != s.size()) return false;
  all_zero = !seen_nonzero;
  // "123" gives 3, "0.001" gives -2 and "1e400" gives 401.
  magnitude = (int_digits > 0 ? int_digits : -lead_frac_zeros) + exp;
  return true;
}

}  // namespace

double string_to_number(std::string_view text) {
  charge_scalar_work(text.size());
  std::string_view s = trim_js_whitespace(text);
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (s.empty()) return 0.0;
  if (s == "Infinity" || s == "+Infinity") return std::numeric_limits<double>::infinity();
  if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  // A sign before the prefix misses this branch, and decimal_shape then stops at the letter:
  // "-0x10" is NaN.
  if (s.size() >= 2 && s[0] == '0') {
    char p = s[1];
    if (p == 'x' || p == 'X') return prefixed_integer(s.substr(2), 16);
    if (p == 'o' || p == 'O') return prefixed_integer(s.substr(2), 8);
    if (p == 'b' || p == 'B') return prefixed_integer(s.substr(2), 2);
  }
  int64_t magnitude = 0;
  bool all_zero = false;
  // Must come before std::from_chars, which by itself would accept "inf" and "nan".
  if (!decimal_shape(s, magnitude, all_zero)) return kNaN;
  bool negative = s[0] == '-';
  // The sign is taken off because std::from_chars rejects a plus. It is put back at the end, so an
  // underflow to zero keeps it.
  std::string_view body = s[0] == '+' || s[0] == '-' ? s.substr(1) : s;
  if (all_zero) return negative ? -0.0 : 0.0;
  double v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // `v` is untouched on this error, so the magnitude decides: "1e400" gives 401 and Infinity,
    // "1e-400" gives -399 and 0.
    v = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
    return kNaN;
  }
  return negative ? -v : v;
}

// Converts without running program code: an object's valueOf is not called, and objects,
// functions, symbols, BigInts and undefined give NaN.
double quiet_number(const JsValue& v) {
  switch (v.type()) {
    case JsType::Null:
      return 0;
    case JsType::Bool:
      return v.as_bool() ? 1 : 0;
    case JsType::Number:
      return v.as_number();
    case JsType::Str:
      return string_to_number(v.as_string());
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

}  // namespace fenk_js_engine::value
