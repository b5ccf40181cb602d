// The value-level binary operators: +, the arithmetic and bitwise operators, the
// relational comparisons, the equalities and instanceof.

#include <cmath>
#include <cstring>
#include <limits>

#include "fenk_js_engine/interpreter.h"
#include "interpreter/bigint_ops.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {

namespace {

// Computes the results of JavaScript's binary operators on two values. The arithmetic, bitwise and
// relational methods try a pair of Numbers first, then convert both operands, left before right,
// and choose between Number, text and BigInt handling from what the conversions gave. A small
// `code` picks the operator within a family, so its numbering must agree between the switches, the
// BigOp tables and the callers. Conversions can run script and fail, and a failure ends the
// operation at that point. The equalities build on one another: same_value and abstract_equals
// both hand cases to strict_equals, which converts nothing and cannot fail.
constexpr const char* kMixText = "Cannot mix BigInt and other types, use explicit conversions";

JsError mix_error() { return JsError::type_error(kMixText); }

// std::pow follows C, where pow(1, NaN) and pow(-1, Infinity) are 1. JavaScript wants NaN for
// both, so these cases are taken out first.
double js_pow(double base, double exponent) {
  if (std::isnan(exponent)) return std::numeric_limits<double>::quiet_NaN();
  if (std::isinf(exponent) && std::fabs(base) == 1) return std::numeric_limits<double>::quiet_NaN();
  return std::pow(base, exponent);
}

// The % of two Numbers. Integral operands below 2^53 with a non-negative dividend (not -0)
// take the integer remainder, which is exact and equal to fmod's; the rest go to fmod.
double js_remainder(double a, double b) {
  double mb = std::fabs(b);
  // NaN and infinities fail these range tests, as does a zero divisor, which would be undefined
  // for the integer %. The sign bit is tested because -0 >= 0 holds, yet -0 % 5 must stay -0. The
  // divisor's sign plays no part: 7 % -3 gives 1.
  if (a >= 0 && a < 0x1p53 && mb >= 1 && mb < 0x1p53 && !std::signbit(a)) {
    auto ia = static_cast<uint64_t>(a);
    auto ib = static_cast<uint64_t>(mb);
    // The casts drop any fraction, so comparing back finds non-integers: 5.5 becomes 5, differs,
    // and goes to fmod.
    if (static_cast<double>(ia) == a && static_cast<double>(ib) == mb) {
      return static_cast<double>(ia % ib);
    }
  }
  return std::fmod(a, b);
}

double number_arith(double a, double b, uint8_t code) {
  switch (code) {
    case 0:
      return a - b;
    case 1:
      return a * b;
    case 2:
      return a / b;
    case 3:
      return js_remainder(a, b);
    default:
      return js_pow(a, b);
  }
}

double number_bitwise(double a, double b, uint8_t code) {
  int32_t l = to_int32(a);
  // Only the low five bits of the count matter, so 1 << 33 shifts by 1 and gives 2. This also
  // keeps the C++ shifts below within their defined range.
  uint32_t shift = to_uint32(b) & 31u;
  switch (code) {
    case 0:
      return l & to_int32(b);
    case 1:
      return l | to_int32(b);
    case 2:
      return l ^ to_int32(b);
    case 3:
      // Shifted as unsigned so that bits can run into and past the sign bit without signed
      // overflow: 1 << 31 comes back as -2147483648.
      return static_cast<int32_t>(static_cast<uint32_t>(l) << shift);
    case 4:
      return l >> shift;
    default:
      // The one unsigned result: -1 >>> 0 is 4294967295, which a double holds exactly.
      return to_uint32(a) >> shift;
  }
}

// The relational result of an ordering (-1, 0, 1).
bool by_order(int order, uint8_t code) {
  switch (code) {
    case 0:
      return order < 0;
    case 1:
      return order > 0;
    case 2:
      return order <= 0;
    default:
      return order >= 0;
  }
}

}  // namespace

