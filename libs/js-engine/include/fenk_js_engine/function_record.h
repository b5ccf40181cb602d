#pragma once
// Function records: what calling a Function value does. The function's own properties
// live in its backing object (`props`); the record says how to run it.

#include <cstdint>
#include <span>

#include "fenk_js_engine/error.h"
#include "fenk_js_engine/value.h"

namespace fenk_js_engine::interpreter {

class Interpreter;

/// The signature of every built-in function: the interpreter, the `this` value and the
/// arguments (read-only).
using NativeFn = JsResult<JsValue> (*)(Interpreter& interp, JsValue this_value,
                                       std::span<const JsValue> args);

/// The kinds of function record.
enum class FuncKind : uint8_t {
  Closure,
  Native,
  Bound,
  PromiseResolver,
  AwaitResume,
  AsyncGeneratorResume,
  CombinatorElement,
  CapabilityExecutor,
  FinallyThunk,
  ValueThunk,
  CallableProxy,
  Revoker,
  SyncDisposeWrapper,
};

/// One callable. Every kind names its backing object; a Native record carries its
/// function. The kinds that need more state keep it in `data`, a record of their own part
/// allocated from the run's storage.
struct FuncRecord {
  FuncKind kind = FuncKind::Native;
  bool is_ctor = false;  ///< Native: `new` is allowed
  ObjId props = 0;       ///< the backing object
  NativeFn native = nullptr;
  void* data = nullptr;
};

}  // namespace fenk_js_engine::interpreter
