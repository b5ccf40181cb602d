#pragma once
// The realm's registry of natives as an embedder or a check sees it: every built-in
// function and accessor of the finished realm by its registered path. Checks that must
// cover every native (the sweep of charged work) walk this list, so that a native is
// covered the day it is registered.

#include <cstdint>
#include <span>
#include <string_view>

namespace fenk_js_engine {

/// One registered native: its path ("Array.prototype.push", "get Map.prototype.size",
/// "%TypedArray%.from", "Array.prototype[Symbol.iterator]") and its "length".
struct RegisteredNative {
  std::string_view path;
  uint32_t length;
};

/// Every built-in function and accessor the realm installs, in registration order; built
/// or not (an unbuilt one ends a run that calls it with its Fatal).
std::span<const RegisteredNative> registered_natives();

}  // namespace fenk_js_engine
