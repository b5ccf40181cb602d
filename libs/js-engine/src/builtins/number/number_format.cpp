#include "builtins/number/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace fenk_js_engine::interpreter {

namespace {

constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

// The exact decimal expansion of a finite |x|: significant digits without trailing zeros
// and the exponent of the first one (|x| = d.ddd × 10^exponent). Zero is "0", exponent 0.
// Every double has at most 767 significant digits, so printing 766 after the point is
// exact: nothing is rounded here.
struct Expansion {
  std::string digits;
  int exponent = 0;
};

Expansion expand(double x) {
  Expansion e;
  x = std::fabs(x);
  if (x == 0) {
    e.digits = "0";
    return e;
  }
  char buf[800];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 766);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  size_t epos = text.find('e');
  e.digits.reserve(epos);
  for (size_t i = 0; i < epos; ++i) {
    if (text[i] != '.') e.digits.push_back(text[i]);
  }
  while (e.digits.size() > 1 && e.digits.back() == '0') e.digits.pop_back();
  std::from_chars(text.data() + epos + (text[epos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  e.exponent);
  return e;
}

// The first `keep` significant digits of the expansion (keep ≥ 0), padded with zeros and
// rounded on the next digit: an exact tie has a 5 followed by nothing, so "≥ 5 rounds up"
// sends ties to the larger magnitude. A carry out of the first digit yields keep + 1
// digits ("999" → "1000"). keep = 0 gives "1" when the value rounds up to one unit of the
// next place, else "".
std::string round_digits(const Expansion& e, int keep) {
  std::string out = e.digits.substr(0, static_cast<size_t>(keep));
  if (out.size() < static_cast<size_t>(keep))
    out.append(static_cast<size_t>(keep) - out.size(), '0');
  bool up =
      static_cast<size_t>(keep) < e.digits.size() && e.digits[static_cast<size_t>(keep)] >= '5';
  if (!up) return out;
  for (size_t i = out.size(); i-- > 0;) {
    if (out[i] == '9') {
      out[i] = '0';
    } else {
      ++out[i];
      return out;
    }
  }
  return "1" + out;
}

std::string exponent_text(int exponent) {
  return exponent < 0 ? "e-" + std::to_string(-exponent) : "e+" + std::to_string(exponent);
}

// Digits d.ddd and an exponent, written in exponential layout.
std::string exponential_layout(std::string_view digits, int exponent) {
  std::string s(digits.substr(0, 1));
  if (digits.size() > 1) {
    s += '.';
    s += digits.substr(1);
  }
  return s + exponent_text(exponent);
}

// Half the gap to the next double above |x| (at least the smallest subnormal): fraction
// digits stop once what is left of the fraction is below it, as every longer text would
// read back as the same double.
double half_gap(double ax) {
  double delta = 0.5 * (std::nextafter(ax, std::numeric_limits<double>::infinity()) - ax);
  return std::max(std::numeric_limits<double>::denorm_min(), delta);
}

// The number of fraction digits the radix text of |x| can have: one per radix place from
// the point down to the half gap.
uint64_t fraction_digit_bound(uint32_t radix, double ax) {
  int low = std::ilogb(half_gap(ax));
  if (low >= 0) return 0;
  return static_cast<uint64_t>(static_cast<double>(1 - low) / std::log2(radix)) + 2;
}

}  // namespace

uint64_t radix_string_steps(uint32_t radix, double x) {
  double ax = std::fabs(x);
  if (!std::isfinite(ax)) return 0;
  double i = std::trunc(ax);
  uint64_t steps = 0;
  // About bits / log2(radix) integer digits beyond 2^32, each a division.
  if (i >= 4294967296.0) {
    auto bits = static_cast<uint64_t>(std::ilogb(i)) + 1;
    steps += static_cast<uint64_t>(static_cast<double>(bits) / std::log2(radix)) / 4 + 1;
  }
  // Each fraction digit is a dependent multiply and cut; a subnormal fraction's arithmetic
  // takes the processor's slow path at every digit.
  if (ax != i) {
    uint64_t digits = fraction_digit_bound(radix, ax);
    steps += ax < std::numeric_limits<double>::min() ? digits : digits / 4 + 1;
  }
  return steps;
}

// As the shortest decimal form does for radix 10: fraction digits until the rest is within
// half the gap to the next double, the last one rounded half to even (carrying into the
// digits before it), so the text reads back as the same double. Integer digits past 2^53
// stand for places the double does not hold and are written as zeros.
std::string number_to_radix_string(uint32_t radix, double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
  if (x == 0) return "0";
  double ax = std::fabs(x);
  double integer = std::trunc(ax);
  double fraction = ax - integer;
  double delta = half_gap(ax);
  std::string frac;
  if (fraction >= delta) {
    do {
      fraction *= radix;
      delta *= radix;
      auto digit = static_cast<uint32_t>(fraction);
      frac.push_back(kDigits[digit]);
      fraction -= digit;
      if ((fraction > 0.5 || (fraction == 0.5 && (digit & 1) != 0)) && fraction + delta > 1) {
        // Round up: the last digit that is not the radix's highest takes the carry, and
        // those after it are dropped; past the first the integer part takes it.
        for (;;) {
          if (frac.empty()) {
            integer += 1;
            break;
          }
          char c = frac.back();
          frac.pop_back();
          uint32_t d =
              c > '9' ? static_cast<uint32_t>(c - 'a' + 10) : static_cast<uint32_t>(c - '0');
          if (d + 1 < radix) {
            frac.push_back(kDigits[d + 1]);
            break;
          }
        }
        break;
      }
    } while (fraction >= delta);
  }
  std::string int_digits;
  while (std::ilogb(integer / radix) > 52) {
    integer /= radix;
    int_digits.push_back('0');
  }
  do {
    double remainder = std::fmod(integer, radix);
    int_digits.push_back(kDigits[static_cast<size_t>(remainder)]);
    integer = (integer - remainder) / radix;
  } while (integer > 0);
  if (x < 0) int_digits.push_back('-');
  std::string s(int_digits.rbegin(), int_digits.rend());
  if (!frac.empty()) s += "." + frac;
  return s;
}

std::string format_fixed(double x, int f) {
  Expansion e = expand(x);
  // The integer round(|x| × 10^f) as digits; below half a unit of the last place it is 0.
  int keep = e.exponent + 1 + f;
  std::string n = keep < 0 ? std::string() : round_digits(e, keep);
  if (n.empty()) n = "0";
  if (f == 0) return n;
  if (n.size() <= static_cast<size_t>(f)) n.insert(0, static_cast<size_t>(f) + 1 - n.size(), '0');
  n.insert(n.size() - static_cast<size_t>(f), ".");
  return n;
}

std::string format_exponential(double x, std::optional<int> f) {
  if (x == 0) {
    std::string s = "0";
    if (f && *f > 0) s += "." + std::string(static_cast<size_t>(*f), '0');
    return s + "e+0";
  }
  if (!f) {
    // Shortest digits that read back, nearest to the exact value among those.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    return normalize_exponential(std::string(buf, r.ptr));
  }
  Expansion e = expand(x);
  std::string d = round_digits(e, *f + 1);
  int exponent = e.exponent;
  if (d.size() > static_cast<size_t>(*f) + 1) {
    d.pop_back();
    ++exponent;
  }
  return exponential_layout(d, exponent);
}

std::string format_precision(double x, int p) {
  std::string d;
  int exponent = 0;
  if (x == 0) {
    d.assign(static_cast<size_t>(p), '0');
  } else {
    Expansion e = expand(x);
    d = round_digits(e, p);
    exponent = e.exponent;
    if (d.size() > static_cast<size_t>(p)) {
      d.pop_back();
      ++exponent;
    }
    if (exponent < -6 || exponent >= p) return exponential_layout(d, exponent);
  }
  if (exponent >= 0) {
    auto int_len = static_cast<size_t>(exponent) + 1;
    if (int_len < d.size()) d.insert(int_len, ".");
    return d;
  }
  return "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + d;
}

std::string normalize_exponential(std::string text) {
  size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  std::string_view exp = std::string_view(text).substr(e + 1);
  bool negative = exp.starts_with('-');
  if (negative || exp.starts_with('+')) exp.remove_prefix(1);
  // to_chars writes at least two exponent digits ("e+02"); the language writes none extra.
  while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
  return mantissa + (negative ? "e-" : "e+") + std::string(exp);
}

}  // namespace fenk_js_engine::interpreter
