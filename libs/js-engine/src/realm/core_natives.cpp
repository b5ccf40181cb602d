// The core natives by registered path, for the realm.

#include "realm/core_natives.h"

namespace fenk_js_engine::interpreter::realm {

// Pairs each registered path with the function that runs it and returns the pairs as a span over a
// static constexpr table, so the span stays valid after the call. Paths may share a function:
// `parseInt` and `Number.parseInt` run the same code, the five console methods all run
// native_console_log, and `eval`, `Function` and the three function-kind constructors all run
// native_codegen_denied. The realm bootstrap assigns these entries by path into its index, so each
// path is listed once; of two equal paths the later would win.
std::span<const CoreNative> core_natives() {
  static constexpr CoreNative kNatives[] = {
      {"Function.prototype.call", &native_function_call},
      {"Function.prototype.apply", &native_function_apply},
      {"Function.prototype.bind", &native_function_bind},
      {"Function.prototype.toString", &native_function_to_string},
      {"%ThrowTypeError%", &native_throw_type_error},
      {"Object.prototype.toString", &native_object_to_string},
      {"Symbol", &native_symbol},
      {"Symbol.for", &native_symbol_for},
      {"Symbol.keyFor", &native_symbol_key_for},
      {"Symbol.prototype.toString", &native_symbol_to_string},
      {"Symbol.prototype.valueOf", &native_symbol_value_of},
      {"get Symbol.prototype.description", &native_symbol_description},
      {"eval", &native_codegen_denied},
      {"Function", &native_codegen_denied},
      {"%GeneratorFunction%", &native_codegen_denied},
      {"%AsyncGeneratorFunction%", &native_codegen_denied},
      {"%AsyncFunction%", &native_codegen_denied},
      {"console.log", &native_console_log},
      {"console.info", &native_console_log},
      {"console.warn", &native_console_log},
      {"console.error", &native_console_log},
      {"console.debug", &native_console_log},
      {"Number.parseInt", &native_parse_int},
      {"Number.parseFloat", &native_parse_float},
      {"parseInt", &native_parse_int},
      {"parseFloat", &native_parse_float},
      {"isNaN", &native_is_nan},
      {"isFinite", &native_is_finite},
      {"encodeURI", &native_encode_uri},
      {"encodeURIComponent", &native_encode_uri_component},
      {"decodeURI", &native_decode_uri},
      {"decodeURIComponent", &native_decode_uri_component},
  };
  return kNatives;
}

}  // namespace fenk_js_engine::interpreter::realm
