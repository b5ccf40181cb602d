// The body stepper: runs a generator (or async) body as a stack of frames, one turn at a
// time, until it suspends at a yield or await leaf, returns, runs to its end or fails.
// Statements without a yield run whole in the statement executor; blocks, branches,
// loops, try statements, labelled statements and `yield*` become frames; any other
// statement holding a yield is rewritten by the lowering into leaves and temporaries.
//
// Every thrown error of the stepper's own work becomes the pending throw at the position
// where it arose (route), so the body's catch and finally blocks and its disposal see it.
// Only the refusals of unsupported positions and of the lowering end the call (Halt).

#include <algorithm>
#include <atomic>
#include <string>

#include "fenk_js_engine/interpreter.h"
#include "interpreter/generator.h"
#include "interpreter/leaves.h"
#include "interpreter/lower.h"

namespace fenk_js_engine::interpreter {

namespace {

// These texts name the place in a refusal and are joined to a keyword by refuse. A labelled loop
// or switch goes straight from statement to crack_loop, past the head checks that statement makes
// for the unlabelled form, so the loop code checks its head again and answers with these.
constexpr std::string_view kLoopTestUnsupported =
    "in a loop test is not yet supported (a later increment)";
constexpr std::string_view kForTestUnsupported =
    "in a `for` test is not yet supported (a later increment)";
constexpr std::string_view kForUpdateUnsupported =
    "in a `for` update is not yet supported (a later increment)";
constexpr std::string_view kForInitUnsupported =
    "in a `for` initializer is not yet supported (a later increment)";
constexpr std::string_view kForOfUnsupported =
    "in a `for…of` iterable is not yet supported (a later increment)";
constexpr std::string_view kForInUnsupported =
    "in a `for…in` object is not yet supported (a later increment)";
constexpr std::string_view kSwitchUnsupported =
    "in a `switch` discriminant is not yet supported (a later increment)";

// What run does after a turn: Suspend leaves with a value and keeps the frames, Done leaves
// because no frame is left, and Continue takes another turn.
enum class StepKind : uint8_t { Suspend, Done, Continue };

struct Step {
  StepKind kind = StepKind::Continue;
  JsValue value;          ///< Suspend
  bool returned = false;  ///< Done: a return (value) rather than the end of the body
};

// Tells run to go on. Whatever the turn achieved is already in the frame stack or in the pending
// completion, so the step itself carries nothing.
Step cont() { return Step{}; }

/// An error that ends the `run_generator` call: never offered to the body's try frames.
struct Halt {
  // A thrown error arrives here too, once unwind has run out of frames that could handle it; run
  // then passes it to its caller.
  JsError error;
};

using Turn = std::expected<Step, Halt>;

/// A refusal of an unsupported position, naming the keyword used there: a SyntaxError that
/// ends the call.
Turn refuse(std::string_view keyword, std::string_view position) {
  return std::unexpected(Halt{JsError::syntax_error(refusal_text(keyword, position))});
}

bool is_using(std::optional<ast::VarKind> k) {
  return k && (*k == ast::VarKind::Using || *k == ast::VarKind::AwaitUsing);
}

// What push_block must set up for a statement list: lexical asks for an environment record,
// using_decl for a dispose capability. A using declaration sets both.
struct ListScan {
  bool lexical = false;
  bool using_decl = false;
};

// Looks at the list's own statements and not into nested ones, since a nested block gets its own
// scan when it is pushed. A var declaration sets neither flag because its binding does not belong
// to the block.
ListScan scan_list(ast::List<const ast::Stmt*> list) {
  ListScan f;
  for (const ast::Stmt* s : list) {
    switch (s->type) {
      case ast::StmtKind::VarDecl: {
        ast::VarKind k = s->as<ast::Stmt::VarDecl>().decl.kind;
        if (k != ast::VarKind::Var) f.lexical = true;
        if (k == ast::VarKind::Using || k == ast::VarKind::AwaitUsing) f.using_decl = true;
        break;
      }
      case ast::StmtKind::FunctionDecl:
      case ast::StmtKind::ClassDecl:
        f.lexical = true;
        break;
      default:
        break;
    }
  }
  return f;
}

// The counterpart of raise: turns a pending completion back into the executor's form when a
// disposal scope takes it over. A throw becomes the error side of the result, where errors from
// disposal can be folded into it.
JsResult<Completion> completion_of(Abrupt a) {
  switch (a.kind) {
    case Abrupt::Kind::Break:
      return Completion::brk(a.label);
    case Abrupt::Kind::Continue:
      return Completion::cont(a.label);
    case Abrupt::Kind::Return:
      return Completion::ret(std::move(a.value));
    case Abrupt::Kind::Throw:
      return std::unexpected(std::move(*a.error));
  }
  return Completion::normal();
}

/// GetIterator(value, async): the iterator, and whether it is a sync iterator standing in
/// for an async one (its values are awaited).
JsResult<std::pair<JsValue, bool>> async_iterator_of(Interpreter& in, const JsValue& value) {
  if (value.is_nullish()) {
    JsValue it = TRY(in.get_async_iterator(value));
    return std::pair<JsValue, bool>(std::move(it), false);
  }
  JsValue method = TRY(in.get_property_sym(value, in.well_known(WellKnown::AsyncIterator)));
  // Without an async method the sync iterator is used and the flag is true. Callers keep it as
  // from_sync, which makes them check the result object at once and await the value inside it.
  if (method.is_nullish()) {
    JsValue it = TRY(in.get_iterator(value));
    return std::pair<JsValue, bool>(std::move(it), true);
  }
  if (!method.is_function()) {
    return std::unexpected(JsError::type_error("Symbol.asyncIterator is not a function"));
  }
  JsValue it = TRY(in.call_function(method.as_function(), value, {}));
  if (!it.is_object_like())
    return std::unexpected(JsError::type_error("result of Symbol.asyncIterator is not an object"));
  return std::pair<JsValue, bool>(std::move(it), false);
}

/// The turns of one generator. Holds no frame reference across calls that may run script
/// code: every frame access goes through `top()`. The state record itself stays put: the
/// table is a deque that only grows at its end, which never moves its elements.
class Stepper {
 public:
  Stepper(Interpreter& in, GeneratorTables& t, GeneratorState& g) : in_(in), t_(t), g_(&g) {}

  JsResult<StepResult> run(std::optional<JsValue>& input);

 private:
  GeneratorState& g() { return *g_; }
  Frame& top() { return g_->frames.back(); }
  template <class F>
  F* top_as() {
    // Null when the stack is empty or when its top is another kind of frame, so callers can probe
    // without knowing what is on top.
    if (g().frames.empty()) return nullptr;
    return std::get_if<F>(&g().frames.back());
  }
  void pop() { g().frames.pop_back(); }
  // Moves the enclosing block past its current statement. It acts on the top frame, so it has to
  // run before a child frame is pushed; afterwards it would advance the child, or do nothing if
  // the child is no block.
  void bump() {
    if (auto* b = top_as<BlockFrame>()) ++b->cursor;
  }
  /// A thrown error becomes the pending throw here; other errors end the call.
  Turn route(JsError e) {
    // The frame stack is left as it is. A caller whose own frame must not react to the error pops
    // that frame first, as for_of_turn does when the iterator itself fails.
    if (e.is_thrown()) {
      g().pending = Abrupt::thrown(std::move(e));
      return cont();
    }
    return std::unexpected(Halt{std::move(e)});
  }
  Turn raise(JsResult<Completion> r);

  // Whether a statement is stepped and whether an expression holds a yield are asked on
  // every turn; the answers never change, so each node keeps its own in its spare byte.
  // A node belongs to one function, so the generator kind that decides the answer for an
  // async generator's returns is the same on every ask.
  bool stmt_yields(const ast::Stmt& s) {
    // The byte holds 0 for not asked yet, 1 for no and 2 for yes. Two threads asking at once work
    // out and store the same answer, so relaxed ordering is enough.
    std::atomic_ref<uint8_t> memo(s.step_memo);
    uint8_t known = memo.load(std::memory_order_relaxed);
    if (known == 0) {
      // An async generator awaits a returned value where the `return` is, inside whatever
      // try, loop or disposal scope encloses it, so statements holding such a return are
      // stepped down to the return itself.
      bool value_return =
          g().is_async_generator && s.type != ast::StmtKind::Return && stmt_holds_value_return(s);
      // The three conditions are joined before the ? applies, so one of them being true is enough
      // for 2.
      known = stmt_contains_yield(s) || stmt_needs_async_dispose(s) || value_return ? 2 : 1;
      memo.store(known, std::memory_order_relaxed);
    }
    return known == 2;
  }
  bool yields(const ast::Expr* e) {
    // A missing expression holds no yield, so callers can pass an absent test, update or
    // initializer unchecked.
    if (e == nullptr) return false;
    std::atomic_ref<uint8_t> memo(e->step_memo);
    uint8_t known = memo.load(std::memory_order_relaxed);
    if (known == 0) {
      known = expr_contains_yield(*e) ? 2 : 1;
      memo.store(known, std::memory_order_relaxed);
    }
    return known == 2;
  }
  // Tells whether an operand can be evaluated in one go by the interpreter. One with a yield
  // inside has to go through the lowering first.
  bool free_operand(const ast::Expr* e) { return e == nullptr || !yields(e); }
  /// The keyword that a refusal names: that of the first suspension in `e`, or, with no
  /// such expression at hand, the one that the body's kind allows ("await" in an async
  /// function).
  std::string_view keyword(const ast::Expr* e) {
    if (yields(e)) return suspension_keyword(e);
    return g().capability && !g().is_async_generator ? "await" : "yield";
  }