JsResult<JsValue> Interpreter::add(JsValue left, JsValue right) {
  if (left.is_number() && right.is_number()) {
    return JsValue::number(left.as_number() + right.as_number());
  }
  if (left.is_string() && right.is_string()) return concat(std::move(left), right);
  // Both operands become primitives before either is tested for being a string, since an object
  // may turn into one. The left goes first because script can observe the order.
  JsValue lp =
      left.is_object_like() ? TRY(coerce_to_primitive(left, Hint::Default)) : std::move(left);
  JsValue rp =
      right.is_object_like() ? TRY(coerce_to_primitive(right, Hint::Default)) : std::move(right);
  // One string is enough to make this a concatenation: 1 + "2" is "12".
  if (lp.is_string() || rp.is_string()) {
    JsValue ls = TRY(coerce_to_string(lp));
    JsValue rs = TRY(coerce_to_string(rp));
    lp = JsValue();
    return concat(std::move(ls), rs);
  }
  JsValue ln = TRY(coerce_to_numeric(lp));
  JsValue rn = TRY(coerce_to_numeric(rp));
  if (ln.is_number() && rn.is_number()) return JsValue::number(ln.as_number() + rn.as_number());
  if (ln.is_bigint() && rn.is_bigint()) return bigint_binary(*this, ln, rn, BigOp::Add);
  return std::unexpected(mix_error());
}

// Codes 0 to 4 are -, *, /, % and **, the order of both number_arith and kOps. Both operands are
// converted before their types are compared, so an error from converting the right one comes ahead
// of the mixing error.
JsResult<JsValue> Interpreter::numeric_op(JsValue left, JsValue right, uint8_t code) {
  if (left.is_number() && right.is_number()) {
    return JsValue::number(number_arith(left.as_number(), right.as_number(), code));
  }
  JsValue ln = TRY(coerce_to_numeric(left));
  JsValue rn = TRY(coerce_to_numeric(right));
  if (ln.is_number() && rn.is_number()) {
    return JsValue::number(number_arith(ln.as_number(), rn.as_number(), code));
  }
  if (ln.is_bigint() && rn.is_bigint()) {
    static constexpr BigOp kOps[] = {BigOp::Sub, BigOp::Mul, BigOp::Div, BigOp::Rem, BigOp::Pow};
    return bigint_binary(*this, ln, rn, kOps[code]);
  }
  return std::unexpected(mix_error());
}

JsResult<JsValue> Interpreter::bitwise_op(JsValue left, JsValue right, uint8_t code) {
  if (left.is_number() && right.is_number()) {
    return JsValue::number(number_bitwise(left.as_number(), right.as_number(), code));
  }
  JsValue ln = TRY(coerce_to_numeric(left));
  JsValue rn = TRY(coerce_to_numeric(right));
  if (ln.is_number() && rn.is_number()) {
    return JsValue::number(number_bitwise(ln.as_number(), rn.as_number(), code));
  }
  if (!(ln.is_bigint() && rn.is_bigint())) return std::unexpected(mix_error());
  // Tested after the mixing check, so 1n >>> 1 reports the mix. It must also precede the table
  // lookup, as kOps has no entry for code 5.
  if (code == 5)
    return std::unexpected(JsError::type_error("BigInts have no unsigned right shift"));
  static constexpr BigOp kOps[] = {BigOp::And, BigOp::Or, BigOp::Xor, BigOp::Shl, BigOp::Shr};
  return bigint_binary(*this, ln, rn, kOps[code]);
}

