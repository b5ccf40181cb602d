#pragma once
// The records of stepped bodies: generator, async function and async generator bodies run
// as explicit frame stacks that the stepper advances one turn at a time, so nothing of a
// suspended body lives on the native stack. Also the disposal records behind `using`
// declarations and disposable stacks.
//
// Frames refer to the shared, immutable syntax tree (and to the lowering's cache), never to
// copies of it. No reference into a frame stack or into the other tables survives a call
// that can run script code: callers keep the index and fetch again. A `GeneratorState`
// itself never moves (its deque only grows at the end), so a stepper keeps its address.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "builtins/iterator/iterator_helpers.h"
#include "fenk_js_engine/interpreter.h"
#include "interpreter/lower.h"
#include "interpreter/promise.h"

namespace fenk_js_engine::interpreter {

/// How a suspended body is resumed.
enum class ResumeKind : uint8_t { Next, Return, Throw };

struct Resumption {
  ResumeKind kind = ResumeKind::Next;
  JsValue value;
};

/// One recorded resource of a `using` scope or a disposable stack.
struct DisposableResource {
  JsValue value;     ///< undefined for callbacks
  JsValue method;    ///< a function value, or undefined when there is nothing to call
  uint8_t hint = 0;  ///< 0 sync, 1 async
};

using DisposeCapability = std::pmr::vector<DisposableResource>;

/// An abrupt completion in flight through the frames.
struct Abrupt {
  enum class Kind : uint8_t { Break, Continue, Return, Throw };
  Kind kind = Kind::Break;
  std::string_view label;        ///< Break and Continue; empty when absent
  JsValue value;                 ///< Return
  std::optional<JsError> error;  ///< Throw (always a thrown error)
  static Abrupt brk(std::string_view l) { return {Kind::Break, l, {}, {}}; }
  static Abrupt cont(std::string_view l) { return {Kind::Continue, l, {}, {}}; }
  static Abrupt ret(JsValue v) { return {Kind::Return, {}, std::move(v), {}}; }
  static Abrupt thrown(JsError e) { return {Kind::Throw, {}, {}, std::move(e)}; }
};

/// The labels of a frame: the chain of labelled statements that begins at `head`, down to
/// the first statement that is not labelled (no label when `head` is null).
struct Labels {
  const ast::Stmt* head = nullptr;
  bool has(std::string_view label) const;
};

/// Where the final value of a `yield*` goes.
struct YieldStarTarget {
  enum class Kind : uint8_t { Discard, Declare, Assign, Return };
  Kind kind = Kind::Discard;
  std::string_view name;
  ast::VarKind decl = ast::VarKind::Var;
  ast::Resolution resolved;  ///< Assign: where the resolver placed the target
};

struct BlockFrame {
  EnvId env = 0;
  uint64_t cursor = 0;
  std::optional<uint32_t> dispose;
  ast::List<const ast::Stmt*> stmts;
  const ast::Stmt* single = nullptr;  ///< a one-statement block (stmts unused)
  Labels labels;
  uint64_t size() const { return single != nullptr ? 1 : stmts.size(); }
  const ast::Stmt* at(uint64_t i) const { return single != nullptr ? single : stmts[i]; }
};
struct WhileFrame {
  EnvId env = 0;
  const ast::Expr* test = nullptr;
  const ast::Stmt* body = nullptr;
  Labels labels;
};
struct ForFrame {
  uint8_t update_pending = 0;
  bool per_iteration = false;  ///< `let` head: a fresh copy of the bindings per iteration
  EnvId env = 0;
  const ast::Expr* test = nullptr;
  const ast::Expr* update = nullptr;
  const ast::Stmt* body = nullptr;
  Labels labels;
};
struct ForInFrame {
  std::optional<ast::VarKind> kind;
  EnvId env = 0;
  uint64_t next = 0;
  const ast::Stmt* body = nullptr;
  const ast::ForTarget* target = nullptr;
  std::vector<JsValue> keys;
  Labels labels;
};
struct BreakTargetFrame {
  Labels labels;
};
struct TryFrame {
  uint8_t phase = 0;
  EnvId env = 0;
  std::optional<Abrupt> saved;
  const ast::Stmt::Try* stmt = nullptr;
};
struct YieldStarFrame {
  EnvId env = 0;
  JsValue iterator;
  YieldStarTarget target;
  std::optional<Resumption> received;
  // In an async generator: the delegate is a sync iterator (its values are awaited), the
  // phase (0 call the delegate, 1 awaiting its result, 2 awaiting a value of a sync
  // delegate, 3 awaiting the close of a delegate without `throw`), whether the awaited
  // step answers a return request, whether the sync result was done, and the awaited
  // value once delivered.
  bool is_async = false;
  bool from_sync = false;
  uint8_t phase = 0;
  bool for_return = false;
  bool sync_done = false;
  std::optional<JsValue> awaited;
  JsValue next;  ///< an async delegate's `next`, read once
  /// Phase 3 over a sync delegate: the error its closing threw, thrown after the await.
  std::optional<JsValue> close_error;
};
struct ForOfFrame {
  std::optional<ast::VarKind> kind;
  EnvId env = 0;
  const ast::Stmt* body = nullptr;
  const ast::ForTarget* target = nullptr;
  JsValue iterator;
  Labels labels;
};
struct ForAwaitFrame {
  std::optional<ast::VarKind> kind;
  /// 0 pull (or the body runs), 1 awaiting the next result, 2 awaiting the result of
  /// closing, 3 awaiting a value of a sync source.
  uint8_t phase = 0;
  EnvId env = 0;
  const ast::Stmt* body = nullptr;
  const ast::ForTarget* target = nullptr;
  JsValue iterator;
  Labels labels;
  bool from_sync = false;
  /// The completion the loop is left with while its iterator is being closed.
  std::optional<Abrupt> closing;
};
struct DisposeFrame {
  uint8_t needs_await = 0;
  uint8_t has_awaited = 0;
  uint8_t awaiting = 0;
  EnvId env = 0;
  uint64_t remaining = 0;
  JsResult<Completion> completion = Completion::normal();
  std::vector<DisposableResource> resources;
};

/// The ten frames, in tag order.
using Frame = std::variant<BlockFrame, WhileFrame, ForFrame, ForInFrame, BreakTargetFrame, TryFrame,
                           YieldStarFrame, ForOfFrame, ForAwaitFrame, DisposeFrame>;

/// One generator, async function or async generator activation.
struct GeneratorState {
  explicit GeneratorState(std::pmr::memory_resource* res) : frames(res), requests(res) {}
  std::pmr::vector<Frame> frames;
  /// Async functions and async disposal bodies: the promise the call returned.
  std::optional<PromiseCapability> capability;
  /// Async generators: the queued requests, the one being served first.
  std::pmr::vector<AsyncGeneratorRequest> requests;
  bool is_async_generator = false;
  /// An async generator awaits the value of a `return` before the return unwinds.
  bool return_await = false;
  std::optional<EnvId> start_env;
  std::optional<Abrupt> pending;
  uint32_t function = 0;
  uint8_t awaiting = 0;
  uint8_t state = 0;  ///< 0 start, 1 suspended, 2 executing, 3 completed
};

/// The outcome of one `run_generator` call.
struct StepResult {
  enum class Kind : uint8_t { Suspended, Returned, Finished };
  Kind kind = Kind::Finished;
  JsValue value;
};

/// One disposable stack (DisposableStack or AsyncDisposableStack).
struct DisposableStackRecord {
  uint32_t capability = 0;
  uint8_t disposed = 0;
  uint8_t is_async = 0;
};

/// The interpreter's tables of this part; made on first use, dropped with the interpreter.
/// The atoms of the two keys of an iterator result object.
struct IterResultAtoms {
  uint32_t value;
  uint32_t done;
};

struct GeneratorTables {
  explicit GeneratorTables(std::pmr::memory_resource* res)
      : generators(res),
        dispose_capabilities(res),
        dispose_scopes(res),
        disposable_stacks(res),
        lowering(res),
        promise(res),
        iterators(res) {}
  std::pmr::deque<GeneratorState> generators;
  std::pmr::deque<DisposeCapability> dispose_capabilities;
  std::pmr::vector<uint32_t> dispose_scopes;
  std::pmr::vector<DisposableStackRecord> disposable_stacks;
  Lowering lowering;
  PromiseTables promise;
  /// Joined clause lists of stepped switch statements, per (switch, first clause).
  std::unordered_map<const void*, std::unordered_map<uint32_t, ast::List<const ast::Stmt*>>>
      switch_tails;
  /// Names of the lowering's temporaries, "%t0" and on.
  std::vector<std::string> temp_names;
  /// The records of helper, concat, zip and wrapper objects.
  IteratorTables iterators;
  /// The atoms of "value" and "done" for iterator results, interned on first use.
  std::optional<IterResultAtoms> result_atoms;
};

GeneratorTables& generator_tables_of(Interpreter& in);
void destroy_generator_tables(Interpreter& in);

// ---- disposal ----
uint32_t new_dispose_capability(Interpreter& in);
/// AddDisposableResource into capability `cap`.
JsResult<void> add_disposable_resource_to(Interpreter& in, uint32_t cap, JsValue value,
                                          uint8_t hint);
/// Records a callback resource; TypeError "dispose method is not a function" otherwise.
JsResult<void> add_disposable_method(Interpreter& in, uint32_t cap, JsValue method, uint8_t hint);
/// The stack record of a DisposableStack (or, with `is_async`, AsyncDisposableStack)
/// receiver; `pending_stack` also refuses a disposed one.
JsResult<uint32_t> stack_record(Interpreter& in, const JsValue& receiver, bool is_async);
JsResult<uint32_t> pending_stack(Interpreter& in, const JsValue& receiver, bool is_async);
/// The constructor of either stack over the object the construction path just allocated.
JsResult<JsValue> construct_disposable_stack(Interpreter& in, const JsValue& this_value,
                                             bool is_async);
/// The `use`, `adopt` and `defer` of DisposableStack and AsyncDisposableStack on stack
/// record `s`; `hint` is the kind of resource, `callback` the callback argument's name in
/// the error for a value that is not a function.
JsResult<JsValue> disposable_stack_use(Interpreter& in, uint32_t s, JsValue value, uint8_t hint);
JsResult<JsValue> disposable_stack_adopt(Interpreter& in, uint32_t s, std::span<const JsValue> args,
                                         uint8_t hint, std::string_view callback);
JsResult<JsValue> disposable_stack_defer(Interpreter& in, uint32_t s, std::span<const JsValue> args,
                                         uint8_t hint, std::string_view callback);
/// DisposeResources, every method called synchronously.
JsResult<Completion> dispose_resources_sync(Interpreter& in, uint32_t cap,
                                            JsResult<Completion> completion);
/// Folds a thrown disposal error into a completion.
JsResult<Completion> fold_dispose_throw(Interpreter& in, JsResult<Completion> completion,
                                        JsError error);
bool capability_has_async(Interpreter& in, uint32_t cap);
/// Runs `body` with a fresh dispose scope on top, then disposes what it recorded with the
/// body's completion (the statement executor's `for (using …)` and `for (using … of …)`).
JsResult<Completion> run_disposing_scope(Interpreter& in,
                                         const std::function<JsResult<Completion>()>& body);

// ---- generators ----
/// Runs a body until it suspends, returns, finishes or fails. `input` (the value a `next`
/// call sends) is taken by the first turn.
JsResult<StepResult> run_generator(Interpreter& in, uint32_t gen, std::optional<JsValue>& input);
/// A generator or async generator object for a call of `f`: its activation, its state
/// record and the object, whose prototype is f's "prototype" or the kind's intrinsic.
JsResult<JsValue> new_generator_object(Interpreter& in, uint32_t f, JsValue this_value,
                                       std::span<const JsValue> args, bool is_async);
JsResult<EnvId> generator_activation(Interpreter& in, uint32_t f, JsValue this_value,
                                     std::span<const JsValue> args);
JsResult<void> generator_start(Interpreter& in, uint32_t gen);
/// What one resumption of a generator gives: the value, and whether the generator is done.
struct GeneratorStep {
  JsValue value;
  bool done = false;
};
/// %GeneratorPrototype%.next, return or throw on `receiver`, with its iterator result.
JsResult<JsValue> generator_resume(Interpreter& in, const JsValue& receiver, Resumption r);
/// The same on generator `gen`, without building the iterator result.
JsResult<GeneratorStep> resume_generator(Interpreter& in, uint32_t gen, Resumption r);
JsResult<GeneratorStep> drive_generator(Interpreter& in, uint32_t gen, std::optional<JsValue> sent);
/// The generator behind `iterator` when `method` is the built-in %GeneratorPrototype% method
/// of `kind` (next, return or throw) and `iterator` is a generator object: calling the
/// method then cannot be told apart from `call_generator_method`, which skips the result
/// object a consumer of our own would only take apart again.
std::optional<uint32_t> direct_generator(Interpreter& in, const JsValue& iterator,
                                         const JsValue& method, ResumeKind kind);
/// The call of that method on generator `gen`: the call depth guard and the resumption.
JsResult<GeneratorStep> call_generator_method(Interpreter& in, uint32_t gen, Resumption r);
/// CreateIterResultObject.
JsResult<JsValue> make_iter_result(Interpreter& in, JsValue value, bool done);
/// The atoms of "value" and "done", interned on first use.
JsResult<IterResultAtoms> iter_result_atoms(Interpreter& in);
/// IteratorComplete or IteratorValue on an iterator result: Get(result, "done" or "value").
/// An own data property of an ordinary object is read straight from its table (its [[Get]]
/// could run no script code); anything else takes the full property read.
JsResult<JsValue> iter_result_field(Interpreter& in, const JsValue& result, bool done);

}  // namespace fenk_js_engine::interpreter