  JsResult<void> deliver(JsValue input);
  Turn turn();
  Turn unwind(Abrupt a);
  Turn statement(const ast::Stmt& s, EnvId env);
  Turn run_whole(const ast::Stmt& s, EnvId env);
  Turn suspend_on(const ast::Expr* operand, EnvId env, bool await);
  Turn lower(const ast::Stmt& s, EnvId env);
  Turn crack_loop(const ast::Stmt& s, EnvId env, Labels labels);
  Turn crack_for(const ast::Stmt::For& f, const ast::Stmt& s, EnvId env, Labels labels);
  Turn crack_switch(const ast::Stmt::Switch& sw, const ast::Stmt& s, EnvId env, Labels labels);
  Turn crack_yield_star(const ast::Expr* operand, EnvId env, YieldStarTarget target);
  JsResult<void> push_block(ast::List<const ast::Stmt*> list, EnvId env);
  JsResult<void> push_loop_body(const ast::Stmt& body, EnvId env);
  /// Registers a `using` loop head's value; false when it failed (the pending throw).
  JsResult<bool> push_for_using_dispose(std::optional<ast::VarKind> kind, JsValue value, EnvId env);
  Turn pop_dispose(uint32_t cap, JsResult<Completion> completion);
  JsResult<void> enter_finally(std::optional<Abrupt> keep);
  JsResult<void> push_dispose_await(EnvId env, JsValue value);
  Turn try_turn();
  Turn while_turn();
  Turn for_turn();
  Turn for_in_turn();
  Turn for_of_turn();
  Turn for_await_turn();
  Turn close_for_await(Abrupt a);
  Turn push_await(EnvId env, JsValue value);
  Turn yield_star_turn();
  /// The delegate's step taken apart: suspends with its value, or leaves the `yield*`.
  Turn delegate_step(GeneratorStep step, bool is_return, const YieldStarTarget& target, EnvId env);
  Turn async_yield_star_turn();
  /// A throw request reached an async `yield*` whose delegate has no `throw` method.
  Turn close_yield_star_without_throw();
  Turn dispose_turn();
  Turn apply_target(const YieldStarTarget& target, EnvId env, JsValue value);