// Codes 0 to 3 are <, >, <= and >=. On two Numbers the C++ comparisons already give false for NaN.
JsResult<JsValue> Interpreter::relational(JsValue left, JsValue right, uint8_t code) {
  if (left.is_number() && right.is_number()) {
    double a = left.as_number();
    double b = right.as_number();
    switch (code) {
      case 0:
        return JsValue::boolean(a < b);
      case 1:
        return JsValue::boolean(a > b);
      case 2:
        return JsValue::boolean(a <= b);
      default:
        return JsValue::boolean(a >= b);
    }
  }
  JsValue lp =
      left.is_object_like() ? TRY(coerce_to_primitive(left, Hint::Number)) : std::move(left);
  JsValue rp =
      right.is_object_like() ? TRY(coerce_to_primitive(right, Hint::Number)) : std::move(right);
  // Text order applies only when both are strings: "10" < "9" is true, while "10" < 9 compares
  // numbers and is false.
  if (lp.is_string() && rp.is_string()) {
    return JsValue::boolean(by_order(value::compare_text(lp.as_string(), rp.as_string()), code));
  }
  if (!lp.is_bigint() && !rp.is_bigint()) {
    double a = quiet_number(lp);
    double b = quiet_number(rp);
    // NaN has no order. Without this test it would fall through to 0 below and make <= and >=
    // true.
    if (std::isnan(a) || std::isnan(b)) return JsValue::boolean(false);
    return JsValue::boolean(by_order(a < b ? -1 : a > b ? 1 : 0, code));
  }
  // At least one BigInt: compared exactly; other operand types give false.
  std::optional<int> order;
  if (lp.is_bigint() && rp.is_bigint()) {
    order = TRY(bigint_compare(*this, lp, rp));
  } else if (lp.is_bigint() && rp.is_number()) {
    order = TRY(bigint_compare_number(*this, lp, rp.as_number()));
  } else if (lp.is_number() && rp.is_bigint()) {
    std::optional<int> o = TRY(bigint_compare_number(*this, rp, lp.as_number()));
    // The comparison ran with the operands swapped, so its sign is turned round: for 1 < 2n,
    // comparing 2n with 1 gives 1, negated to -1, hence true.
    if (o) order = -*o;
  } else if (lp.is_bigint() && rp.is_string()) {
    std::optional<JsValue> b = TRY(string_to_bigint(*this, rp.as_string()));
    // Text that yields no BigInt leaves `order` empty, which makes all four operators false.
    if (b) order = TRY(bigint_compare(*this, lp, *b));
  } else if (lp.is_string() && rp.is_bigint()) {
    std::optional<JsValue> a = TRY(string_to_bigint(*this, lp.as_string()));
    if (a) order = TRY(bigint_compare(*this, *a, rp));
  }
  return JsValue::boolean(order && by_order(*order, code));
}

bool strict_equals(const JsValue& a, const JsValue& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case JsType::Undefined:
    case JsType::Null:
    case JsType::Empty:
      return true;
    case JsType::Bool:
      return a.as_bool() == b.as_bool();
    case JsType::Number:
      // Double equality gives what === needs: NaN differs from itself, and 0 equals -0.
      return a.as_number() == b.as_number();
    case JsType::Str:
      return value::strings_equal(*a.str_buf(), *b.str_buf());
    case JsType::Function:
    case JsType::Object:
    case JsType::Symbol:
      // These compare by identity, so two distinct objects with the same contents are unequal.
      return a.payload_bits() == b.payload_bits();
    case JsType::BigInt:
      return bigint_equals(a, b);
  }
  return false;
}

// Departs from strict_equals only for Numbers: NaN is the same as NaN, and 0 is not the same as
// -0.
bool same_value(const JsValue& a, const JsValue& b) {
  if (a.is_number() && b.is_number()) {
    double x = a.as_number();
    double y = b.as_number();
    if (std::isnan(x) && std::isnan(y)) return true;
    if (x == 0 && y == 0) return std::signbit(x) == std::signbit(y);
    return x == y;
  }
  return strict_equals(a, b);
}

