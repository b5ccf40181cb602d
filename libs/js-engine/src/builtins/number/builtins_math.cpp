// Math: the 31 functions. Each converts the arguments it uses with ToNumber, in order,
// before computing; the results come from processor operations or the C math library.

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "builtins/builtins.h"

namespace fenk_js_engine::interpreter {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A missing argument counts as NaN, the same result ToNumber gives for undefined.
JsResult<double> num(Interpreter& in, std::span<const JsValue> args, size_t i) {
  if (i >= args.size()) return kNaN;
  return in.coerce_to_number(args[i]);
}

template <double (*F)(double)>
JsResult<JsValue> unary(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // The math function is a template parameter, so each instantiation is a separate function with
  // the signature the table needs. If the conversion fails, TRY returns before F is called.
  return JsValue::number(F(TRY(num(in, args, 0))));
}

template <double (*F)(double, double)>
JsResult<JsValue> binary(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // The two conversions are separate statements because C++ does not fix the order in which call
  // arguments are evaluated, and scripts can observe which one runs first. For m_atan2 the first
  // argument is y.
  double x = TRY(num(in, args, 0));
  double y = TRY(num(in, args, 1));
  return JsValue::number(F(x, y));
}

double m_abs(double x) { return std::fabs(x); }
double m_floor(double x) { return std::floor(x); }
double m_ceil(double x) { return std::ceil(x); }
double m_trunc(double x) { return std::trunc(x); }
double m_sqrt(double x) { return std::sqrt(x); }
// The C library's cube root can miss an exact cube by one unit (27 gives 3.0000000000000004):
// an integer whose cube is exactly x wins.
double m_cbrt(double x) {
  double r = std::cbrt(x);
  double n = std::nearbyint(r);
  // The bound is 2^17, which keeps the cube below 2^51, so n * n * n is exact in a double and the
  // equality test can be relied on. NaN fails the bound and falls through to r.
  if (n != r && std::fabs(n) < 131072 && n * n * n == x) return n;
  return r;
}
double m_exp(double x) { return std::exp(x); }
double m_log(double x) { return std::log(x); }
double m_log2(double x) { return std::log2(x); }
double m_log10(double x) { return std::log10(x); }
double m_sin(double x) { return std::sin(x); }
double m_cos(double x) { return std::cos(x); }
double m_tan(double x) { return std::tan(x); }
double m_asin(double x) { return std::asin(x); }
double m_acos(double x) { return std::acos(x); }
double m_atan(double x) { return std::atan(x); }
double m_sinh(double x) { return std::sinh(x); }
double m_cosh(double x) { return std::cosh(x); }
double m_tanh(double x) { return std::tanh(x); }
double m_log1p(double x) { return std::log1p(x); }
double m_expm1(double x) { return std::expm1(x); }
double m_atan2(double y, double x) { return std::atan2(y, x); }

double m_sign(double x) {
  // Returning x itself keeps NaN and the sign of zero, so -0 gives -0.
  if (std::isnan(x) || x == 0) return x;
  return x < 0 ? -1.0 : 1.0;
}

// ECMAScript's round: half-way cases go towards +Infinity, and x - floor(x) is exact
// where it matters, so 0.49999999999999994 gives 0 and 2^52 + 1 stays itself.
double m_round(double x) {
  if (!std::isfinite(x) || x == 0) return x;
  // The general path would lose the sign here: for -0.3 the floor is -1, the difference 0.7, and
  // -1 + 1 gives +0 instead of -0.
  if (x < 0 && x >= -0.5) return -0.0;
  double r = std::floor(x);
  // With x = -2.5 the floor is -3 and the difference 0.5, so the result is -2; 2.5 gives 3.
  // std::round would move both away from zero.
  return x - r >= 0.5 ? r + 1 : r;
}

double m_pow(double x, double y) {
  // C's pow returns 1 for pow(1, NaN) and for a base of 1 or -1 with an infinite exponent, where
  // ECMAScript wants NaN. These two tests cover those cases before the library call.
  if (std::isnan(y)) return kNaN;
  if (std::isinf(y) && std::fabs(x) == 1) return kNaN;
  return std::pow(x, y);
}

double m_fround(double x) { return static_cast<double>(static_cast<float>(x)); }

// Round to half precision (ties to even) directly from the double, without passing
// through single precision.
double m_f16round(double x) {
  if (!std::isfinite(x) || x == 0) return x;
  double a = std::fabs(x);
  double r;
  // 65520 lies midway between 65504, the largest finite half, and 65536. The tie goes to the even
  // side, which is out of range, so everything from here up becomes infinity.
  if (a >= 65520.0) {
    r = kInf;
  } else {
    int k = 0;
    (void)std::frexp(a, &k);
    // frexp gives a = m * 2^k with m in [0.5, 1), and a half carries 11 significant bits, so its
    // last bit weighs 2^(k - 11). The floor of -24 is the fixed spacing of subnormal halves. For a
    // = 1, k is 1 and the spacing 2^-10.
    int ulp_exp = k - 11 < -24 ? -24 : k - 11;
    // Scales so that one unit in the last place becomes 1, rounds to an integer, and scales back.
    // Ties go to even under the default rounding mode: 2049 has spacing 2, becomes 1024.5, rounds
    // to 1024 and gives 2048.
    r = std::ldexp(std::nearbyint(std::ldexp(a, -ulp_exp)), ulp_exp);
  }
  return x < 0 ? -r : r;
}

// countl_zero is defined for 0 and returns the full width, so Math.clz32(0) is 32 without a
// special case.
double m_clz32(double x) { return std::countl_zero(to_uint32(x)); }

JsResult<JsValue> math_min_max(Interpreter& in, std::span<const JsValue> args, bool max) {
  std::vector<double> xs;
  xs.reserve(args.size());
  // Every argument is converted before the first comparison, so a NaN early in the list does not
  // skip the conversions, and possible errors, of later ones.
  for (const JsValue& a : args) xs.push_back(TRY(in.coerce_to_number(a)));
  // The starting value loses to any other number and is also the answer for an empty list:
  // Math.max() is -Infinity and Math.min() is Infinity.
  double r = max ? -kInf : kInf;
  for (double x : xs) {
    if (std::isnan(x)) return JsValue::number(kNaN);
    // 0 and -0 compare equal, so the sign bit decides between them: max(-0, 0) gives 0 and min(0,
    // -0) gives -0, in whichever order they come.
    if (max ? (x > r || (x == 0 && r == 0 && !std::signbit(x)))
            : (x < r || (x == 0 && r == 0 && std::signbit(x)))) {
      r = x;
    }
  }
  return JsValue::number(r);
}

JsResult<JsValue> math_max(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return math_min_max(in, args, true);
}
JsResult<JsValue> math_min(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return math_min_max(in, args, false);
}

// An infinite argument gives +Infinity even beside NaN; the squares are scaled by the
// largest magnitude when they could overflow or underflow.
JsResult<JsValue> math_hypot(Interpreter& in, JsValue, std::span<const JsValue> args) {
  std::vector<double> xs;
  xs.reserve(args.size());
  for (const JsValue& a : args) xs.push_back(TRY(in.coerce_to_number(a)));
  bool nan = false;
  double largest = 0;
  for (double x : xs) {
    if (std::isinf(x)) return JsValue::number(kInf);
    // NaN is only noted, not returned, because an infinity later in the list must still win.
    if (std::isnan(x)) nan = true;
    largest = std::fmax(largest, std::fabs(x));
  }
  if (nan) return JsValue::number(kNaN);
  // Covers an empty list and all zeros. Without it, zeros would enter the scaled path and compute
  // 0 / 0.
  if (largest == 0) return JsValue::number(0);
  // Between these limits a square stays within about 1e-300 to 1e300 for the largest value.
  // Outside them, 3e200 and 4e200 become 0.75 and 1, the sum is 1.5625, its root 1.25, and
  // multiplying back gives 5e200.
  bool scale = largest > 1e150 || largest < 1e-150;
  double sum = 0;
  for (double x : xs) {
    double t = scale ? x / largest : x;
    sum += t * t;
  }
  return JsValue::number(scale ? largest * std::sqrt(sum) : std::sqrt(sum));
}

// The number in each entry is not a limit on arguments: min, max and hypot carry 2, as
// ECMAScript's length property does, yet read the whole list.
const BuiltinNative kMathNatives[] = {
    {"Math.abs", unary<m_abs>, 1},       {"Math.floor", unary<m_floor>, 1},
    {"Math.ceil", unary<m_ceil>, 1},     {"Math.round", unary<m_round>, 1},
    {"Math.trunc", unary<m_trunc>, 1},   {"Math.sign", unary<m_sign>, 1},
    {"Math.sqrt", unary<m_sqrt>, 1},     {"Math.cbrt", unary<m_cbrt>, 1},
    {"Math.pow", binary<m_pow>, 2},      {"Math.exp", unary<m_exp>, 1},
    {"Math.log", unary<m_log>, 1},       {"Math.log2", unary<m_log2>, 1},
    {"Math.log10", unary<m_log10>, 1},   {"Math.min", math_min, 2},
    {"Math.max", math_max, 2},           {"Math.hypot", math_hypot, 2},
    {"Math.sin", unary<m_sin>, 1},       {"Math.cos", unary<m_cos>, 1},
    {"Math.tan", unary<m_tan>, 1},       {"Math.asin", unary<m_asin>, 1},
    {"Math.acos", unary<m_acos>, 1},     {"Math.atan", unary<m_atan>, 1},
    {"Math.atan2", binary<m_atan2>, 2},  {"Math.sinh", unary<m_sinh>, 1},
    {"Math.cosh", unary<m_cosh>, 1},     {"Math.tanh", unary<m_tanh>, 1},
    {"Math.log1p", unary<m_log1p>, 1},   {"Math.expm1", unary<m_expm1>, 1},
    {"Math.fround", unary<m_fround>, 1}, {"Math.f16round", unary<m_f16round>, 1},
    {"Math.clz32", unary<m_clz32>, 1},
};

}  // namespace

std::span<const BuiltinNative> math_builtins() { return kMathNatives; }

}  // namespace fenk_js_engine::interpreter
