#pragma once
// Function activation with a plan: the second and later calls of a simple closure fill
// their record from a plan made once, instead of declaring each parameter, `arguments`
// and each hoisted name by its text.

#include <optional>
#include <span>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

/// A script function's activation record with its body hoisted, ready for the body to
/// run: what build_function_activation and then hoisting the body give. `new_target` may be
/// moved from.
JsResult<EnvId> activate_and_hoist(Interpreter& in, uint32_t f, JsValue this_value,
                                   std::span<const JsValue> args,
                                   std::optional<JsValue>& new_target);

/// activate_and_hoist for a closure with a plan (`cd.plan` set): the record filled along the
/// plan. `this_value` and `new_target` (undefined when null) may be moved from.
JsResult<EnvId> planned_activation(Interpreter& in, const ClosureData& cd, JsValue& this_value,
                                   std::span<const JsValue> args, JsValue* new_target);

}  // namespace fenk_js_engine::interpreter
