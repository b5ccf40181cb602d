// The BigInt side of the operators and conversions. Every operation is charged to the step
// ceiling before it runs, from the library's cost figures: 1 step per kLimbOpsPerStep limb
// operations of a linear pass, per kProductOpsPerStep of multiplication and division; a
// refused result costs nothing more.

#include "interpreter/bigint_ops.h"

#include <compare>
#include <cstdlib>

#include "bigint/bigint.h"
#include "value/work.h"

namespace fenk_js_engine::interpreter {

namespace {

using bigint::BigInt;

constexpr const char* kSizeText = "Maximum BigInt size exceeded";
constexpr const char* kExponentText = "BigInt exponent must be non-negative and within range";

// The division rounds down, so an operation with fewer limb operations than one step covers is
// charged 0 steps.
JsResult<void> charge_limbs(Interpreter& in, uint64_t limb_ops) {
  return in.charge(limb_ops / kLimbOpsPerStep);
}

JsResult<void> charge_products(Interpreter& in, uint64_t limb_ops) {
  return in.charge(limb_ops / kProductOpsPerStep);
}

JsValue wrap(BigInt b) { return JsValue::bigint(std::move(b)); }

int order_of(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

// A shift count: its magnitude when it fits 64 bits.
std::optional<uint64_t> shift_count(const BigInt& c) {
  auto mag = c.mag();
  // Limbs are 32 bits wide, so more than two cannot fit in 64 bits.
  if (mag.size() > 2) return std::nullopt;
  uint64_t n = 0;
  // Limbs are stored lowest first and folded from the top: {5, 1} gives 1, then (1 << 32) | 5 =
  // 4294967301. The sign is not part of the result; shift handles it.
  for (size_t i = mag.size(); i-- > 0;) n = (n << 32) | mag[i];
  return n;
}

JsResult<JsValue> shift(Interpreter& in, const BigInt& x, const BigInt& count, bool left) {
  if (count.is_zero()) return wrap(x);
  // A negative count reverses the direction: 8n << -2n has left and negative both true, so it
  // shifts right by 2 and gives 2n.
  bool effective_left = left != count.negative();
  std::optional<uint64_t> n = shift_count(count);
  if (!n) {
    if (effective_left) return std::unexpected(JsError::range_error(kSizeText));
    // A right shift by more than 64 bits can count leaves only the sign. Shifting rounds toward
    // negative infinity, so a negative value ends at -1n and any other at 0n.
    if (!x.negative()) return wrap(BigInt());
    return wrap(BigInt::neg(BigInt::from_u64(1, &in.meter), &in.meter));
  }
  if (effective_left) {
    // shift_left takes a signed count. Without the clamp, a count of 2^63 would turn negative in
    // the cast.
    auto bits = static_cast<int64_t>(*n > uint64_t{INT64_MAX} ? uint64_t{INT64_MAX} : *n);
    TRY(charge_limbs(in, BigInt::shift_left_cost(x, bits)));
    auto r = BigInt::shift_left(x, bits, &in.meter);
    if (!r) return std::unexpected(JsError::range_error(kSizeText));
    return wrap(std::move(*r));
  }
  TRY(charge_limbs(in, BigInt::shift_right_cost(x, *n)));
  return wrap(BigInt::shift_right(x, *n, &in.meter));
}

}  // namespace

JsResult<JsValue> bigint_result(std::optional<BigInt> r) {
  if (!r) return std::unexpected(JsError::range_error(kSizeText));
  return wrap(std::move(*r));
}

// Both values must already be BigInts, since they are read without a type test. Each operation is
// charged first, so a refused charge returns before the work starts.
JsResult<JsValue> bigint_binary(Interpreter& in, const JsValue& av, const JsValue& bv, BigOp op) {
  const BigInt& a = av.as_bigint();
  const BigInt& b = bv.as_bigint();
  std::pmr::memory_resource* mr = &in.meter;
  switch (op) {
    case BigOp::Add:
      TRY(charge_limbs(in, BigInt::add_cost(a, b)));
      return bigint_result(BigInt::add(a, b, mr));
    case BigOp::Sub:
      TRY(charge_limbs(in, BigInt::sub_cost(a, b)));
      return bigint_result(BigInt::sub(a, b, mr));
    case BigOp::Mul:
      TRY(charge_products(in, BigInt::mul_cost(a, b)));
      return bigint_result(BigInt::mul(a, b, mr));
    case BigOp::Div:
    case BigOp::Rem: {
      // Tested before the division because the result below is dereferenced without a check.
      if (b.is_zero()) return std::unexpected(JsError::range_error("Division by zero"));
      TRY(charge_products(in, BigInt::div_rem_cost(a, b)));
      auto qr = BigInt::div_rem(a, b, mr);
      return wrap(op == BigOp::Div ? std::move(qr->first) : std::move(qr->second));
    }
    case BigOp::Pow: {
      TRY(charge_products(in, BigInt::pow_cost(a, b)));
      auto r = BigInt::pow(a, b, mr);
      // Any failure of pow, whether from the exponent or from the size of the result, is reported
      // with this one text.
      if (!r) return std::unexpected(JsError::range_error(kExponentText));
      return wrap(std::move(*r));
    }
    case BigOp::And:
    case BigOp::Or:
    case BigOp::Xor: {
      TRY(charge_limbs(in, BigInt::bitwise_cost(a, b)));
      bigint::BitOp bop = op == BigOp::And  ? bigint::BitOp::And
                          : op == BigOp::Or ? bigint::BitOp::Or
                                            : bigint::BitOp::Xor;
      return wrap(bigint::bitwise(a, b, bop, mr));
    }
    case BigOp::Shl:
      return shift(in, a, b, true);
    case BigOp::Shr:
      return shift(in, a, b, false);
  }
  // Reached only with a value outside the enumeration, as each operator returns from its case.
  std::abort();
}

JsResult<JsValue> bigint_negate(Interpreter& in, const JsValue& a) {
  TRY(charge_limbs(in, BigInt::neg_cost(a.as_bigint())));
  return wrap(BigInt::neg(a.as_bigint(), &in.meter));
}

JsResult<JsValue> bigint_step(Interpreter& in, const JsValue& a, bool increment) {
  BigInt one = BigInt::from_u64(1, &in.meter);
  const BigInt& x = a.as_bigint();
  TRY(charge_limbs(in, BigInt::add_cost(x, one)));
  return bigint_result(increment ? BigInt::add(x, one, &in.meter) : BigInt::sub(x, one, &in.meter));
}

// Uses the identity ~a = -(a + 1): 5n becomes 6n, then -6n, and -1n becomes 0n.
JsResult<JsValue> bigint_not(Interpreter& in, const JsValue& a) {
  BigInt one = BigInt::from_u64(1, &in.meter);
  const BigInt& x = a.as_bigint();
  // The negation is priced on x rather than on the sum, so both parts are paid for before either
  // runs.
  TRY(charge_limbs(in, BigInt::add_cost(x, one) + BigInt::neg_cost(x)));
  auto sum = BigInt::add(x, one, &in.meter);
  // Adding one can carry into a new limb, so a value at the size limit may fail here.
  if (!sum) return std::unexpected(JsError::range_error(kSizeText));
  return wrap(BigInt::neg(*sum, &in.meter));
}

JsResult<int> bigint_compare(Interpreter& in, const JsValue& a, const JsValue& b) {
  TRY(charge_limbs(in, BigInt::cmp_cost(a.as_bigint(), b.as_bigint())));
  return order_of(BigInt::cmp(a.as_bigint(), b.as_bigint()));
}

JsResult<std::optional<int>> bigint_compare_number(Interpreter& in, const JsValue& a, double d) {
  TRY(charge_limbs(in, BigInt::cmp_f64_cost(a.as_bigint())));
  auto o = BigInt::cmp_f64(a.as_bigint(), d);
  if (!o) return std::optional<int>();
  return std::optional<int>(order_of(*o));
}

JsResult<std::optional<JsValue>> string_to_bigint(Interpreter& in, std::string_view text) {
  // Priced from the text alone, so a very long string can be refused before it is parsed.
  TRY(charge_products(in, BigInt::parse_cost(text)));
  auto b = BigInt::parse(text, &in.meter);
  if (!b) return std::optional<JsValue>();
  return std::optional<JsValue>(wrap(std::move(*b)));
}

JsResult<JsValue> bigint_to_string(Interpreter& in, const JsValue& a) {
  TRY(charge_products(in, BigInt::to_string_radix_cost(a.as_bigint(), 10)));
  std::pmr::string text = a.as_bigint().to_string_radix(10, &in.meter);
  return in.make_string(text);
}

// Has no interpreter to charge and no way to fail, so it records its cost through the value
// layer's work counter.
bool bigint_equals(const JsValue& a, const JsValue& b) {
  const BigInt& x = a.as_bigint();
  const BigInt& y = b.as_bigint();
  // Numbers of different limb counts are unequal without looking at the limbs, so only equal sizes
  // are counted.
  if (x.mag().size() == y.mag().size()) value::charge_limb_work(x.mag().size());
  return x == y;
}

// Each literal is parsed and charged once, then served from a cache, so a literal in a loop costs
// its parse only on the first pass. The key is the node's address, so the syntax tree must stay
// alive and in place as long as the cache is used.
JsResult<JsValue> Interpreter::eval_bigint_literal(const ast::Expr::BigInt& e) {
  auto it = bigint_literals_.find(&e);
  if (it != bigint_literals_.end()) return it->second;
  TRY(charge(BigInt::parse_cost(e.digits) / kProductOpsPerStep));
  auto b = BigInt::parse(e.digits, &meter);
  if (!b) return std::unexpected(JsError::range_error("BigInt literal is too large"));
  JsValue v = wrap(std::move(*b));
  // Only a successful parse is stored; a literal that fails is charged and parsed again on each
  // evaluation.
  bigint_literals_.emplace(&e, v);
  return v;
}

// A null pointer counts as undefined and ends in the TypeError of the default case.
JsResult<JsValue> Interpreter::coerce_to_bigint(const JsValue* v) {
  JsValue prim = v == nullptr ? JsValue() : *v;
  // Objects are reduced to a primitive first, so the switch then decides by what their conversion
  // returned.
  if (prim.is_object_like()) prim = TRY(coerce_to_primitive(prim, Hint::Number));
  switch (prim.type()) {
    case JsType::Bool:
      return wrap(BigInt::from_u64(prim.as_bool() ? 1 : 0, &meter));
    case JsType::BigInt:
      return prim;
    case JsType::Str: {
      std::optional<JsValue> b = TRY(string_to_bigint(*this, prim.as_string()));
      // Text that is no BigInt is a SyntaxError here, while string_to_bigint itself reports it as
      // none and leaves the choice to its caller.
      if (!b) {
        return std::unexpected(JsError::syntax_error("Cannot convert the string to a BigInt"));
      }
      return std::move(*b);
    }
    // Numbers are refused even when whole, such as 1, although true converts to 1n. A caller that
    // accepts Numbers has to handle them before calling this.
    case JsType::Number:
      return std::unexpected(JsError::type_error("Cannot convert a Number to a BigInt"));
    default:
      return std::unexpected(JsError::type_error("Cannot convert the value to a BigInt"));
  }
}

}  // namespace fenk_js_engine::interpreter