  Interpreter& in_;
  GeneratorTables& t_;
  GeneratorState* g_;
};

// An empty label is a plain break or continue and matches the nearest loop or switch frame that is
// asked. Labelled blocks do not use this test: they ask for the label directly, so a plain break
// passes through them.
bool frame_targets(const Labels& labels, std::string_view label) {
  return label.empty() || labels.has(label);
}

}  // namespace

bool Labels::has(std::string_view label) const {
  // Walks the chain of directly nested labels from the outermost one. For a: b: while (...) the
  // head is the statement labelled a, and both "a" and "b" match. A null head, as in an unlabelled
  // loop, matches nothing.
  for (const ast::Stmt* s = head; s != nullptr && s->type == ast::StmtKind::Labeled;
       s = s->as<ast::Stmt::Labeled>().body) {
    if (s->as<ast::Stmt::Labeled>().label == label) return true;
  }
  return false;
}

namespace {

// Turns an executor result into stepper state. A break, continue or return becomes the pending
// completion that the next turn unwinds, a normal one needs nothing, and an error goes through
// route.
Turn Stepper::raise(JsResult<Completion> r) {
  if (!r) return route(std::move(r).error());
  switch (r->kind) {
    case Completion::Kind::Normal:
      return cont();
    case Completion::Kind::Break:
      g().pending = Abrupt::brk(r->label);
      return cont();
    case Completion::Kind::Continue:
      g().pending = Abrupt::cont(r->label);
      return cont();
    case Completion::Kind::Return:
      g().pending = Abrupt::ret(std::move(r->value));
      return cont();
  }
  return cont();
}

// Each round ticks, hands over the resumption value if there is one, then takes one turn. The
// input is moved out and reset, so it is delivered in the first round and later rounds of the same
// call find none. Errors of tick leave directly and are not offered to the body.
JsResult<StepResult> Stepper::run(std::optional<JsValue>& input) {
  for (;;) {
    TRY(in_.tick());
    // Tested before deliver, because this value belongs to the return that was awaited and not to
    // the statement now under the block's cursor.
    if (g().return_await) {
      // The awaited value of an async generator's `return` arrived: the return unwinds now
      // (a rejection is already the pending throw).
      g().return_await = false;
      if (input) {
        g().pending = Abrupt::ret(std::move(*input));
        input.reset();
      }
    }
    if (input) {
      JsValue v = std::move(*input);
      input.reset();
      TRY(deliver(std::move(v)));
    }
    Turn t = turn();
    if (!t) return std::unexpected(std::move(t.error().error));
    switch (t->kind) {
      case StepKind::Continue:
        continue;
      case StepKind::Suspend:
        return StepResult{StepResult::Kind::Suspended, std::move(t->value)};
      case StepKind::Done:
        // Keeps an explicit return apart from running off the end, which yields undefined.
        if (t->returned) return StepResult{StepResult::Kind::Returned, std::move(t->value)};
        return StepResult{StepResult::Kind::Finished, JsValue()};
    }
  }
}

// Gives a resumption value to the leaf that suspended. suspend_on leaves the block's cursor on
// that leaf, so the statement's form tells where the value goes: into a binding, into a return, or
// nowhere.
JsResult<void> Stepper::deliver(JsValue input) {
  if (auto* ys = top_as<YieldStarFrame>()) {
    // In a nonzero phase the frame was waiting on an await, and the value is its result. In phase
    // 0 nothing is stored, since a request meant for the delegate is read from the frame's
    // received field.
    if (ys->phase != 0) ys->awaited = std::move(input);
    return {};
  }
  auto* b = top_as<BlockFrame>();
  if (b == nullptr || b->cursor >= b->size()) return {};
  const ast::Stmt& s = *b->at(b->cursor);
  EnvId env = b->env;
  std::optional<uint32_t> cap = b->dispose;
  // The cursor moves before the value is stored, so a failing store cannot make the leaf run
  // twice. What is needed from the frame was copied just above, as a write may run script.
  ++b->cursor;
  JsResult<void> r;
  switch (s.type) {
    case ast::StmtKind::Return: {
      const ast::Expr* arg = s.as<ast::Stmt::Return>().argument;
      const auto* y = arg ? arg->get_if<ast::Expr::Yield>() : nullptr;
      // For return yield x, the value sent in becomes the return value. As a pending completion it
      // still passes through enclosing finally blocks and disposal scopes.
      if (y && !y->delegate) g().pending = Abrupt::ret(std::move(input));
      return {};
    }
    case ast::StmtKind::Expression: {
      auto leaf = yield_assign(*s.as<ast::Stmt::Expression>().expr);
      // A plain yield x; has no binding to fill, so the value sent in is dropped.
      if (!leaf) return {};
      r = in_.write_binding(leaf->name, leaf->resolved, std::move(input), env);
      break;
    }
    case ast::StmtKind::VarDecl: {
      const ast::VarDecl& decl = s.as<ast::Stmt::VarDecl>().decl;
      auto leaf = yield_decl(decl.declarations);
      if (!leaf) return {};
      r = [&]() -> JsResult<void> {
        switch (decl.kind) {
          case ast::VarKind::Var:
            return in_.set_var_binding(leaf->name, std::move(input), env);
          case ast::VarKind::Let:
          case ast::VarKind::Const:
            // These names were hoisted uninitialised when the block was entered, so this is their
            // initialisation and not an assignment.
            in_.envs.initialize(env, leaf->name, std::move(input));
            return {};
          case ast::VarKind::Using:
          case ast::VarKind::AwaitUsing: {
            // The value is needed twice, for the binding and for the disposal list, so it is
            // copied before the move. The last argument below is 1 for await using, whose disposal
            // result is awaited, and 0 for using.
            JsValue resource = input;
            in_.envs.initialize(env, leaf->name, std::move(input));
            if (!cap)
              return std::unexpected(JsError::fatal("using declaration without a dispose scope"));
            return add_disposable_resource_to(in_, *cap, std::move(resource),
                                              decl.kind == ast::VarKind::AwaitUsing ? 1 : 0);
          }
        }
        return {};
      }();
      break;
    }
    default:
      return {};
  }
  if (!r) {
    // A thrown error becomes pending so that the body can catch it; other errors go back to run
    // and end the call.
    if (!r.error().is_thrown()) return r;
    g().pending = Abrupt::thrown(std::move(r).error());
  }
  return {};
}

// One turn: a pending completion is unwound first, otherwise the top frame decides. The case
// numbers are the positions of the alternatives in the Frame variant, so reordering that variant
// means changing this switch and the one in unwind together.
Turn Stepper::turn() {
  if (g().pending) {
    // Taken out before unwinding, because handling it often sets a new pending completion.
    Abrupt a = std::move(*g().pending);
    g().pending.reset();
    return unwind(std::move(a));
  }
  for (;;) {
    if (g().frames.empty()) return Step{StepKind::Done, JsValue(), false};
    Frame& f = top();
    switch (f.index()) {
      case 0: {
        auto& b = std::get<BlockFrame>(f);
        if (b.cursor >= b.size()) {
          // The capability is copied because pop destroys the frame that b refers to. Disposal
          // starts after the pop, so an error from it meets the enclosing frames and not the
          // finished block.
          std::optional<uint32_t> cap = b.dispose;
          pop();
          if (cap) return pop_dispose(*cap, Completion::normal());
          continue;  // the next frame, in the same turn
        }
        const ast::Stmt* s = b.at(b.cursor);
        return statement(*s, b.env);
      }
      case 1:
        return while_turn();
      case 2:
        return for_turn();
      case 3:
        return for_in_turn();
      case 4:
        // A switch body that ran to its end without a break leaves its marker behind; it has done
        // its job and is dropped.
        pop();
        return cont();
      case 5:
        return try_turn();
      case 6:
        return yield_star_turn();
      case 7:
        return for_of_turn();
      case 8:
        return for_await_turn();
      case 9:
        return dispose_turn();
    }
    return cont();
  }
}

// ---- statements ----

Turn Stepper::run_whole(const ast::Stmt& s, EnvId env) {
  // Runs a statement without suspension points in one call. The top frame must be the block that
  // holds it, which turn ensures. While it runs, the block's capability is on the dispose stack,
  // so that a plain using declaration is recorded with this block. Errors come back as values, so
  // the scope is removed on failure too.
  std::optional<uint32_t> cap = std::get<BlockFrame>(top()).dispose;
  if (cap) t_.dispose_scopes.push_back(*cap);
  JsResult<Completion> c = in_.exec(s, env);
  if (cap && !t_.dispose_scopes.empty()) t_.dispose_scopes.pop_back();
  bump();
  const auto* ret = s.get_if<ast::Stmt::Return>();
  bool bare_return = ret != nullptr && ret->argument == nullptr;
  if (c && c->kind == Completion::Kind::Return && g().is_async_generator && !bare_return) {
    // An async generator awaits the value it returns, where the return happens.
    g().return_await = true;
    // A mark of 1 asks for an await and 0 for a yield. When the value has settled, run sees
    // return_await and makes it the pending return, so finally blocks and disposal start after the
    // await. The cursor has already moved on, and deliver has no part in this.
    g().awaiting = 1;
    return Step{StepKind::Suspend, std::move(c->value), false};
  }
  return raise(std::move(c));
}

// Evaluates the operand, undefined when there is none, and suspends with it. The block's cursor
// stays on the statement on purpose: deliver uses it to find the leaf, and then advances it. An
// operand that throws does not suspend at all.
Turn Stepper::suspend_on(const ast::Expr* operand, EnvId env, bool await) {
  JsValue v;
  if (operand != nullptr) {
    auto r = in_.eval(*operand, env);
    if (!r) return route(std::move(r).error());
    v = std::move(*r);
  }
  g().awaiting = await ? 1 : 0;
  return Step{StepKind::Suspend, std::move(v), false};
}

// Picks the cheapest way to run one statement. Without a suspension point it runs whole; a yield
// in a simple place is a leaf; blocks, branches, loops and try become frames; what remains is
// rewritten by the lowering or refused. Cases that push a frame advance the cursor first, so that
// the block resumes behind the statement once the new frame is gone.
Turn Stepper::statement(const ast::Stmt& s, EnvId env) {
  if (!stmt_yields(s)) return run_whole(s, env);
  switch (s.type) {
    case ast::StmtKind::Expression: {
      const ast::Expr& e = *s.as<ast::Stmt::Expression>().expr;
      if (const auto* y = e.get_if<ast::Expr::Yield>()) {
        if (!y->delegate && free_operand(y->argument)) return suspend_on(y->argument, env, false);
        if (y->delegate && free_operand(y->argument))
          return crack_yield_star(y->argument, env, YieldStarTarget{});
      }
      if (auto leaf = yield_assign(e)) {
        // yield_assign matches both x = yield v and x = await v, so the kind of the right-hand
        // side decides which suspension is asked for.
        bool await = e.as<ast::Expr::Assign>().value->type == ast::ExprKind::Await;
        return suspend_on(leaf->argument, env, await);
      }
      if (auto leaf = yield_star_assign(e)) {
        return crack_yield_star(leaf->argument, env,
                                YieldStarTarget{YieldStarTarget::Kind::Assign, leaf->name,
                                                ast::VarKind::Var, leaf->resolved});
      }
      // A yield deeper inside the expression, as in f(yield 1), is no leaf and needs temporaries.
      return lower(s, env);
    }
    case ast::StmtKind::VarDecl: {
      const ast::VarDecl& decl = s.as<ast::Stmt::VarDecl>().decl;
      if (auto leaf = yield_decl(decl.declarations)) return suspend_on(leaf->argument, env, false);
      if (auto leaf = yield_star_decl(decl)) {
        return crack_yield_star(
            leaf->argument, env,
            YieldStarTarget{YieldStarTarget::Kind::Declare, leaf->name, leaf->kind, {}});
      }
      return lower(s, env);
    }
    case ast::StmtKind::Return: {
      const ast::Expr* arg = s.as<ast::Stmt::Return>().argument;
      if (const auto* y = arg ? arg->get_if<ast::Expr::Yield>() : nullptr) {
        // Suspends like a plain yield. The return happens on resumption, in the Return branch of
        // deliver.
        if (!y->delegate && free_operand(y->argument)) return suspend_on(y->argument, env, false);
        if (y->delegate && free_operand(y->argument)) {
          return crack_yield_star(
              y->argument, env,
              YieldStarTarget{YieldStarTarget::Kind::Return, {}, ast::VarKind::Var, {}});
        }
      }
      return lower(s, env);
    }
    case ast::StmtKind::Throw:
      return lower(s, env);
    case ast::StmtKind::Block: {
      bump();
      auto r = push_block(s.as<ast::Stmt::Block>().body, env);
      if (!r) return route(std::move(r).error());
      return cont();
    }
    case ast::StmtKind::If: {
      const auto& i = s.as<ast::Stmt::If>();
      if (yields(i.test)) return lower(s, env);
      auto test = in_.eval(*i.test, env);
      if (!test) return route(std::move(test).error());
      bump();
      const ast::Stmt* branch = test->to_boolean() ? i.consequent : i.alternate;
      // With a false test and no else there is nothing to push; the cursor has moved already and
      // the block goes on.
      if (branch != nullptr) {
        auto r = push_loop_body(*branch, env);
        if (!r) return route(std::move(r).error());
      }
      return cont();
    }
    case ast::StmtKind::Try: {
      bump();
      const auto& t = s.as<ast::Stmt::Try>();
      // The try frame goes below its block. When the block ends normally the frame comes back on
      // top and try_turn continues; when it is left abruptly, unwind pops the block and then asks
      // this frame. An error from entering the block meets the frame as well.
      g().frames.emplace_back(TryFrame{0, env, std::nullopt, &t});
      auto r = push_block(t.block, env);
      if (!r) return route(std::move(r).error());
      return cont();
    }
    case ast::StmtKind::Labeled: {
      // All directly nested labels are skipped to find the real body, while Labels keeps the
      // outermost statement, so a break can name each of them.
      const ast::Stmt* body = &s;
      while (body->type == ast::StmtKind::Labeled) body = body->as<ast::Stmt::Labeled>().body;
      switch (body->type) {
        case ast::StmtKind::While:
        case ast::StmtKind::DoWhile:
        case ast::StmtKind::For:
        case ast::StmtKind::ForIn:
        case ast::StmtKind::ForOf:
        case ast::StmtKind::Switch:
          return crack_loop(*body, env, Labels{&s});
        default:
          break;
      }
      // A labelled statement that is no loop or switch becomes a one-statement block carrying its
      // labels. In a: { ... break a; } unwind pops inner frames until it reaches this one, and
      // execution goes on behind the statement.
      bump();
      BlockFrame b;
      b.env = env;
      b.single = body;
      b.labels = Labels{&s};
      g().frames.emplace_back(std::move(b));
      return cont();
    }
    case ast::StmtKind::While:
      // A yield in the test needs the loop rewritten, since while_turn evaluates the test in a
      // single call.
      if (yields(s.as<ast::Stmt::While>().test)) return lower(s, env);
      return crack_loop(s, env, Labels{});
    case ast::StmtKind::DoWhile:
      if (const ast::Expr* test = s.as<ast::Stmt::DoWhile>().test; yields(test)) {
        return refuse(keyword(test), kYieldStatementUnsupported);
      }
      return crack_loop(s, env, Labels{});
    case ast::StmtKind::For: {
      const auto& f = s.as<ast::Stmt::For>();
      // The first part of the head, in source order, that suspends.
      const ast::Expr* head = nullptr;
      // Keeps the first hit, and the calls below go through initializer, test and update, so the
      // refusal names the keyword that comes first in the source.
      auto note = [&](const ast::Expr* e) {
        if (head == nullptr && yields(e)) head = e;
      };
      if (f.init) {
        if (f.init->kind == ast::ForInitKind::Expr) {
          note(f.init->expr);
        } else {
          for (const ast::Declarator& d : f.init->decl.declarations) note(d.init);
        }
      }
      note(f.test);
      note(f.update);
      if (head) return refuse(keyword(head), kYieldStatementUnsupported);
      return crack_loop(s, env, Labels{});
    }
    case ast::StmtKind::ForIn:
      if (yields(s.as<ast::Stmt::ForIn>().object)) return lower(s, env);
      return crack_loop(s, env, Labels{});
    case ast::StmtKind::ForOf:
      if (yields(s.as<ast::Stmt::ForOf>().iterable)) return lower(s, env);
      return crack_loop(s, env, Labels{});
    case ast::StmtKind::Switch:
      if (yields(s.as<ast::Stmt::Switch>().discriminant)) return lower(s, env);
      return crack_loop(s, env, Labels{});
    case ast::StmtKind::With:
      return refuse(keyword(s.as<ast::Stmt::With>().object), kYieldStatementUnsupported);
    default:
      return refuse(keyword(nullptr), kYieldStatementUnsupported);
  }
}

// Rewrites the statement into simpler ones and runs them as a block in the same environment, so
// declarations among them still belong to the enclosing scope. A refusal of the lowering is a Halt
// and cannot be caught by the body.
Turn Stepper::lower(const ast::Stmt& s, EnvId env) {
  auto lowered = t_.lowering.lower_stmt(s);
  if (!lowered) return std::unexpected(Halt{std::move(lowered).error()});
  const LoweredStmt* l = *lowered;
  // Temporary names are shared by all lowered statements of the interpreter and made on demand:
  // with "%t0" present and three needed, "%t1" and "%t2" are added. Script identifiers cannot
  // begin with a percent sign, so there is no clash.
  while (t_.temp_names.size() < l->temps) {
    t_.temp_names.push_back("%t" + std::to_string(t_.temp_names.size()));
  }
  for (uint32_t i = 0; i < l->temps; ++i) {
    // Declared again with undefined on each pass, so a statement inside a loop does not start with
    // the values of its last round.
    in_.envs.declare(env, t_.temp_names[i], true, true, JsValue());
  }
  bump();
  BlockFrame b;
  b.env = env;
  b.stmts = l->stmts;
  g().frames.emplace_back(std::move(b));
  return cont();
}

// Enters a statement list. A record is made if the list declares something lexical, and its names
// are hoisted before the first statement runs. The frame is pushed last, so a failed hoist leaves
// the stack as it was.
JsResult<void> Stepper::push_block(ast::List<const ast::Stmt*> list, EnvId env) {
  ListScan f = scan_list(list);
  EnvId inner = env;
  if (f.lexical) {
    inner = in_.envs.new_child(env, list.data());
    TRY(in_.hoist_lexical(list, inner));
  }
  BlockFrame b;
  b.env = inner;
  b.stmts = list;
  if (f.using_decl) b.dispose = new_dispose_capability(in_);
  g().frames.emplace_back(std::move(b));
  return {};
}

// Pushes a loop body or an if branch. A block gets its own scope through push_block; another
// statement runs in the given environment as a single-statement frame that points at the syntax
// node.
JsResult<void> Stepper::push_loop_body(const ast::Stmt& body, EnvId env) {
  if (const auto* blk = body.get_if<ast::Stmt::Block>()) return push_block(blk->body, env);
  BlockFrame b;
  b.env = env;
  b.single = &body;
  g().frames.emplace_back(std::move(b));
  return {};
}

// Puts an empty block holding the resource beneath the loop body. When the body ends or is left,
// that block comes to the top, has nothing to run and disposes the resource before the loop takes
// its next value. Heads without using push nothing and report true.
JsResult<bool> Stepper::push_for_using_dispose(std::optional<ast::VarKind> kind, JsValue value,
                                               EnvId env) {
  if (!is_using(kind)) return true;
  uint32_t cap = new_dispose_capability(in_);
  auto r = add_disposable_resource_to(in_, cap, std::move(value),
                                      *kind == ast::VarKind::AwaitUsing ? 1 : 0);
  if (!r) {
    // False is kept for a throw, which is already pending, so the caller just ends its turn. An
    // error that script cannot catch is returned instead and becomes a Halt.
    if (!r.error().is_thrown()) return std::unexpected(std::move(r).error());
    g().pending = Abrupt::thrown(std::move(r).error());
    return false;
  }
  BlockFrame b;
  b.env = env;
  b.dispose = cap;
  g().frames.emplace_back(std::move(b));
  return true;
}

// ---- loops ----

Turn Stepper::crack_loop(const ast::Stmt& s, EnvId env, Labels labels) {
  // Does the work of a loop head that happens once and pushes the loop's frame; what repeats is in
  // the matching _turn method. In each loop case the cursor is moved before the frame is pushed,
  // so the block resumes after the loop.
  switch (s.type) {
    case ast::StmtKind::While: {
      const auto& w = s.as<ast::Stmt::While>();
      bump();
      g().frames.emplace_back(WhileFrame{env, w.test, w.body, labels});
      return cont();
    }
    case ast::StmtKind::DoWhile: {
      const auto& d = s.as<ast::Stmt::DoWhile>();
      bump();
      g().frames.emplace_back(WhileFrame{env, d.test, d.body, labels});
      // A do-while shares WhileFrame. Pushing the body straight away makes it run once before
      // while_turn first evaluates the test.
      auto r = push_loop_body(*d.body, env);
      if (!r) return route(std::move(r).error());
      return cont();
    }
    case ast::StmtKind::For:
      return crack_for(s.as<ast::Stmt::For>(), s, env, labels);
    case ast::StmtKind::ForIn: {
      const auto& fi = s.as<ast::Stmt::ForIn>();
      if (yields(fi.object)) return refuse(keyword(fi.object), kForInUnsupported);
      bump();
      // The subject is evaluated where the head's own lexical names exist without a value, so for
      // (let x in x) is an error and does not find an outer x. This environment serves the subject
      // alone; the frame keeps env.
      auto head_env = in_.for_head_tdz_env(fi.kind, fi.target, env);
      if (!head_env) return route(std::move(head_env).error());
      auto subject = in_.eval(*fi.object, *head_env);
      if (!subject) return route(std::move(subject).error());
      // A subject that none of the branches below takes leaves both lists empty, and the loop ends
      // at its first turn.
      std::vector<std::string> keys;
      std::vector<JsValue> index_keys;
      if (subject->is_string()) {
        // A string's keys, one new string per index, made into the frame's list directly.
        uint32_t n = subject->str_buf()->count;
        // The cost of all the keys is charged before space is reserved, so a long string is
        // refused ahead of the work. The string "ab" has n = 2 and gives the keys "0" and "1".
        if (auto c = in_.charge(kIndexKeySteps * uint64_t{n}); !c)
          return route(std::move(c).error());
        index_keys.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
          if (auto c = in_.cancel_point(i, kIndexKeySteps); !c) return route(std::move(c).error());
          index_keys.push_back(in_.make_string(std::to_string(i)));
        }
      } else if (auto p = in_.as_proxy(*subject)) {
        auto k = in_.proxy_enumerable_keys_chain(*p);
        if (!k) return route(std::move(k).error());
        keys = std::move(*k);
      } else if (auto id = in_.object_props_of(*subject)) {
        auto k = in_.enumerable_keys_chain(*id);
        if (!k) return route(std::move(k).error());
        keys = std::move(*k);
      }
      ForInFrame f;
      f.kind = fi.kind;
      f.env = env;
      f.body = fi.body;
      f.target = &fi.target;
      f.labels = labels;
      if (subject->is_string()) {
        f.keys = std::move(index_keys);
      } else {
        f.keys.reserve(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
          if (auto c = in_.cancel_point(i); !c) return route(std::move(c).error());
          f.keys.push_back(in_.make_string(keys[i]));
        }
      }
      g().frames.emplace_back(std::move(f));
      return cont();
    }
    case ast::StmtKind::ForOf: {
      const auto& fo = s.as<ast::Stmt::ForOf>();
      if (yields(fo.iterable)) return refuse(keyword(fo.iterable), kForOfUnsupported);
      bump();
      auto head_env = in_.for_head_tdz_env(fo.kind, fo.target, env);
      if (!head_env) return route(std::move(head_env).error());
      auto subject = in_.eval(*fo.iterable, *head_env);
      if (!subject) return route(std::move(subject).error());
      if (fo.is_await) {
        auto it = async_iterator_of(in_, *subject);
        if (!it) return route(std::move(it).error());
        // This record belongs to the loop and not to the body: %fares carries a value into each
        // await and its result back out. The percent sign keeps it out of reach of script names.
        EnvId child = in_.envs.new_child(env, nullptr);
        in_.envs.declare(child, "%fares", true, true, JsValue());
        ForAwaitFrame f;
        f.kind = fo.kind;
        f.env = child;
        f.body = fo.body;
        f.target = &fo.target;
        f.iterator = std::move(it->first);
        f.labels = labels;
        f.from_sync = it->second;
        g().frames.emplace_back(std::move(f));
        return cont();
      }
      auto it = in_.get_iterator(*subject);
      if (!it) return route(std::move(it).error());
      g().frames.emplace_back(
          ForOfFrame{fo.kind, env, fo.body, &fo.target, std::move(*it), labels});
      return cont();
    }
    case ast::StmtKind::Switch:
      return crack_switch(s.as<ast::Stmt::Switch>(), s, env, labels);
    default:
      return refuse(keyword(nullptr), kYieldStatementUnsupported);
  }
}

// Checks the initializer, runs it once and pushes the frame. Test and update are checked later,
// when for_turn reaches them.
Turn Stepper::crack_for(const ast::Stmt::For& f, const ast::Stmt& s, EnvId env, Labels labels) {
  if (f.init) {
    if (f.init->kind == ast::ForInitKind::Expr) {
      if (yields(f.init->expr)) return refuse(keyword(f.init->expr), kForInitUnsupported);
    } else {
      for (const ast::Declarator& d : f.init->decl.declarations) {
        if (yields(d.init)) return refuse(keyword(d.init), kForInitUnsupported);
      }
    }
  }
  bump();
  bool lexical =
      f.init && f.init->kind == ast::ForInitKind::VarDecl && f.init->decl.kind != ast::VarKind::Var;
  // Only a lexical head gives the loop a record of its own, as the resolver counts it.
  EnvId loop_env = lexical ? in_.envs.new_child(env, &s) : env;
  if (f.init) {
    if (lexical && is_using(f.init->decl.kind)) {
      uint32_t cap = new_dispose_capability(in_);
      // Made current while the initializer runs, so that its using declarations are recorded in
      // this capability. It is taken off before the result is looked at, so failure removes it
      // too.
      t_.dispose_scopes.push_back(cap);
      JsResult<void> r = in_.run_for_init(*f.init, loop_env);
      if (!t_.dispose_scopes.empty()) t_.dispose_scopes.pop_back();
      if (!r) {
        // The resources recorded before the failure are disposed; the failure, folded with
        // their errors, is the pending throw.
        return raise(dispose_resources_sync(in_, cap, std::unexpected(std::move(r).error())));
      }
      BlockFrame holder;
      holder.env = loop_env;
      holder.dispose = cap;
      // The holder is an empty block beneath the loop's frame. It comes to the top when the loop
      // is over, however it ended, and then disposes the head's resources: once per loop, not per
      // iteration.
      g().frames.emplace_back(std::move(holder));
    } else {
      JsResult<void> r = in_.run_for_init(*f.init, loop_env);
      if (!r) return route(std::move(r).error());
    }
  }
  // Of the lexical kinds only let can change between iterations, so const and using keep one
  // record for the whole loop. The first copy is made before the first test, which separates
  // closures made in the initializer from those of the first iteration.
  bool per_iteration = lexical && f.init->decl.kind == ast::VarKind::Let;
  if (per_iteration) loop_env = in_.copy_iteration_env(loop_env);
  g().frames.emplace_back(ForFrame{0, per_iteration, loop_env, f.test, f.update, f.body, labels});
  return cont();
}

// Chooses the case at once, then runs the statements from there to the end of the switch as one
// block, which gives fall-through without further tests. All case tests up to the match are
// evaluated in this turn, so a yield in one of them is refused.
Turn Stepper::crack_switch(const ast::Stmt::Switch& sw, const ast::Stmt& s, EnvId env,
                           Labels labels) {
  if (yields(sw.discriminant)) return refuse(keyword(sw.discriminant), kSwitchUnsupported);
  bump();
  auto d = in_.eval(*sw.discriminant, env);
  if (!d) return route(std::move(d).error());
  // All cases share one record, and all their declarations are hoisted before the first test. A
  // test that uses a name declared in a later case therefore finds it uninitialised.
  EnvId case_env = in_.envs.new_child(env, &s);
  Interpreter::HoistCount count;
  for (const ast::SwitchCase& c : sw.cases) {
    auto h = in_.hoist_lexical_counted(c.body, case_env, count);
    if (!h) return route(std::move(h).error());
  }
  std::optional<uint32_t> chosen;
  for (uint32_t i = 0; i < sw.cases.size(); ++i) {
    const ast::SwitchCase& c = sw.cases[i];
    // The default clause is passed over here, wherever it stands, and considered after every test
    // has failed. With case 1, default, case 2 and the value 3, chosen becomes 1, and the default
    // body runs on into that of case 2.
    if (c.test == nullptr) continue;
    if (yields(c.test)) return refuse(keyword(c.test), kYieldInCaseTest);
    auto v = in_.eval(*c.test, case_env);
    if (!v) return route(std::move(v).error());
    if (strict_equals(*d, *v)) {
      chosen = i;
      break;
    }
  }
  if (!chosen) {
    for (uint32_t i = 0; i < sw.cases.size(); ++i) {
      if (sw.cases[i].test == nullptr) {
        chosen = i;
        break;
      }
    }
  }
  // Nothing matched and there is no default. The cursor has moved, so the block goes on behind the
  // switch.
  if (!chosen) return cont();
  // The joined list is built once for each switch and starting case and lives in the lowering's
  // arena. A switch inside a loop finds it again instead of adding another copy per pass.
  auto& tails = t_.switch_tails[&sw];
  auto it = tails.find(*chosen);
  if (it == tails.end()) {
    std::vector<const ast::Stmt*> joined;
    for (uint32_t i = *chosen; i < sw.cases.size(); ++i) {
      for (const ast::Stmt* st : sw.cases[i].body) joined.push_back(st);
    }
    ast::List<const ast::Stmt*> list = ast::make_list<const ast::Stmt*>(
        t_.lowering.arena(), std::span<const ast::Stmt* const>(joined));
    it = tails.emplace(*chosen, list).first;
  }
  ast::List<const ast::Stmt*> list = it->second;
  // Pushed beneath the statements, this marker is where a break stops. A continue goes past it to
  // the enclosing loop.
  g().frames.emplace_back(BreakTargetFrame{labels});
  BlockFrame b;
  b.env = case_env;
  b.stmts = list;
  // The tail alone is scanned, so a using declaration in a skipped earlier case does not cause a
  // capability.
  if (scan_list(list).using_decl) b.dispose = new_dispose_capability(in_);
  g().frames.emplace_back(std::move(b));
  return cont();
}

// Reached when the loop's frame is on top, which means that the body has ended or a continue has
// dropped it, so the next thing is the test. A false result removes the frame; a true one puts the
// body above it.
Turn Stepper::while_turn() {
  auto& w = std::get<WhileFrame>(top());
  if (yields(w.test)) return refuse(keyword(w.test), kLoopTestUnsupported);
  EnvId env = w.env;
  const ast::Stmt* body = w.body;
  auto test = in_.eval(*w.test, env);
  if (!test) return route(std::move(test).error());
  if (!test->to_boolean()) {
    pop();
    return cont();
  }
  auto r = push_loop_body(*body, env);
  if (!r) return route(std::move(r).error());
  return cont();
}

// Alternates between two halves by update_pending: 0 tests and pushes the body, 1 runs the update.
// For (let i = 0; i < 1; i++) the turns are: test and body, then copy and update to 1, then a
// failing test that pops the frame. A continue leaves the frame on top with the flag at 1, so the
// update is not skipped.
Turn Stepper::for_turn() {
  auto& f = std::get<ForFrame>(top());
  if (f.update_pending == 1) {
    if (yields(f.update)) return refuse(keyword(f.update), kForUpdateUnsupported);
    // Each iteration's `let` bindings live in a record of their own, copied before the
    // update, so closures of different iterations keep their own values.
    if (f.per_iteration) f.env = in_.copy_iteration_env(f.env);
    f.update_pending = 0;
    if (f.update != nullptr) {
      const ast::Expr* update = f.update;
      EnvId env = f.env;
      auto r = in_.eval(*update, env);
      if (!r) return route(std::move(r).error());
    }
    return cont();
  }
  if (yields(f.test)) return refuse(keyword(f.test), kForTestUnsupported);
  EnvId env = f.env;
  const ast::Stmt* body = f.body;
  // A missing test counts as true, so such a loop ends through a break, return or throw.
  if (f.test != nullptr) {
    const ast::Expr* test_expr = f.test;
    auto test = in_.eval(*test_expr, env);
    if (!test) return route(std::move(test).error());
    if (!test->to_boolean()) {
      pop();
      return cont();
    }
  }
  // The frame is looked up again because the test may have run script. The flag has to be set
  // before the body is pushed, while this frame is still on top.
  std::get<ForFrame>(top()).update_pending = 1;
  auto r = push_loop_body(*body, env);
  if (!r) return route(std::move(r).error());
  return cont();
}

// Walks the list of keys that crack_loop fixed when the loop was entered. The position advances
// before the key is bound, so the next turn always starts with the following key.
Turn Stepper::for_in_turn() {
  auto& f = std::get<ForInFrame>(top());
  if (f.next >= f.keys.size()) {
    pop();
    return cont();
  }
  JsValue key = f.keys[f.next++];
  EnvId env = f.env;
  const ast::ForTarget* target = f.target;
  const ast::Stmt* body = f.body;
  std::optional<ast::VarKind> kind = f.kind;
  // A new record per iteration, so closures made in different rounds keep their own key.
  EnvId child = in_.envs.new_child(env, target);
  auto b = in_.bind_for_each(kind, *target, std::move(key), child);
  if (!b) return route(std::move(b).error());
  auto r = push_loop_body(*body, child);
  if (!r) return route(std::move(r).error());
  return cont();
}

// Takes one step of the iterator: an error, an empty result when it is finished, or a value that
// is bound in a new record with the body pushed over it. Who closes the iterator depends on where
// a failure arises, as the branches below show.
Turn Stepper::for_of_turn() {
  JsValue iterator = std::get<ForOfFrame>(top()).iterator;
  auto next = in_.iterator_step(iterator);
  if (!next) {
    if (!next.error().is_thrown()) return std::unexpected(Halt{std::move(next).error()});
    // An iterator whose own step failed is not closed. The frame is popped before the error is
    // routed, because unwind would otherwise find it and call return.
    pop();
    return route(std::move(next).error());
  }
  if (!*next) {
    pop();
    return cont();
  }
  auto& f = std::get<ForOfFrame>(top());
  EnvId env = f.env;
  const ast::ForTarget* target = f.target;
  const ast::Stmt* body = f.body;
  std::optional<ast::VarKind> kind = f.kind;
  EnvId child = in_.envs.new_child(env, target);
  JsValue value = **next;
  auto b = in_.bind_for_each(kind, *target, value, child);
  if (!b) {
    JsError e = std::move(b).error();
    if (!e.is_thrown()) return std::unexpected(Halt{std::move(e)});
    // The iterator is closed before the error travels on.
    auto closed = in_.iterator_close_completion(iterator, std::unexpected(std::move(e)));
    pop();
    if (closed) return cont();
    return route(std::move(closed).error());
  }
  auto pushed = push_for_using_dispose(kind, std::move(value), child);
  if (!pushed) return std::unexpected(Halt{std::move(pushed).error()});
  // The throw is pending and this frame is still on the stack, so unwind closes the iterator.
  if (!*pushed) return cont();
  auto r = push_loop_body(*body, child);
  if (!r) return route(std::move(r).error());
  return cont();
}

// Stores the value in %fares and pushes a small block whose statement awaits it. When that block
// has ended, for_await_turn is on top again and reads the settled value from the same name; a
// rejection comes through unwind instead.
Turn Stepper::push_await(EnvId env, JsValue value) {
  (void)in_.envs.set(env, "%fares", std::move(value));
  BlockFrame b;
  b.env = env;
  b.single = for_await_pull_stmt();
  g().frames.emplace_back(std::move(b));
  return cont();
}

// The phase says what the last await was for: 0 none, so ask the iterator; 1 the result object of
// an async iterator; 3 the value taken from a sync iterator's result; 2 the answer of return while
// the loop is closing. It must be set before push_await, because unwind reads it to judge a
// rejection.
Turn Stepper::for_await_turn() {
  auto& f = std::get<ForAwaitFrame>(top());
  EnvId env = f.env;
  JsValue iterator = f.iterator;
  bool from_sync = f.from_sync;
  uint8_t phase = f.phase;
  // Failures of the iterator itself leave the loop without closing it.
  auto fail = [&](JsError e) -> Turn {
    pop();
    return route(std::move(e));
  };
  if (phase == 0) {
    auto next = in_.get_property(iterator, "next");
    if (!next) return fail(std::move(next).error());
    if (!next->is_function()) return fail(JsError::type_error("iterator.next is not a function"));
    auto result = in_.call_function(next->as_function(), iterator, {});
    if (!result) return fail(std::move(result).error());
    // An async iterator's result is itself awaited, and done is looked at afterwards. A sync
    // iterator's result is examined now and just its value is awaited, so a finished one ends the
    // loop without a further await.
    if (!from_sync) {
      std::get<ForAwaitFrame>(top()).phase = 1;
      return push_await(env, std::move(*result));
    }
    if (!result->is_object()) return fail(JsError::type_error("iterator result is not an object"));
    auto done = in_.get_property(*result, "done");
    if (!done) return fail(std::move(done).error());
    if (done->to_boolean()) {
      pop();
      return cont();
    }
    auto value = in_.get_property(*result, "value");
    if (!value) return fail(std::move(value).error());
    std::get<ForAwaitFrame>(top()).phase = 3;
    return push_await(env, std::move(*value));
  }
  auto fares = in_.envs.get(env, "%fares");
  JsValue result = fares ? *fares : JsValue();
  // Closing is complete. The answer must be an object unless the loop is left by a throw, which
  // has priority, or the iterator is sync, whose answer close_for_await has checked. A break aimed
  // at this loop ends here; another completion travels on.
  if (phase == 2) {
    std::optional<Abrupt> closing = std::move(std::get<ForAwaitFrame>(top()).closing);
    Labels labels = std::get<ForAwaitFrame>(top()).labels;
    pop();
    bool is_throw = closing && closing->kind == Abrupt::Kind::Throw;
    if (!from_sync && !is_throw && !result.is_object()) {
      return route(JsError::type_error("iterator return result is not an object"));
    }
    if (!closing) return cont();
    if (closing->kind == Abrupt::Kind::Break && frame_targets(labels, closing->label))
      return cont();
    g().pending = std::move(closing);
    return cont();
  }
  JsValue value;
  if (phase == 1) {
    if (!result.is_object()) return fail(JsError::type_error("iterator result is not an object"));
    auto done = in_.get_property(result, "done");
    if (!done) return fail(std::move(done).error());
    if (done->to_boolean()) {
      pop();
      return cont();
    }
    auto v = in_.get_property(result, "value");
    if (!v) return fail(std::move(v).error());
    value = std::move(*v);
  } else {
    value = std::move(result);
  }
  auto& f2 = std::get<ForAwaitFrame>(top());
  // Back to 0 before binding and body, so that unwind takes a later throw for one of the body's
  // and closes the iterator, instead of treating it as a rejected step.
  f2.phase = 0;
  const ast::ForTarget* target = f2.target;
  const ast::Stmt* body = f2.body;
  std::optional<ast::VarKind> kind = f2.kind;
  // The iteration's record hangs off the loop's enclosing record, not off the record that
  // holds the pending result, so the body sees the scopes the resolver counted.
  EnvId child = in_.envs.new_child(in_.envs.rec(env).parent, target);
  // From here on the loop owns the value: a failure closes the iterator.
  auto b = in_.bind_for_each(kind, *target, value, child);
  if (!b) return route(std::move(b).error());
  auto pushed = push_for_using_dispose(kind, std::move(value), child);
  if (!pushed) return std::unexpected(Halt{std::move(pushed).error()});
  if (!*pushed) return cont();
  auto r = push_loop_body(*body, child);
  if (!r) return route(std::move(r).error());
  return cont();
}

// Starts leaving the loop because of a, when the body or the binding ended abruptly. If return
// exists it is called and its answer awaited in phase 2, with a kept in the frame until then;
// for_await_turn finishes the job.
Turn Stepper::close_for_await(Abrupt a) {
  auto& f = std::get<ForAwaitFrame>(top());
  JsValue iterator = f.iterator;
  bool from_sync = f.from_sync;
  EnvId env = f.env;
  Labels labels = f.labels;
  bool is_throw = a.kind == Abrupt::Kind::Throw;
  // Leaves the loop with `a`, or with `e` when `a` is no throw.
  auto leave = [&](std::optional<JsError> e) -> Turn {
    pop();
    // An error from closing replaces a break, continue or return. When the loop was already being
    // left by a throw, a second thrown error is dropped and the first goes on, but an error that
    // script cannot catch still ends the call.
    if (e && !is_throw) return route(std::move(*e));
    if (e && !e->is_thrown()) return std::unexpected(Halt{std::move(*e)});
    if (a.kind == Abrupt::Kind::Break && frame_targets(labels, a.label)) return cont();
    g().pending = std::move(a);
    return cont();
  };
  auto method = in_.iterator_method(iterator, "return");
  if (!method) return leave(std::move(method).error());
  if (!*method) return leave(std::nullopt);
  JsValue undef;
  // The span has length 0, so return is called without arguments; undef just lends it an address.
  auto result = in_.call_function(**method, iterator, std::span<const JsValue>(&undef, 0));
  if (!result) return leave(std::move(result).error());
  JsValue awaited = std::move(*result);
  if (from_sync) {
    if (!awaited.is_object()) {
      return leave(JsError::type_error("iterator return result is not an object"));
    }
    auto v = in_.get_property(awaited, "value");
    if (!v) return leave(std::move(v).error());
    awaited = std::move(*v);
  }
  auto& f2 = std::get<ForAwaitFrame>(top());
  f2.phase = 2;
  f2.closing = std::move(a);
  return push_await(env, std::move(awaited));
}

// ---- try ----

JsResult<void> Stepper::enter_finally(std::optional<Abrupt> keep) {
  // Moves the try frame on top to its last phase and keeps the completion that must continue after
  // the finalizer. The phase is set before the finalizer is pushed, so an abrupt end inside it is
  // not sent to the same finalizer again. Without a finalizer nothing is pushed and try_turn
  // removes the frame.
  auto* t = top_as<TryFrame>();
  if (t == nullptr) return {};
  t->phase = 2;
  t->saved = std::move(keep);
  if (t->stmt->finalizer) {
    ast::List<const ast::Stmt*> fin = *t->stmt->finalizer;
    EnvId env = t->env;
    TRY(push_block(fin, env));
  }
  return {};
}

// Runs when the block above has ended normally. In phase 2 that block was the finalizer, so the
// kept completion becomes pending again: for try { return 1 } finally {} unwind saved the return,
// and here it resumes with 1. In the other phases the body or the catch has ended, and the
// finalizer comes next with nothing kept.
Turn Stepper::try_turn() {
  auto& t = std::get<TryFrame>(top());
  if (t.phase == 2) {
    std::optional<Abrupt> saved = std::move(t.saved);
    pop();
    if (saved) g().pending = std::move(saved);
    return cont();
  }
  if (t.stmt->finalizer) {
    auto r = enter_finally(std::nullopt);
    if (!r) return route(std::move(r).error());
    return cont();
  }
  pop();
  return cont();
}

// ---- yield* ----

/// GetMethod on a delegate: none for undefined and null.
JsResult<std::optional<uint32_t>> delegate_method(Interpreter& in, const JsValue& iterator,
                                                  std::string_view name) {
  JsValue m = TRY(in.get_property(iterator, name));
  if (m.is_nullish()) return std::optional<uint32_t>();
  if (m.is_function()) return std::optional<uint32_t>(m.as_function());
  return std::unexpected(
      JsError::type_error("iterator." + std::string(name) + " is not a function"));
}

// Evaluates the operand, gets its iterator and pushes the frame that forwards requests to it. The
// target records what becomes of the delegate's final value: dropped, returned, assigned or
// declared. No request has been received yet, so the first turn calls next with undefined.
Turn Stepper::crack_yield_star(const ast::Expr* operand, EnvId env, YieldStarTarget target) {
  JsValue v;
  if (operand != nullptr) {
    auto r = in_.eval(*operand, env);
    if (!r) return route(std::move(r).error());
    v = std::move(*r);
  }
  YieldStarFrame f;
  f.env = env;
  f.target = target;
  if (g().is_async_generator) {
    auto it = async_iterator_of(in_, v);
    if (!it) return route(std::move(it).error());
    f.iterator = std::move(it->first);
    f.is_async = true;
    f.from_sync = it->second;
    // The async form reads next once and keeps it for the whole delegation; the sync turn looks it
    // up itself.
    auto next = in_.get_property(f.iterator, "next");
    if (!next) return route(std::move(next).error());
    f.next = std::move(*next);
  } else {
    auto it = in_.get_iterator(v);
    if (!it) return route(std::move(it).error());
    f.iterator = std::move(*it);
  }
  bump();
  g().frames.emplace_back(std::move(f));
  return cont();
}

// Forwards one request to a sync delegate: next with the value sent in, or throw or return if the
// generator was resumed that way. The frame is popped before an error is routed, because a
// delegate that failed is finished and the error belongs to the body around the yield*.
Turn Stepper::yield_star_turn() {
  auto& f = std::get<YieldStarFrame>(top());
  if (f.is_async) return async_yield_star_turn();
  // Moved out and cleared, so the same request is not forwarded a second time.
  std::optional<Resumption> received = std::move(f.received);
  f.received.reset();
  JsValue iterator = f.iterator;
  EnvId env = f.env;
  YieldStarTarget target = f.target;
  bool is_return = received && received->kind == ResumeKind::Return;
  JsResult<JsValue> result;
  if (!received || received->kind == ResumeKind::Next) {
    JsValue sent = received ? std::move(received->value) : JsValue();
    auto next = in_.get_property(iterator, "next");
    if (!next) {
      pop();
      return route(std::move(next).error());
    }
    if (auto inner = direct_generator(in_, iterator, *next, ResumeKind::Next)) {
      // A delegate that is a generator with the built-in `next`: its step goes straight
      // through, without a result object to build and read back.
      auto step = call_generator_method(in_, *inner, Resumption{ResumeKind::Next, std::move(sent)});
      if (!step) {
        pop();
        return route(std::move(step).error());
      }
      return delegate_step(std::move(*step), false, target, env);
    }
    if (!next->is_function()) {
      result = std::unexpected(JsError::type_error("iterator.next is not a function"));
    } else {
      JsValue args[1] = {std::move(sent)};
      result = in_.call_function(next->as_function(), iterator, args);
    }
  } else {
    bool is_throw = received->kind == ResumeKind::Throw;
    auto method = delegate_method(in_, iterator, is_throw ? "throw" : "return");
    if (!method) {
      pop();
      return route(std::move(method).error());
    }
    if (!*method) {
      // A return request without a return method simply returns the received value from this body.
      // For a throw request the delegate is closed, and an error from closing takes the place of
      // the TypeError.
      pop();
      if (is_throw) {
        auto closed = in_.iterator_close_completion(iterator, JsResult<void>());
        if (!closed) return route(std::move(closed).error());
        return route(JsError::type_error("The iterator does not provide a 'throw' method"));
      }
      g().pending = Abrupt::ret(std::move(received->value));
      return cont();
    }
    JsValue args[1] = {std::move(received->value)};
    result = in_.call_function(**method, iterator, args);
  }
  if (!result) {
    pop();
    return route(std::move(result).error());
  }
  if (!result->is_object() && !result->is_function()) {
    pop();
    return route(JsError::type_error("iterator result is not an object"));
  }
  // done is read before value, and both are read even when the delegate is finished. Getters can
  // observe this order.
  auto done = in_.get_property(*result, "done");
  if (!done) {
    pop();
    return route(std::move(done).error());
  }
  bool finished = done->to_boolean();
  auto value = in_.get_property(*result, "value");
  if (!value) {
    pop();
    return route(std::move(value).error());
  }
  return delegate_step(GeneratorStep{std::move(*value), finished}, is_return, target, env);
}

// While the delegate is not done its frame stays, so the next resumption comes back to it. Once it
// is done the frame goes: after a return request the value returns from this body too, otherwise
// it is the result of the yield* expression.
Turn Stepper::delegate_step(GeneratorStep step, bool is_return, const YieldStarTarget& target,
                            EnvId env) {
  if (!step.done) {
    g().awaiting = 0;
    return Step{StepKind::Suspend, std::move(step.value), false};
  }
  pop();
  if (is_return) {
    g().pending = Abrupt::ret(std::move(step.value));
    return cont();
  }
  return apply_target(target, env, std::move(step.value));
}

// The async counterpart, which suspends for awaits between the delegate's steps. Phase 0 sends a
// request, 1 waits for a result object, 2 for a bare value, and 3 for the closing of a delegate
// without throw. Awaited values arrive through deliver into the frame's awaited field.
Turn Stepper::async_yield_star_turn() {
  auto& f = std::get<YieldStarFrame>(top());
  JsValue iterator = f.iterator;
  EnvId env = f.env;
  YieldStarTarget target = f.target;
  auto fail = [&](JsError e) -> Turn {
    pop();
    return route(std::move(e));
  };
  if (f.phase == 3) {
    // The delegate, which has no `throw`, has been closed (its `return` result awaited):
    // the protocol violation is thrown now. A sync delegate's failure to close is the
    // error carried here instead.
    JsValue awaited = f.awaited ? std::move(*f.awaited) : JsValue();
    std::optional<JsValue> carried = std::move(f.close_error);
    bool check_result = !f.from_sync;
    pop();
    if (carried) return route(JsError::thrown(std::move(*carried)));
    if (check_result && !awaited.is_object_like())
      return route(JsError::type_error("iterator return result is not an object"));
    return route(JsError::type_error("The iterator does not provide a 'throw' method"));
  }
  if (f.phase != 0) {
    // The awaited step of the delegate has arrived.
    JsValue awaited = f.awaited ? std::move(*f.awaited) : JsValue();
    f.awaited.reset();
    bool for_return = f.for_return;
    bool done = f.sync_done;
    JsValue value;
    // In phase 1 the awaited thing is the result object, so done and value are read from it now.
    // In phase 2 it is the value alone, and done was recorded in sync_done before the await.
    if (f.phase == 1) {
      f.phase = 0;
      if (!awaited.is_object())
        return fail(JsError::type_error("iterator result is not an object"));
      auto d = in_.get_property(awaited, "done");
      if (!d) return fail(std::move(d).error());
      done = d->to_boolean();
      auto v = in_.get_property(awaited, "value");
      if (!v) return fail(std::move(v).error());
      value = std::move(*v);
    } else {
      f.phase = 0;
      value = std::move(awaited);
    }
    if (!done) {
      // A delegate's value is handed out with its own mark, 2, distinct from a plain yield (0) and
      // an await (1).
      g().awaiting = 2;
      return Step{StepKind::Suspend, std::move(value), false};
    }
    // The frame goes before the value is applied, since apply_target expects the enclosing block
    // on top for a using declaration.
    pop();
    if (for_return) {
      g().pending = Abrupt::ret(std::move(value));
      return cont();
    }
    return apply_target(target, env, std::move(value));
  }
  std::optional<Resumption> received = std::move(f.received);
  f.received.reset();
  bool from_sync = f.from_sync;
  JsValue next = f.next;
  bool is_return = received && received->kind == ResumeKind::Return;
  JsResult<JsValue> result;
  if (!received || received->kind == ResumeKind::Next) {
    if (!next.is_function()) return fail(JsError::type_error("iterator.next is not a function"));
    JsValue args[1] = {received ? std::move(received->value) : JsValue()};
    result = in_.call_function(next.as_function(), iterator, args);
  } else {
    bool is_throw = received->kind == ResumeKind::Throw;
    auto method = delegate_method(in_, iterator, is_throw ? "throw" : "return");
    if (!method) return fail(std::move(method).error());
    if (!*method) {
      if (is_throw) return close_yield_star_without_throw();
      pop();
      // No `return`: the received value is awaited, then returned.
      YieldStarFrame again;
      again.env = env;
      again.iterator = iterator;
      again.target = target;
      g().frames.emplace_back(std::move(again));
      auto& fr = std::get<YieldStarFrame>(top());
      // The replacement frame stands for a delegate already finished by a return. When the value
      // settles, the phase 2 branch sees done and makes it the pending return; if it is rejected,
      // unwind sees sync_done and does not close the iterator.
      fr.is_async = true;
      fr.for_return = true;
      fr.sync_done = true;
      fr.phase = 2;
      g().awaiting = 1;
      return Step{StepKind::Suspend, std::move(received->value), false};
    }
    JsValue args[1] = {std::move(received->value)};
    result = in_.call_function(**method, iterator, args);
  }
  if (!result) return fail(std::move(result).error());
  auto& f2 = std::get<YieldStarFrame>(top());
  f2.for_return = is_return;
  if (!from_sync) {
    f2.phase = 1;
    g().awaiting = 1;
    return Step{StepKind::Suspend, std::move(*result), false};
  }
  if (!result->is_object()) return fail(JsError::type_error("iterator result is not an object"));
  auto d = in_.get_property(*result, "done");
  if (!d) return fail(std::move(d).error());
  auto v = in_.get_property(*result, "value");
  if (!v) return fail(std::move(v).error());
  auto& f3 = std::get<YieldStarFrame>(top());
  // Stored across the await for two readers: the next turn, which needs to know whether to yield
  // or finish, and unwind, which on a rejected value closes the delegate only if it was not done.
  f3.sync_done = d->to_boolean();
  f3.phase = 2;
  g().awaiting = 1;
  return Step{StepKind::Suspend, std::move(*v), false};
}

Turn Stepper::close_yield_star_without_throw() {
  auto& f = std::get<YieldStarFrame>(top());
  JsValue iterator = f.iterator;
  if (f.from_sync) {
    // The sync iterator stands for an async one whose `throw` closes the sync iterator
    // (IteratorClose) and answers with a rejected promise, which is awaited: either error
    // is thrown one job later.
    auto closed = in_.iterator_close_completion(iterator, JsResult<void>());
    if (!closed && !closed.error().is_thrown())
      return std::unexpected(Halt{std::move(closed).error()});
    auto& f2 = std::get<YieldStarFrame>(top());
    // The error has to outlast a suspension, so it is kept in the frame as a script value and
    // thrown again in phase 3.
    if (!closed) f2.close_error = in_.reify_thrown(std::move(closed).error());
    f2.phase = 3;
    g().awaiting = 1;
    return Step{StepKind::Suspend, JsValue(), false};
  }
  // AsyncIteratorClose of ECMA-262 with a normal completion: `return` is called and
  // its result awaited before the TypeError is thrown.
  auto fail = [&](JsError e) -> Turn {
    pop();
    return route(std::move(e));
  };
  auto method = delegate_method(in_, iterator, "return");
  if (!method) return fail(std::move(method).error());
  if (!*method) return fail(JsError::type_error("The iterator does not provide a 'throw' method"));
  auto result = in_.call_function(**method, iterator, {});
  if (!result) return fail(std::move(result).error());
  std::get<YieldStarFrame>(top()).phase = 3;
  g().awaiting = 1;
  return Step{StepKind::Suspend, std::move(*result), false};
}

// Stores the final value of a yield*. The delegate's frame must be gone by now, because the using
// branch looks for the block on top to find the capability for the resource.
Turn Stepper::apply_target(const YieldStarTarget& target, EnvId env, JsValue value) {
  JsResult<void> r;
  switch (target.kind) {
    case YieldStarTarget::Kind::Discard:
      return cont();
    case YieldStarTarget::Kind::Return:
      g().pending = Abrupt::ret(std::move(value));
      return cont();
    case YieldStarTarget::Kind::Assign:
      r = in_.write_binding(target.name, target.resolved, std::move(value), env);
      break;
    case YieldStarTarget::Kind::Declare:
      switch (target.decl) {
        case ast::VarKind::Var:
          r = in_.set_var_binding(target.name, std::move(value), env);
          break;
        case ast::VarKind::Let:
        case ast::VarKind::Const:
          in_.envs.initialize(env, target.name, std::move(value));
          break;
        case ast::VarKind::Using:
        case ast::VarKind::AwaitUsing: {
          JsValue resource = value;
          in_.envs.initialize(env, target.name, std::move(value));
          auto* b = top_as<BlockFrame>();
          if (b == nullptr || !b->dispose) {
            r = std::unexpected(JsError::fatal("using declaration without a dispose scope"));
          } else {
            r = add_disposable_resource_to(in_, *b->dispose, std::move(resource),
                                           target.decl == ast::VarKind::AwaitUsing ? 1 : 0);
          }
          break;
        }
      }
      break;
  }
  if (!r) return route(std::move(r).error());
  return cont();
}

// ---- disposal ----

Turn Stepper::pop_dispose(uint32_t cap, JsResult<Completion> completion) {
  // Disposes a block's resources, with completion being how the block ended. The block's frame
  // must already be popped. Without async resources it all happens in this call and raise
  // continues with the outcome; otherwise a frame is pushed, since each await needs a suspension.
  if (!capability_has_async(in_, cap))
    return raise(dispose_resources_sync(in_, cap, std::move(completion)));
  DisposeFrame d;
  // The frame takes its own copy and the capability is emptied, so these resources cannot be
  // disposed again through it.
  d.resources.assign(t_.dispose_capabilities[cap].begin(), t_.dispose_capabilities[cap].end());
  t_.dispose_capabilities[cap].clear();
  // This record just carries %dispres in and out of awaits. It hangs off the body's starting
  // environment, or off the global one when there is none.
  EnvId parent = g().start_env.value_or(in_.global_env);
  d.env = in_.envs.new_child(parent, nullptr);
  in_.envs.declare(d.env, "%dispres", true, true, JsValue());
  d.remaining = d.resources.size();
  d.completion = std::move(completion);
  g().frames.emplace_back(std::move(d));
  return cont();
}

JsResult<void> Stepper::push_dispose_await(EnvId env, JsValue value) {
  (void)in_.envs.set(env, "%dispres", std::move(value));
  auto& arena = t_.lowering.arena();
  const ast::Stmt* s = await_leaf_stmt(arena, "%dispres", dispres_ident(arena, Span{}), Span{});
  BlockFrame b;
  b.env = env;
  b.single = s;
  g().frames.emplace_back(std::move(b));
  return {};
}

// Handles at most one resource per turn, counting remaining down: with three resources, index 2
// goes first, then 1, then 0, the reverse of their registration. A throw does not stop the count;
// it is folded into completion, which is raised when all are done.
Turn Stepper::dispose_turn() {
  auto& d = std::get<DisposeFrame>(top());
  // The await of an async disposal ended well, and its resource is counted off now. A rejection
  // goes through unwind, which does the same bookkeeping.
  if (d.awaiting) {
    d.has_awaited = 1;
    d.awaiting = 0;
    --d.remaining;
    return cont();
  }
  if (d.remaining == 0) {
    // A resource without a method, as from await using x = null, still owes one await. It is paid
    // here if no disposal result has been awaited so far, with undefined as the value.
    if (d.needs_await && !d.has_awaited) {
      d.needs_await = 0;
      EnvId env = d.env;
      auto r = push_dispose_await(env, JsValue());
      if (!r) return std::unexpected(Halt{std::move(r).error()});
      return cont();
    }
    JsResult<Completion> c = std::move(d.completion);
    pop();
    return raise(std::move(c));
  }
  DisposableResource res = d.resources[d.remaining - 1];
  // The owed await must come before a sync resource is disposed. awaiting stays 0 during it, so
  // its end counts off nothing and the next turn returns to this same resource.
  if (res.hint == 0 && d.needs_await && !d.has_awaited) {
    d.needs_await = 0;
    EnvId env = d.env;
    auto r = push_dispose_await(env, JsValue());
    if (!r) return std::unexpected(Halt{std::move(r).error()});
    return cont();
  }
  // There is nothing to call, so the resource is counted off and the debt of one await noted.
  if (!res.method.is_function()) {
    d.needs_await = 1;
    --d.remaining;
    return cont();
  }
  auto result = in_.call_function(res.method.as_function(), res.value, {});
  // The method may have run script, so the frame is fetched again and d is no longer used.
  auto& d2 = std::get<DisposeFrame>(top());
  if (!result) {
    if (!result.error().is_thrown()) return std::unexpected(Halt{std::move(result).error()});
    d2.completion = fold_dispose_throw(in_, std::move(d2.completion), std::move(result).error());
    --d2.remaining;
    return cont();
  }
  // The resource is not counted off yet; that happens when its await ends, either in the next turn
  // of this frame or in unwind.
  if (res.hint == 1) {
    d2.awaiting = 1;
    EnvId env = d2.env;
    auto r = push_dispose_await(env, std::move(*result));
    if (!r) return std::unexpected(Halt{std::move(r).error()});
    return cont();
  }
  --d2.remaining;
  return cont();
}

// ---- abrupt completions ----

Turn Stepper::unwind(Abrupt a) {
  // Offers an abrupt completion to the top frame. The frame handles it, or it is popped and the
  // completion left pending for the next frame's turn. With no frame left, a return finishes the
  // generator with its value and a throw leaves as a Halt.
  if (g().frames.empty()) {
    switch (a.kind) {
      case Abrupt::Kind::Break:
      case Abrupt::Kind::Continue:
        return Step{StepKind::Done, JsValue(), false};
      case Abrupt::Kind::Return:
        return Step{StepKind::Done, std::move(a.value), true};
      case Abrupt::Kind::Throw:
        return std::unexpected(Halt{std::move(*a.error)});
    }
  }
  auto carry = [&]() -> Turn {
    pop();
    g().pending = std::move(a);
    return cont();
  };
  bool is_break = a.kind == Abrupt::Kind::Break;
  bool is_continue = a.kind == Abrupt::Kind::Continue;
  Frame& f = top();
  switch (f.index()) {
    case 0: {
      auto& b = std::get<BlockFrame>(f);
      std::optional<uint32_t> cap = b.dispose;
      // A labelled block stops a break that names it and nothing else: a plain break belongs to a
      // loop or switch, and a continue to a loop. Its resources are disposed as if it had ended
      // normally.
      if (is_break && !a.label.empty() && b.labels.has(a.label)) {
        pop();
        if (cap) return pop_dispose(*cap, Completion::normal());
        return cont();
      }
      if (!cap) return carry();
      pop();
      // The completion goes into the disposal and is raised again afterwards, possibly with
      // disposal errors folded in.
      return pop_dispose(*cap, completion_of(std::move(a)));
    }
    case 8: {
      auto& fa = std::get<ForAwaitFrame>(f);
      if (fa.phase == 1) return carry();  // the awaited next result rejected
      if (fa.phase == 3) {
        // A rejected value of a sync source: the sync iterator is closed.
        JsValue iterator = fa.iterator;
        pop();
        auto closed = in_.iterator_close_completion(iterator, std::unexpected(*a.error));
        if (!closed) return route(std::move(closed).error());
        g().pending = std::move(a);
        return cont();
      }
      if (fa.phase == 2) {
        // Closing itself failed: a throw the loop was left with keeps its own error.
        std::optional<Abrupt> closing = std::move(fa.closing);
        pop();
        if (closing && closing->kind == Abrupt::Kind::Throw) {
          g().pending = std::move(closing);
        } else {
          g().pending = std::move(a);
        }
        return cont();
      }
      // In phase 0 the completion comes from the body or the binding. A continue for this loop
      // leaves the frame on top, so the next turn asks for another value; the rest leave the loop
      // and must close the iterator.
      if (is_continue && frame_targets(fa.labels, a.label)) return cont();
      return close_for_await(std::move(a));
    }
    case 1:
    case 2:
    case 3: {
      const Labels& labels = f.index() == 1   ? std::get<WhileFrame>(f).labels
                             : f.index() == 2 ? std::get<ForFrame>(f).labels
                                              : std::get<ForInFrame>(f).labels;
      if (is_break && frame_targets(labels, a.label)) {
        pop();
        return cont();
      }
      // The body's frames are already gone, and leaving this one on top is all that a continue
      // needs: its next turn tests, updates or takes the next key.
      if (is_continue && frame_targets(labels, a.label)) return cont();
      return carry();
    }
    case 4: {
      if (is_break && frame_targets(std::get<BreakTargetFrame>(f).labels, a.label)) {
        pop();
        return cont();
      }
      return carry();
    }
    case 5: {
      auto& t = std::get<TryFrame>(f);
      // A catch applies to throws from the try block alone, which is phase 0. A throw from the
      // catch block finds phase 1 and goes on to the finalizer.
      if (t.phase == 0 && a.kind == Abrupt::Kind::Throw && t.stmt->handler) {
        const ast::Stmt::Try* stmt = t.stmt;
        EnvId env = t.env;
        // Set before the parameter is bound, so an error from a destructuring pattern is not
        // caught by the same catch.
        t.phase = 1;
        EnvId catch_env = in_.envs.new_child(env, stmt->param);
        if (stmt->param != nullptr) {
          JsValue v = in_.reify_thrown(std::move(*a.error));
          auto bound = in_.bind_catch_param(*stmt->param, std::move(v), catch_env);
          if (!bound) return route(std::move(bound).error());
        }
        auto r = push_block(*stmt->handler, catch_env);
        if (!r) return route(std::move(r).error());
        return cont();
      }
      // In phase 2 the completion comes out of the finalizer. Dropping the frame drops what it had
      // saved, so in try { return 1 } finally { throw e } the throw wins.
      if (t.phase == 2 || !t.stmt->finalizer) return carry();
      auto r = enter_finally(std::move(a));
      if (!r) return route(std::move(r).error());
      return cont();
    }
    case 6: {
      auto& ys = std::get<YieldStarFrame>(f);
      if (ys.phase == 2 && !ys.sync_done && a.kind == Abrupt::Kind::Throw) {
        // A rejected value of a sync delegate closes it.
        JsValue iterator = ys.iterator;
        pop();
        auto closed = in_.iterator_close_completion(iterator, std::unexpected(*a.error));
        if (!closed) return route(std::move(closed).error());
        g().pending = std::move(a);
        return cont();
      }
      return carry();
    }
    case 7: {
      auto& fo = std::get<ForOfFrame>(f);
      // The iterator is still in use after a continue and is not closed. The exits below close it
      // after popping the frame, so an error from closing cannot close it a second time.
      if (is_continue && frame_targets(fo.labels, a.label)) return cont();
      JsValue iterator = fo.iterator;
      if (is_break && frame_targets(fo.labels, a.label)) {
        pop();
        auto closed = in_.iterator_close_completion(iterator, JsResult<void>());
        if (!closed) return route(std::move(closed).error());
        return cont();
      }
      pop();
      if (a.kind == Abrupt::Kind::Throw) {
        auto closed = in_.iterator_close_completion(iterator, std::unexpected(*a.error));
        if (!closed) return route(std::move(closed).error());
        g().pending = std::move(a);
        return cont();
      }
      // A return, or a break or continue for an outer statement, goes on after closing; an error
      // from closing replaces it.
      auto closed = in_.iterator_close_completion(iterator, JsResult<void>());
      if (!closed) return route(std::move(closed).error());
      g().pending = std::move(a);
      return cont();
    }
    case 9: {
      auto& d = std::get<DisposeFrame>(f);
      // A return, break or continue passes and drops this frame. A throw, such as a rejected
      // disposal, is folded in and its resource counted off, so the remaining ones are still
      // disposed.
      if (a.kind != Abrupt::Kind::Throw) return carry();
      d.completion = fold_dispose_throw(in_, std::move(d.completion), std::move(*a.error));
      auto& d2 = std::get<DisposeFrame>(top());
      if (d2.awaiting) {
        d2.awaiting = 0;
        d2.has_awaited = 1;
      }
      if (d2.remaining > 0) --d2.remaining;
      return cont();
    }
  }
  return carry();
}

}  // namespace

