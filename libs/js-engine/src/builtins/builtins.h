#pragma once
// Built natives: the registered path, the native and its "length". The realm installs
// every row of these tables where the unbuilt list would otherwise put its Fatal native;
// a path is in one place or the other, never both.

#include <cstdint>
#include <limits>
#include <span>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

struct BuiltinNative {
  const char* path;
  NativeFn fn;
  uint32_t length;
};

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline JsValue num(double d) { return JsValue::number(d); }

/// A native's argument i, undefined when the call passed fewer.
inline const JsValue& arg(std::span<const JsValue> args, size_t i) {
  static const JsValue kUndefined;
  return i < args.size() ? args[i] : kUndefined;
}

/// String, String.prototype, the String Iterator and the HTML methods.
std::span<const BuiltinNative> string_builtins();
/// RegExp, RegExp.prototype and the RegExp String Iterator.
std::span<const BuiltinNative> regexp_builtins();
/// Array, Array.prototype, and the `next` shared by the built-in iterators.
std::span<const BuiltinNative> array_builtins();
/// Proxy, Proxy.revocable and Reflect.
std::span<const BuiltinNative> proxy_reflect_builtins();
/// Object's integrity levels, getPrototypeOf, setPrototypeOf and the __proto__ accessor.
std::span<const BuiltinNative> object_level_builtins();

/// Number, Math, Boolean, the BigInt builtins, the error constructors and Error.prototype,
/// JSON, Map and Set.
std::span<const BuiltinNative> number_builtins();
std::span<const BuiltinNative> math_builtins();
std::span<const BuiltinNative> boolean_builtins();
std::span<const BuiltinNative> bigint_builtins();
std::span<const BuiltinNative> error_builtins();
std::span<const BuiltinNative> json_builtins();
std::span<const BuiltinNative> collection_builtins();
/// %GeneratorPrototype%'s next, return and throw.
std::span<const BuiltinNative> generator_builtins();
/// Promise, its statics and prototype methods, and queueMicrotask.
std::span<const BuiltinNative> promise_builtins();
/// %AsyncGeneratorPrototype%'s next, return and throw and %AsyncIteratorPrototype%'s methods.
std::span<const BuiltinNative> async_builtins();
/// AsyncDisposableStack.
std::span<const BuiltinNative> async_disposal_builtins();
/// DisposableStack and Iterator.prototype[Symbol.dispose].
std::span<const BuiltinNative> disposal_builtins();
/// Iterator, its statics, Iterator.prototype's helpers, consumers and accessors, and the
/// helper and wrapper prototypes' methods.
std::span<const BuiltinNative> iterator_builtins();
/// Date, its statics and Date.prototype.
std::span<const BuiltinNative> date_builtins();
/// The Temporal constructors' calls, getters, printing methods, valueOf and Temporal.Now.
std::span<const BuiltinNative> temporal_field_builtins();
/// The methods of the Plain types and Duration, with the two tables below.
std::span<const BuiltinNative> temporal_plain_builtins();
/// Instant and ZonedDateTime.
std::span<const BuiltinNative> temporal_exact_builtins();
/// The since and until methods, and Duration's round, total and compare.
std::span<const BuiltinNative> temporal_difference_builtins();
/// Object, its statics and Object.prototype's methods (not toString, the prototype access
/// and integrity builtins).
std::span<const BuiltinNative> object_builtins();
/// WeakMap, WeakSet and their prototypes' methods.
std::span<const BuiltinNative> weak_builtins();
/// ArrayBuffer, DataView, %TypedArray% and the twelve typed-array constructors.
std::span<const BuiltinNative> typed_array_builtins();

}  // namespace fenk_js_engine::interpreter
