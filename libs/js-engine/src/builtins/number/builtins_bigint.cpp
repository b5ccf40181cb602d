// BigInt: the conversion function, asIntN and asUintN, and the BigInt.prototype methods.
// Work on script-sized operands is charged before it runs, at the rates of the operators.

#include <cmath>
#include <string>

#include "bigint/bigint.h"
#include "builtins/builtins.h"
#include "interpreter/bigint_ops.h"

namespace fenk_js_engine::interpreter {

namespace {

using bigint::BigInt;

// Gives a pointer into the caller's argument list, or null when too few arguments were passed, so
// that reading a missing argument never indexes past the span. The pointer is good only while that
// list lives.
const JsValue* arg(std::span<const JsValue> args, size_t i) {
  return i < args.size() ? &args[i] : nullptr;
}

// The division rounds down, so an operation smaller than one step's worth of limb work is charged
// as zero steps. A failed charge comes back as an error, and callers wrap it in TRY to stop before
// the work starts.
JsResult<void> charge_limbs(Interpreter& in, uint64_t ops) {
  return in.charge(ops / kLimbOpsPerStep);
}
// Division and radix conversion are charged here, at their own rate, while shifts, additions and
// comparisons go through charge_limbs.
JsResult<void> charge_products(Interpreter& in, uint64_t ops) {
  return in.charge(ops / kProductOpsPerStep);
}

JsResult<JsValue> bigint_call(Interpreter& in, JsValue, std::span<const JsValue> args) {
  JsValue prim = args.empty() ? JsValue() : args[0];
  // An object is reduced to a primitive first, so that one yielding a number still takes the
  // number path below. That path is needed because ECMAScript's ToBigInt rejects Numbers, while
  // BigInt(5) must work and BigInt(1.5) must be a RangeError.
  if (prim.is_object_like()) prim = TRY(in.coerce_to_primitive(prim, Hint::Number));
  if (prim.is_number()) {
    auto b = BigInt::from_f64(prim.as_number(), &in.meter);
    if (!b) {
      return std::unexpected(
          JsError::range_error("The number is not an integer and cannot be converted to a BigInt"));
    }
    return JsValue::bigint(std::move(*b));
  }
  return in.coerce_to_bigint(&prim);
}

// asUintN and asIntN: x modulo 2^bits, then (asIntN) into the signed range.
JsResult<JsValue> as_n(Interpreter& in, std::span<const JsValue> args, bool is_signed) {
  // Both arguments are converted, bits first, before any early return, so a bad second argument
  // still raises its error when bits is 0.
  uint64_t bits = TRY(in.coerce_to_index(arg(args, 0)));
  JsValue xv = TRY(in.coerce_to_bigint(arg(args, 1)));
  // Everything is 0 modulo 2^0. Returning here also keeps bits - 1 further down from wrapping
  // around.
  if (bits == 0) return JsValue::bigint(BigInt());
  const char* too_large =
      is_signed ? "BigInt.asIntN bits is too large" : "BigInt.asUintN bits is too large";
  const BigInt one = BigInt::from_u64(1, &in.meter);
  // Has to come before the casts to int64_t, which would not hold larger values. Smaller counts
  // can still be too much for shift_left, and its empty result is reported with the same message.
  if (bits >= uint64_t{INT64_MAX}) return std::unexpected(JsError::range_error(too_large));
  TRY(charge_limbs(in, BigInt::shift_left_cost(one, static_cast<int64_t>(bits))));
  auto modulus = BigInt::shift_left(one, static_cast<int64_t>(bits), &in.meter);
  if (!modulus) return std::unexpected(JsError::range_error(too_large));
  const BigInt& x = xv.as_bigint();
  TRY(charge_products(in, BigInt::div_rem_cost(x, *modulus)));
  auto qr = BigInt::div_rem(x, *modulus, &in.meter);
  BigInt r = std::move(qr->second);
  // The remainder can be negative, so one modulus is added to bring it into range: for 3 bits and
  // x = -3, the remainder is -3 and -3 + 8 gives 5.
  if (r.negative()) {
    TRY(charge_limbs(in, BigInt::add_cost(r, *modulus)));
    auto sum = BigInt::add(r, *modulus, &in.meter);
    if (!sum) return std::unexpected(JsError::range_error("Maximum BigInt size exceeded"));
    r = std::move(*sum);
  }
  // From here r lies between 0 and 2^bits - 1, which is already the unsigned answer.
  if (!is_signed) return JsValue::bigint(std::move(r));
  // One charge covers both the shift that builds half and the comparison after it. half does not
  // exist yet, so the comparison is priced with r against itself.
  TRY(charge_limbs(
      in, BigInt::shift_left_cost(one, static_cast<int64_t>(bits - 1)) + BigInt::cmp_cost(r, r)));
  auto half = BigInt::shift_left(one, static_cast<int64_t>(bits - 1), &in.meter);
  if (!half) return std::unexpected(JsError::range_error(too_large));
  // The upper half of the range stands for negative values. With 3 bits half is 4, so 3 stays 3,
  // while 4 becomes 4 - 8 = -4 and 5 becomes -3.
  if (BigInt::cmp(r, *half) < 0) return JsValue::bigint(std::move(r));
  TRY(charge_limbs(in, BigInt::sub_cost(r, *modulus)));
  auto diff = BigInt::sub(r, *modulus, &in.meter);
  if (!diff) return std::unexpected(JsError::range_error("Maximum BigInt size exceeded"));
  return JsValue::bigint(std::move(*diff));
}

JsResult<JsValue> bigint_as_int_n(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return as_n(in, args, true);
}
JsResult<JsValue> bigint_as_uint_n(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return as_n(in, args, false);
}

// Accepts a BigInt primitive or a wrapper object that holds one. A wrapper around another kind of
// primitive fails the second test and ends in the TypeError.
JsResult<JsValue> this_bigint_value(Interpreter& in, const JsValue& v) {
  if (v.is_bigint()) return v;
  if (v.is_object()) {
    auto* w = in.heap.internal_as<object::PrimitiveWrapperSlot>(
        v.as_object(), object::InternalKind::PrimitiveWrapper);
    if (w != nullptr && w->value.is_bigint()) return w->value;
  }
  return std::unexpected(JsError::type_error("Receiver is not a BigInt"));
}

JsResult<JsValue> bigint_to_string(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  // The receiver is checked before the radix is converted, so a wrong receiver is reported without
  // running any conversion code of the argument. x also keeps alive the value that b refers to
  // below.
  JsValue x = TRY(this_bigint_value(in, self));
  const JsValue* r = arg(args, 0);
  unsigned radix = 10;
  if (r != nullptr && !r->is_undefined()) {
    double n = TRY(in.coerce_to_number(*r));
    // Written as a negated range so that NaN, for which both comparisons are false, is rejected
    // too and never reaches the cast to unsigned.
    if (!(n >= 2 && n <= 36)) {
      return std::unexpected(JsError::range_error("toString() radix must be between 2 and 36"));
    }
    radix = static_cast<unsigned>(std::trunc(n));
  }
  const BigInt& b = x.as_bigint();
  TRY(charge_products(in, BigInt::to_string_radix_cost(b, radix)));
  std::pmr::string text = b.to_string_radix(radix, &in.meter);
  // The exact length is known only once the digits exist, so the size limit and the charge for the
  // text come after the conversion but before the engine string is made.
  TRY(Interpreter::check_string_size(text.size()));
  TRY(in.charge_text(text.size()));
  return in.make_string(text);
}

// Without Intl there is no locale to honour: the arguments are locales and options, never
// a radix, and the text is toString()'s.
JsResult<JsValue> bigint_to_locale_string(Interpreter& in, JsValue self, std::span<const JsValue>) {
  // Passing an empty argument list leaves the radix at 10, whatever the caller supplied.
  return bigint_to_string(in, std::move(self), {});
}

JsResult<JsValue> bigint_value_of(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return this_bigint_value(in, self);
}

const BuiltinNative kBigIntNatives[] = {
    {"BigInt", bigint_call, 1},
    {"BigInt.asIntN", bigint_as_int_n, 2},
    {"BigInt.asUintN", bigint_as_uint_n, 2},
    {"BigInt.prototype.toString", bigint_to_string, 0},
    {"BigInt.prototype.toLocaleString", bigint_to_locale_string, 0},
    {"BigInt.prototype.valueOf", bigint_value_of, 0},
};

}  // namespace

// The span views a static array, so it stays valid for the life of the program.
std::span<const BuiltinNative> bigint_builtins() { return kBigIntNatives; }

}  // namespace fenk_js_engine::interpreter
