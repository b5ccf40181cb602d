// Array.prototype at, includes, indexOf and lastIndexOf.

#include <cmath>

#include "builtins/array/array_natives.h"
#include "builtins/array/array_support.h"

namespace fenk_js_engine::interpreter {

namespace {

bool same_value_zero(const JsValue& a, const JsValue& b) {
  if (a.is_number() && b.is_number()) {
    double x = a.as_number(), y = b.as_number();
    // NaN matches NaN here, unlike under strict equality, and == already treats +0 and -0 as
    // equal.
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  return strict_equals(a, b);
}

// The first index of an ascending search from argument 1 (relative to len), or len when
// the search starts past the end.
JsResult<uint64_t> search_start(Interpreter& in, std::span<const JsValue> args, uint64_t len) {
  double n = TRY(in.coerce_to_integer_or_infinity(&arg(args, 1)));
  if (n >= static_cast<double>(len)) return len;
  // A negative start counts from the end and stops at 0: for length 5, -2 gives 3 and -9 gives 0.
  return array::clamp_relative(n, len);
}

}  // namespace

JsResult<JsValue> native_array_at(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  double rel = TRY(in.coerce_to_integer_or_infinity(&arg(args, 0)));
  // For length 5, -1 gives 4 and -6 gives -1, which the next test rejects.
  double k = rel >= 0 ? rel : static_cast<double>(len) + rel;
  // The range test is done on the double because infinities and negative values cannot be
  // converted to uint64_t.
  if (k < 0 || k >= static_cast<double>(len)) return JsValue();
  return array::get_index(in, o, static_cast<uint64_t>(k));
}

JsResult<JsValue> native_array_includes(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  // Returning here leaves argument 1 uncoerced, so its conversion runs no script for an empty
  // receiver.
  if (len == 0) return JsValue::boolean(false);
  const JsValue& target = arg(args, 0);
  for (uint64_t k = TRY(search_start(in, args, len)); k < len; ++k) {
    // There is no presence test, so a hole with nothing inherited behind it reads as undefined and
    // matches a search for undefined.
    JsValue v = TRY(array::get_index(in, o, k));
    if (same_value_zero(v, target)) return JsValue::boolean(true);
  }
  return JsValue::boolean(false);
}

JsResult<JsValue> native_array_index_of(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  if (len == 0) return JsValue::number(-1);
  const JsValue& target = arg(args, 0);
  for (uint64_t k = TRY(search_start(in, args, len)); k < len; ++k) {
    // Holes are skipped, so searching for undefined finds only elements that are really present.
    if (!TRY(array::has_index(in, o, k))) continue;
    JsValue v = TRY(array::get_index(in, o, k));
    if (strict_equals(v, target)) return JsValue::number(static_cast<double>(k));
  }
  return JsValue::number(-1);
}

JsResult<JsValue> native_array_last_index_of(Interpreter& in, JsValue self,
                                             std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  if (len == 0) return JsValue::number(-1);
  double n = static_cast<double>(len) - 1;
  // The argument count decides, not its value: an explicit undefined coerces to 0 and searches
  // index 0 alone, while leaving it out starts at the last element.
  if (args.size() >= 2) {
    double f = TRY(in.coerce_to_integer_or_infinity(&args[1]));
    if (f == -INFINITY) return JsValue::number(-1);
    // A start past the end is pulled back to the last index. For length 5, -2 starts at 3, while
    // -7 gives -2 and the loop never runs.
    n = f >= 0 ? std::min(f, static_cast<double>(len) - 1) : static_cast<double>(len) + f;
  }
  const JsValue& target = arg(args, 0);
  // The counter is a double so that it can drop below 0 and end the loop; an unsigned one would
  // wrap around.
  for (double kd = n; kd >= 0; kd -= 1) {
    auto k = static_cast<uint64_t>(kd);
    if (!TRY(array::has_index(in, o, k))) continue;
    JsValue v = TRY(array::get_index(in, o, k));
    if (strict_equals(v, target)) return JsValue::number(kd);
  }
  return JsValue::number(-1);
}

}  // namespace fenk_js_engine::interpreter