// Runs one generator from its current position to its next suspension or its end. Around the
// stepper it switches the private-name environment and, at the end, trims the environment records
// that the turns created.
JsResult<StepResult> run_generator(Interpreter& in, uint32_t gen, std::optional<JsValue>& input) {
  // Taken before anything runs, so that records made from here on can be told apart from older
  // ones.
  uint32_t mark = in.envs.size();
  GeneratorTables& t = generator_tables_of(in);
  GeneratorState& g = t.generators[gen];
  // The body sees the private names of its class, whichever kind of resumption runs it.
  std::optional<uint32_t> saved_private_env = in.current_private_env;
  if (g.start_env) {
    if (const ClosureData* cd = in.closure_of(g.function)) in.current_private_env = cd->private_env;
  }
  Stepper s(in, t, g);
  JsResult<StepResult> r = s.run(input);
  // Restored whether the run succeeded or failed, because the caller goes on with its own private
  // names.
  in.current_private_env = saved_private_env;
  // A suspended body keeps the records its frames name (each frame's record chain is older
  // than the frame's own record, so keeping the newest keeps them all); whatever else the
  // turns made is unreachable unless something retained it, as after a plain call.
  EnvId newest = 0;
  for (const Frame& f : g.frames) {
    std::visit(
        [&](const auto& frame) {
          // Frame kinds without an env member, such as the switch marker, are passed over at
          // compile time. If no frame is left, newest stays 0.
          if constexpr (requires { frame.env; }) newest = std::max(newest, frame.env);
        },
        f);
  }
  // Must come before release_to, which drops the records above the mark that are not retained.
  in.envs.retain(newest);
  in.envs.release_to(mark);
  return r;
}

}  // namespace fenk_js_engine::interpreter
