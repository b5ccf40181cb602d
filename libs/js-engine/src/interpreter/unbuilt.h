#pragma once
// The unbuilt list at run time: the generated natives and services that end the run with
// "{} is not implemented yet — execution aborted", and their table for the realm and the
// parametrised test.

#include <span>
#include <string_view>
#include <type_traits>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

/// A listed built-in: its registered path and the native that ends the run.
struct UnbuiltNative {
  const char* path;
  NativeFn fn;
};

/// A listed service with a probe that calls it.
struct UnbuiltService {
  const char* name;
  void (*probe)(Interpreter&);
};

std::span<const UnbuiltNative> unbuilt_natives();
std::span<const UnbuiltService> unbuilt_services();

/// The Fatal of an unbuilt name; also recorded on the interpreter, so that a caller that
/// cannot return it still ends the run.
JsError unbuilt_fatal(Interpreter& in, std::string_view name);

/// What an unbuilt service returns: the Fatal for a result type, else a default value.
template <class R>
R unbuilt_result(Interpreter& in, std::string_view name) {
  JsError e = unbuilt_fatal(in, name);
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (requires { typename R::error_type; }) {
    return std::unexpected(std::move(e));
  } else {
    return R{};
  }
}

/// A stand-in argument for a probe: the unbuilt bodies never read their arguments.
template <class T>
T unbuilt_arg() {
  if constexpr (std::is_reference_v<T>) {
    alignas(64) static unsigned char storage[512] = {};
    return reinterpret_cast<T>(*reinterpret_cast<std::remove_reference_t<T>*>(storage));
  } else {
    return T{};
  }
}

}  // namespace fenk_js_engine::interpreter
