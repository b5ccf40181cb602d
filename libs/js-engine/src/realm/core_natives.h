#pragma once
// The natives of the realm's core: Function.prototype, %ThrowTypeError% and the
// code-generation denial, Symbol, the number and URI globals, console and
// Object.prototype.toString. The realm installs each under its registered path; a path is
// here or on the unbuilt list, never both.

#include <span>
#include <string_view>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

JsResult<JsValue> native_function_call(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args);
JsResult<JsValue> native_function_apply(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args);
JsResult<JsValue> native_function_bind(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args);
JsResult<JsValue> native_function_to_string(Interpreter& in, JsValue self,
                                            std::span<const JsValue> args);
JsResult<JsValue> native_throw_type_error(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args);
JsResult<JsValue> native_codegen_denied(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args);
JsResult<JsValue> native_return_undefined(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args);
JsResult<JsValue> native_object_to_string(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args);

JsResult<JsValue> native_symbol(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_symbol_for(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_symbol_key_for(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args);
JsResult<JsValue> native_symbol_value_of(Interpreter& in, JsValue self,
                                         std::span<const JsValue> args);
JsResult<JsValue> native_symbol_to_string(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args);
JsResult<JsValue> native_symbol_description(Interpreter& in, JsValue self,
                                            std::span<const JsValue> args);

JsResult<JsValue> native_console_log(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_is_nan(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_is_finite(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_parse_int(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_parse_float(Interpreter& in, JsValue self, std::span<const JsValue> args);

JsResult<JsValue> native_encode_uri(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_encode_uri_component(Interpreter& in, JsValue self,
                                              std::span<const JsValue> args);
JsResult<JsValue> native_decode_uri(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_decode_uri_component(Interpreter& in, JsValue self,
                                              std::span<const JsValue> args);

/// The numeric value of the longest run of `radix` digits at the start of `digits` (ASCII
/// digits and letters), rounded as parseInt rounds: correctly for radices 2, 4, 8, 16 and
/// 32, from the first 20 significant digits for radix 10, by float accumulation otherwise.
/// `used` receives the number of digits taken (0: no digit).
double parse_int_digits(std::string_view digits, uint32_t radix, size_t& used);

namespace realm {

/// A native of the core by its registered path.
struct CoreNative {
  std::string_view path;
  NativeFn fn;
};

std::span<const CoreNative> core_natives();

}  // namespace realm

}  // namespace fenk_js_engine::interpreter
