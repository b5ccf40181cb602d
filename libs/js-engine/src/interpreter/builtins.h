#pragma once
// Built natives: the registered path, the native and its "length". The realm installs
// every row of these tables where the unbuilt list would otherwise put its Fatal native;
// a path is in one place or the other, never both.

#include <cstdint>
#include <span>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

struct BuiltinNative {
  const char* path;
  NativeFn fn;
  uint32_t length;
};

/// String, String.prototype, the String Iterator and the HTML methods.
std::span<const BuiltinNative> string_builtins();
/// RegExp, RegExp.prototype and the RegExp String Iterator.
std::span<const BuiltinNative> regexp_builtins();

/// Number, Math, Boolean, the BigInt builtins, the error constructors and Error.prototype,
/// JSON, Map and Set.
std::span<const BuiltinNative> number_builtins();
std::span<const BuiltinNative> math_builtins();
std::span<const BuiltinNative> boolean_builtins();
std::span<const BuiltinNative> bigint_builtins();
std::span<const BuiltinNative> error_builtins();
std::span<const BuiltinNative> json_builtins();
std::span<const BuiltinNative> collection_builtins();
/// Object, its statics and Object.prototype's methods (not toString, the prototype access
/// and integrity builtins).
std::span<const BuiltinNative> object_builtins();
/// WeakMap, WeakSet and their prototypes' methods.
std::span<const BuiltinNative> weak_builtins();

}  // namespace fenk_js_engine::interpreter
