#pragma once
// Function records: what calling a Function value does. The function's own properties
// live in its backing object (`props`); the record says how to run it.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "fenk_js_engine/ast.h"
#include "fenk_js_engine/error.h"
#include "fenk_js_engine/value.h"

namespace fenk_js_engine::interpreter {

class Interpreter;
struct ActivationPlan;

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

/// The state of a script closure (FuncKind::Closure). The parameter and body lists are
/// views into the program's syntax tree, which outlives the run: closures share them.
/// The largest property table a constructor's objects are given before their first property.
inline constexpr uint8_t kMaxCtorProps = 32;

struct ClosureData {
  ast::List<ast::Param> params;
  ast::List<const ast::Stmt*> body;
  uint32_t env = 0;  ///< the environment the function closes over
  /// The serial of that record, for a closure made without retaining it (a call-only
  /// arrow, which lives no longer than the record).
  uint32_t env_serial = 0;
  ast::FunctionKind kind = ast::FunctionKind::Normal;
  bool is_generator = false;
  bool is_async = false;
  bool strict = false;
  bool default_ctor = false;
  /// A class constructor: calling it without `new` is a TypeError.
  bool class_ctor = false;
  /// Whether the body (or an arrow inside it) can see `arguments`: 0 not known yet,
  /// 1 yes, 2 no.
  uint8_t sees_arguments = 0;
  /// Calls made so far without a plan (counts to 2), or 3 once no plan can be made.
  uint8_t plan_tries = 0;
  /// As a constructor: the most properties (at most kMaxCtorProps) an object it made held
  /// when the constructor returned, so the next object starts with a table of that size.
  uint8_t ctor_props = 0;
  /// How later calls fill the activation without declaring names one by one; made at the
  /// second call of a closure whose parameters and body allow it, null otherwise.
  const ActivationPlan* plan = nullptr;
  std::optional<ObjId> home_object;
  std::optional<uint32_t> parent_ctor;
  std::optional<uint32_t> private_env;
  /// Instance elements of a class constructor (field initialisers, private methods), owned
  /// by class evaluation; null for every other function.
  void* class_elements = nullptr;
};

/// The state of a bound function (FuncKind::Bound).
struct BoundData {
  explicit BoundData(std::pmr::memory_resource* res) : args(res) {}
  std::pmr::vector<JsValue> args;
  JsValue this_value;
  uint32_t target = 0;
};

/// The state of a value thunk (FuncKind::ValueThunk): returns or throws its value.
struct ValueThunkData {
  JsValue value;
  bool thrower = false;
};

}  // namespace fenk_js_engine::interpreter
