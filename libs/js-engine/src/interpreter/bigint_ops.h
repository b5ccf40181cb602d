#pragma once
// The BigInt side of the operators: arithmetic, shifts, comparisons and equality with
// BigInt operands, each charged to the step ceiling before the work.

#include <optional>
#include <string_view>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::bigint {
class BigInt;
}

namespace fenk_js_engine::interpreter {

/// A present BigInt as a value; none is RangeError "Maximum BigInt size exceeded".
JsResult<JsValue> bigint_result(std::optional<bigint::BigInt> r);

/// The BigInt operations of the binary operators.
enum class BigOp : uint8_t { Add, Sub, Mul, Div, Rem, Pow, And, Or, Xor, Shl, Shr };

/// `a op b` on two BigInt values, with the operators' RangeErrors.
JsResult<JsValue> bigint_binary(Interpreter& in, const JsValue& a, const JsValue& b, BigOp op);
/// -a, and a + 1n or a - 1n (for `++` and `--`).
JsResult<JsValue> bigint_negate(Interpreter& in, const JsValue& a);
JsResult<JsValue> bigint_step(Interpreter& in, const JsValue& a, bool increment);
/// ~a.
JsResult<JsValue> bigint_not(Interpreter& in, const JsValue& a);
/// Ordering of two BigInts (-1, 0, 1).
JsResult<int> bigint_compare(Interpreter& in, const JsValue& a, const JsValue& b);
/// Exact ordering of a BigInt and a double (-1, 0, 1); none for NaN.
JsResult<std::optional<int>> bigint_compare_number(Interpreter& in, const JsValue& a, double d);
/// StringToBigInt; none for a text that is no BigInt.
JsResult<std::optional<JsValue>> string_to_bigint(Interpreter& in, std::string_view text);
/// The decimal text of a BigInt (ToString), charged like the other BigInt work.
JsResult<JsValue> bigint_to_string(Interpreter& in, const JsValue& a);
/// Same sign and same limbs.
bool bigint_equals(const JsValue& a, const JsValue& b);

}  // namespace fenk_js_engine::interpreter