JsResult<bool> Interpreter::abstract_equals(const JsValue& left, const JsValue& right) {
  JsValue a = left;
  JsValue b = right;
  // Each pass either answers or replaces one operand with a simpler one and starts over. For [1]
  // == true, true becomes 1, the array becomes "1", and the string-number case then finds 1 == 1.
  for (;;) {
    if (a.type() == b.type()) return strict_equals(a, b);
    if (a.is_nullish() && b.is_nullish()) return true;
    // Decided before any conversion, so null == 0 is false and an object compared with null runs
    // no script here.
    if (a.is_nullish() || b.is_nullish()) return false;
    if (a.is_number() && b.is_string())
      return a.as_number() == value::string_to_number(b.as_string());
    if (a.is_string() && b.is_number())
      return value::string_to_number(a.as_string()) == b.as_number();
    if (a.is_bigint() && b.is_string()) {
      std::optional<JsValue> n = TRY(string_to_bigint(*this, b.as_string()));
      return n && bigint_equals(a, *n);
    }
    if (a.is_string() && b.is_bigint()) {
      std::optional<JsValue> n = TRY(string_to_bigint(*this, a.as_string()));
      return n && bigint_equals(*n, b);
    }
    if (a.is_bool()) {
      a = JsValue::number(a.as_bool() ? 1 : 0);
      continue;
    }
    if (b.is_bool()) {
      b = JsValue::number(b.as_bool() ? 1 : 0);
      continue;
    }
    // Booleans need no place here, having become Numbers above. Two object-like values of
    // different types match neither branch below and end as unequal.
    auto primitive_operand = [](const JsValue& v) {
      return v.is_number() || v.is_string() || v.is_bigint() || v.is_symbol();
    };
    if (a.is_object_like() && primitive_operand(b)) {
      a = TRY(coerce_to_primitive(a, Hint::Default));
      continue;
    }
    if (b.is_object_like() && primitive_operand(a)) {
      b = TRY(coerce_to_primitive(b, Hint::Default));
      continue;
    }
    if (a.is_bigint() && b.is_number()) {
      std::optional<int> o = TRY(bigint_compare_number(*this, a, b.as_number()));
      return o && *o == 0;
    }
    if (a.is_number() && b.is_bigint()) {
      std::optional<int> o = TRY(bigint_compare_number(*this, b, a.as_number()));
      return o && *o == 0;
    }
    return false;
  }
}

JsResult<JsValue> Interpreter:: instanceof (const JsValue& left, JsValue right) {
  if (right.is_object_like()) {
    JsValue h = TRY(get_property_sym(right, sym(WellKnown::HasInstance)));
    // A handler that is not a function is passed over, and the ordinary prototype walk decides.
    if (h.is_function()) {
      JsValue r = TRY(call_function(h.as_function(), right, std::span<const JsValue>(&left, 1)));
      return JsValue::boolean(r.to_boolean());
    }
  }
  if (!right.is_function()) {
    return std::unexpected(JsError::type_error("right-hand side of 'instanceof' is not callable"));
  }
  JsValue proto = heap.get(func_props(right.as_function()), "prototype");
  if (!proto.is_object_like()) {
    return std::unexpected(
        JsError::type_error("'instanceof' constructor has a non-object 'prototype'"));
  }
  // A primitive on the left is false only once the right side has passed its checks, so 5
  // instanceof {} still throws.
  if (!left.is_object_like()) return JsValue::boolean(false);
  JsValue cur = left;
  // A prototype cycle through proxies would never end the walk: it gives up after
  // 100,000 links.
  // Each link is a step: every one is a read from another object, seldom in cache.
  for (uint64_t links = 1; links <= object::kMaxChainObjects; ++links) {
    TRY(charge(1));
    // Steps up before comparing, so an object is not counted as its own prototype: F.prototype
    // instanceof F is normally false.
    cur = TRY(proto_of_value(cur));
    if (!cur.is_object_like()) return JsValue::boolean(false);
    if (strict_equals(cur, proto)) return JsValue::boolean(true);
  }
  return JsValue::boolean(false);
}

}  // namespace fenk_js_engine::interpreter
