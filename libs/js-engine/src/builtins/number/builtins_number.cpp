// Number: the conversion function, its static predicates and the Number.prototype
// methods with their text forms.

#include <cmath>
#include <string>

#include "bigint/bigint.h"
#include "builtins/builtins.h"
#include "builtins/number/number_format.h"

namespace fenk_js_engine::interpreter {

namespace {

// Null marks an argument that was not passed. The predicates answer false for it, and the
// formatting methods treat it like undefined.
const JsValue* arg(std::span<const JsValue> args, size_t i) {
  return i < args.size() ? &args[i] : nullptr;
}

// Number(value): ToNumeric, and a BigInt becomes its correctly rounded Number.
JsResult<JsValue> number_call(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // Number() is 0, whereas Number(undefined) goes through the conversion and gives NaN, so the
  // absent argument needs its own case.
  if (args.empty()) return JsValue::number(0);
  // ToNumeric lets a BigInt through, where ToNumber would throw a TypeError on it.
  JsValue prim = TRY(in.coerce_to_numeric(args[0]));
  if (prim.is_bigint()) return JsValue::number(prim.as_bigint().to_f64());
  return prim;
}

JsValue predicate(std::span<const JsValue> args, bool (*test)(double)) {
  const JsValue* v = arg(args, 0);
  // Nothing is converted: the string "5" or a Number wrapper object gives false. The order of the
  // tests matters, since as_number is reached only for a present value that is a number.
  return JsValue::boolean(v != nullptr && v->is_number() && test(v->as_number()));
}

// The finiteness test is needed because trunc leaves an infinity unchanged, and it would then
// compare equal to itself.
bool is_integral(double d) { return std::isfinite(d) && std::trunc(d) == d; }

JsResult<JsValue> number_is_integer(Interpreter&, JsValue, std::span<const JsValue> args) {
  return predicate(args, is_integral);
}
JsResult<JsValue> number_is_nan(Interpreter&, JsValue, std::span<const JsValue> args) {
  return predicate(args, [](double d) { return std::isnan(d); });
}
JsResult<JsValue> number_is_finite(Interpreter&, JsValue, std::span<const JsValue> args) {
  return predicate(args, [](double d) { return std::isfinite(d); });
}
JsResult<JsValue> number_is_safe_integer(Interpreter&, JsValue, std::span<const JsValue> args) {
  return predicate(args,
                   [](double d) { return is_integral(d) && std::fabs(d) <= 9007199254740991.0; });
}

// The receiver rule of every Number.prototype method.
JsResult<double> this_number(Interpreter& in, const JsValue& v, std::string_view method) {
  // Takes a number primitive or a wrapper object holding one; anything else is a TypeError, and
  // method serves only to name the caller in its message. Callers run this before converting their
  // arguments, so a bad receiver is reported first.
  if (v.is_number()) return v.as_number();
  if (v.is_object()) {
    auto* w = in.heap.internal_as<object::PrimitiveWrapperSlot>(
        v.as_object(), object::InternalKind::PrimitiveWrapper);
    if (w != nullptr && w->value.is_number()) return w->value.as_number();
  }
  return std::unexpected(JsError::type_error("Number.prototype." + std::string(method) +
                                             " called on a non-number value"));
}

JsValue text(Interpreter& in, const std::string& s) { return in.make_string(s); }

JsResult<JsValue> number_value_of(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return JsValue::number(TRY(this_number(in, self, "valueOf")));
}

JsResult<JsValue> number_to_locale_string(Interpreter& in, JsValue self, std::span<const JsValue>) {
  // The arguments are ignored, so the text is the same as toString() with no radix.
  return text(in, value::number_to_string(TRY(this_number(in, self, "toLocaleString"))));
}

JsResult<JsValue> number_to_string(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  double x = TRY(this_number(in, self, "toString"));
  const JsValue* r = arg(args, 0);
  if (r == nullptr || r->is_undefined()) return text(in, value::number_to_string(x));
  // The radix is cut to an integer before the range check, so 16.9 means 16 and 1.9 is rejected as
  // 1. Infinities survive the conversion and fail the check, which keeps the later casts in range.
  double radix = TRY(in.coerce_to_integer_or_infinity(r));
  if (!(radix >= 2 && radix <= 36)) {
    return std::unexpected(
        JsError::range_error("toString() radix must be an integer between 2 and 36"));
  }
  // An explicit 10 takes the same route as no radix at all, so both give identical text.
  if (radix == 10) return text(in, value::number_to_string(x));
  // The cost depends on both radix and value, and is charged before any digit is produced.
  TRY(in.charge(radix_string_steps(static_cast<uint32_t>(radix), x)));
  return text(in, number_to_radix_string(static_cast<uint32_t>(radix), x));
}

JsResult<JsValue> number_to_fixed(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  double x = TRY(this_number(in, self, "toFixed"));
  double f = TRY(in.coerce_to_integer_or_infinity(arg(args, 0)));
  // The digit count is checked before x is looked at, so even NaN with 101 digits is a RangeError.
  if (!(f >= 0 && f <= 100)) {
    return std::unexpected(
        JsError::range_error("toFixed() digits argument must be between 0 and 100"));
  }
  if (std::isnan(x)) return text(in, "NaN");
  // ECMAScript switches to the ordinary number text from 1e21 on. The infinities also leave here,
  // so format_fixed receives only finite values below that size.
  if (std::fabs(x) >= 1e21) return text(in, value::number_to_string(x));
  // Every digit asked for is computed exactly from the whole binary value.
  TRY(in.charge(static_cast<uint64_t>(f)));
  std::string s = format_fixed(x, static_cast<int>(f));
  // The sign is added here from x itself, not from the rounded digits, so -0.0000001 with 2 digits
  // gives "-0.00". Negative zero is not below 0 and gets no sign.
  return text(in, x < 0 ? "-" + s : s);
}

JsResult<JsValue> number_to_exponential(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  double x = TRY(this_number(in, self, "toExponential"));
  if (!std::isfinite(x)) return text(in, value::number_to_string(x));
  const JsValue* a = arg(args, 0);
  // Left empty when no count is given, which is different from a count of 0: format_exponential
  // receives the optional and can tell the two apart.
  std::optional<int> digits;
  if (a != nullptr && !a->is_undefined()) {
    double f = TRY(in.coerce_to_integer_or_infinity(a));
    // Zero is allowed because this counts only the digits after the point. The check also makes
    // the cast to int below well defined.
    if (!(f >= 0 && f <= 100)) {
      return std::unexpected(
          JsError::range_error("toExponential() argument must be between 0 and 100"));
    }
    digits = static_cast<int>(f);
    // Every digit asked for is computed exactly from the whole binary value.
    TRY(in.charge(static_cast<uint64_t>(f)));
  }
  std::string s = format_exponential(x, digits);
  return text(in, x < 0 ? "-" + s : s);
}

JsResult<JsValue> number_to_precision(Interpreter& in, JsValue self,
                                      std::span<const JsValue> args) {
  double x = TRY(this_number(in, self, "toPrecision"));
  const JsValue* a = arg(args, 0);
  if (a == nullptr || a->is_undefined() || !std::isfinite(x))
    return text(in, value::number_to_string(x));
  double p = TRY(in.coerce_to_integer_or_infinity(a));
  // The lower bound is 1, not 0, because precision counts all significant digits: 123.456 with 4
  // gives "123.5". A fraction such as 0.9 has already been cut to 0 and is rejected.
  if (!(p >= 1 && p <= 100)) {
    return std::unexpected(
        JsError::range_error("toPrecision() argument must be between 1 and 100"));
  }
  // Every digit asked for is computed exactly from the whole binary value.
  TRY(in.charge(static_cast<uint64_t>(p)));
  std::string s = format_precision(x, static_cast<int>(p));
  // As in the other two formatters, the minus sign is put in front here, so negative zero prints
  // without one.
  return text(in, x < 0 ? "-" + s : s);
}

const BuiltinNative kNumberNatives[] = {
    {"Number", number_call, 1},
    {"Number.isInteger", number_is_integer, 1},
    {"Number.isNaN", number_is_nan, 1},
    {"Number.isFinite", number_is_finite, 1},
    {"Number.isSafeInteger", number_is_safe_integer, 1},
    {"Number.prototype.toString", number_to_string, 1},
    {"Number.prototype.toFixed", number_to_fixed, 1},
    {"Number.prototype.toPrecision", number_to_precision, 1},
    {"Number.prototype.toExponential", number_to_exponential, 1},
    {"Number.prototype.toLocaleString", number_to_locale_string, 0},
    {"Number.prototype.valueOf", number_value_of, 0},
};

}  // namespace

// The table has static storage, so the returned view never dangles.
std::span<const BuiltinNative> number_builtins() { return kNumberNatives; }

}  // namespace fenk_js_engine::interpreter
