// Function activation: the call's environment, `this`, new.target, parameters with their
// defaults and rest, the arguments object, and running a body to its return value.

#include <algorithm>
#include <string>

#include "fenk_js_engine/interpreter.h"
#include "interpreter/activation_plan.h"
#include "syntax/parser_internal.h"

namespace fenk_js_engine::interpreter {

namespace {

bool pattern_sees_arguments(const ast::BindingPattern* p);

bool expr_sees_arguments(const ast::Expr* e) {
  return e != nullptr && parser::expr_region_walk(e, true) != nullptr;
}

bool pattern_sees_arguments(const ast::BindingPattern* p) {
  if (p == nullptr) return false;
  switch (p->type) {
    case ast::PatternKind::Ident:
      return false;
    case ast::PatternKind::Array: {
      const auto& a = p->as<ast::BindingPattern::Array>();
      for (const auto& el : a.elements) {
        if (el && (expr_sees_arguments(el->default_value) || pattern_sees_arguments(el->pattern)))
          return true;
      }
      return pattern_sees_arguments(a.rest);
    }
    case ast::PatternKind::Object: {
      const auto& o = p->as<ast::BindingPattern::Object>();
      for (const auto& prop : o.properties) {
        if ((prop.key.kind == ast::PropKeyKind::Computed &&
             expr_sees_arguments(prop.key.computed)) ||
            expr_sees_arguments(prop.default_value) || pattern_sees_arguments(prop.target))
          return true;
      }
      return false;
    }
  }
  return false;
}

/// Statements whose heads hold patterns or targets that the shared region walk does not
/// look into; they are checked here, the rest goes to the region walk.
bool stmt_sees_arguments(const ast::Stmt* s);

bool list_sees_arguments(ast::List<const ast::Stmt*> list) {
  for (const ast::Stmt* s : list) {
    if (stmt_sees_arguments(s)) return true;
  }
  return false;
}

bool decl_sees_arguments(const ast::VarDecl& d) {
  for (const ast::Declarator& x : d.declarations) {
    if (pattern_sees_arguments(x.pattern)) return true;
  }
  return false;
}

bool target_sees_arguments(const ast::ForTarget& t) {
  return t.kind == ast::ForTargetKind::Pattern ? pattern_sees_arguments(t.pattern)
                                               : expr_sees_arguments(t.expr);
}

bool stmt_sees_arguments(const ast::Stmt* s) {
  if (s == nullptr) return false;
  if (parser::stmt_region_walk(s, true) != nullptr) return true;
  switch (s->type) {
    case ast::StmtKind::VarDecl:
      return decl_sees_arguments(s->as<ast::Stmt::VarDecl>().decl);
    case ast::StmtKind::Block:
      return list_sees_arguments(s->as<ast::Stmt::Block>().body);
    case ast::StmtKind::If: {
      const auto& i = s->as<ast::Stmt::If>();
      return stmt_sees_arguments(i.consequent) || stmt_sees_arguments(i.alternate);
    }
    case ast::StmtKind::While:
      return stmt_sees_arguments(s->as<ast::Stmt::While>().body);
    case ast::StmtKind::DoWhile:
      return stmt_sees_arguments(s->as<ast::Stmt::DoWhile>().body);
    case ast::StmtKind::With:
      return stmt_sees_arguments(s->as<ast::Stmt::With>().body);
    case ast::StmtKind::Labeled:
      return stmt_sees_arguments(s->as<ast::Stmt::Labeled>().body);
    case ast::StmtKind::For: {
      const auto& f = s->as<ast::Stmt::For>();
      if (f.init && f.init->kind == ast::ForInitKind::VarDecl && decl_sees_arguments(f.init->decl))
        return true;
      return stmt_sees_arguments(f.body);
    }
    case ast::StmtKind::ForIn: {
      const auto& f = s->as<ast::Stmt::ForIn>();
      return target_sees_arguments(f.target) || stmt_sees_arguments(f.body);
    }
    case ast::StmtKind::ForOf: {
      const auto& f = s->as<ast::Stmt::ForOf>();
      return target_sees_arguments(f.target) || stmt_sees_arguments(f.body);
    }
    case ast::StmtKind::Try: {
      const auto& t = s->as<ast::Stmt::Try>();
      return pattern_sees_arguments(t.param) || list_sees_arguments(t.block) ||
             (t.handler && list_sees_arguments(*t.handler)) ||
             (t.finalizer && list_sees_arguments(*t.finalizer));
    }
    case ast::StmtKind::Switch:
      for (const ast::SwitchCase& c : s->as<ast::Stmt::Switch>().cases) {
        if (list_sees_arguments(c.body)) return true;
      }
      return false;
    case ast::StmtKind::ClassDecl:
      // Class bodies are not walked; a class may name `arguments` in a computed key or
      // its heritage, so the object is made.
      return true;
    default:
      return false;
  }
}

bool function_sees_arguments(const ClosureData& cd) {
  for (const ast::Param& p : cd.params) {
    if (expr_sees_arguments(p.default_value) || pattern_sees_arguments(p.pattern)) return true;
  }
  return list_sees_arguments(cd.body);
}

bool params_bind_arguments(const ClosureData& cd) {
  std::vector<std::string_view> names;
  for (const ast::Param& p : cd.params) Interpreter::pattern_names(*p.pattern, names);
  for (std::string_view n : names) {
    if (n == "arguments") return true;
  }
  return false;
}

// Whether a body can read its activation's `this`, new.target or home object. A plain
// function's own code reads them through `this`, `super` and new.target, and so do the arrows
// inside it, which share its activation's; a class reads them in its heritage and computed
// keys, and a direct `eval` in its code. Nested non-arrow functions have their own. Anything
// the walk does not look into counts as a read, so a record without them is only ever made
// for a body that cannot tell.

bool stmt_reads_this(const ast::Stmt* s);
bool pattern_reads_this(const ast::BindingPattern* p);

bool expr_reads_this(const ast::Expr* e) {
  if (e == nullptr) return false;
  if (!native_stack_ok()) [[unlikely]]
    return true;
  auto any = [](ast::List<const ast::Expr*> list) {
    for (const ast::Expr* x : list) {
      if (expr_reads_this(x)) return true;
    }
    return false;
  };
  switch (e->type) {
    case ast::ExprKind::Number:
    case ast::ExprKind::BigInt:
    case ast::ExprKind::String:
    case ast::ExprKind::RegExp:
    case ast::ExprKind::Bool:
    case ast::ExprKind::Null:
    case ast::ExprKind::Ident:
      return false;
    case ast::ExprKind::Template:
      return any(e->as<ast::Expr::Template>().exprs);
    case ast::ExprKind::TaggedTemplate: {
      const auto& t = e->as<ast::Expr::TaggedTemplate>();
      return expr_reads_this(t.tag) || any(t.exprs);
    }
    case ast::ExprKind::Object:
      for (const ast::ObjectMember& m : e->as<ast::Expr::Object>().members) {
        if (m.key.kind == ast::PropKeyKind::Computed && expr_reads_this(m.key.computed))
          return true;
        if (expr_reads_this(m.value)) return true;
      }
      return false;
    case ast::ExprKind::Array:
      return any(e->as<ast::Expr::Array>().elements);
    case ast::ExprKind::Member: {
      const auto& m = e->as<ast::Expr::Member>();
      return expr_reads_this(m.object) || (m.property.kind == ast::MemberPropKind::Computed &&
                                           expr_reads_this(m.property.computed));
    }
    case ast::ExprKind::Function: {
      const auto& f = e->as<ast::Expr::Function>();
      if (f.kind != ast::FunctionKind::Arrow) return false;
      for (const ast::Param& p : f.params) {
        if (pattern_reads_this(p.pattern) || expr_reads_this(p.default_value)) return true;
      }
      for (const ast::Stmt* s : f.body) {
        if (stmt_reads_this(s)) return true;
      }
      return false;
    }
    case ast::ExprKind::Call: {
      const auto& c = e->as<ast::Expr::Call>();
      if (const auto* id = c.callee->get_if<ast::Expr::Ident>(); id && id->name == "eval")
        return true;
      return expr_reads_this(c.callee) || any(c.args);
    }
    case ast::ExprKind::New: {
      const auto& n = e->as<ast::Expr::New>();
      return expr_reads_this(n.callee) || any(n.args);
    }
    case ast::ExprKind::Unary:
      return expr_reads_this(e->as<ast::Expr::Unary>().operand);
    case ast::ExprKind::Update:
      return expr_reads_this(e->as<ast::Expr::Update>().target);
    case ast::ExprKind::Binary: {
      const auto& b = e->as<ast::Expr::Binary>();
      return expr_reads_this(b.left) || expr_reads_this(b.right);
    }
    case ast::ExprKind::Logical: {
      const auto& b = e->as<ast::Expr::Logical>();
      return expr_reads_this(b.left) || expr_reads_this(b.right);
    }
    case ast::ExprKind::Assign: {
      const auto& a = e->as<ast::Expr::Assign>();
      return expr_reads_this(a.target) || expr_reads_this(a.value);
    }
    case ast::ExprKind::Conditional: {
      const auto& c = e->as<ast::Expr::Conditional>();
      return expr_reads_this(c.test) || expr_reads_this(c.consequent) ||
             expr_reads_this(c.alternate);
    }
    case ast::ExprKind::Sequence:
      return any(e->as<ast::Expr::Sequence>().exprs);
    case ast::ExprKind::Spread:
      return expr_reads_this(e->as<ast::Expr::Spread>().argument);
    case ast::ExprKind::Yield:
      return expr_reads_this(e->as<ast::Expr::Yield>().argument);
    case ast::ExprKind::Await:
      return expr_reads_this(e->as<ast::Expr::Await>().argument);
    case ast::ExprKind::PrivateIn:
      return expr_reads_this(e->as<ast::Expr::PrivateIn>().object);
    default:
      // `this`, `super`, new.target, classes.
      return true;
  }
}

bool pattern_reads_this(const ast::BindingPattern* p) {
  if (p == nullptr) return false;
  if (!native_stack_ok()) [[unlikely]]
    return true;
  switch (p->type) {
    case ast::PatternKind::Ident:
      return false;
    case ast::PatternKind::Array: {
      const auto& a = p->as<ast::BindingPattern::Array>();
      for (const auto& el : a.elements) {
        if (el && (pattern_reads_this(el->pattern) || expr_reads_this(el->default_value)))
          return true;
      }
      return pattern_reads_this(a.rest);
    }
    case ast::PatternKind::Object:
      for (const auto& prop : p->as<ast::BindingPattern::Object>().properties) {
        if ((prop.key.kind == ast::PropKeyKind::Computed && expr_reads_this(prop.key.computed)) ||
            pattern_reads_this(prop.target) || expr_reads_this(prop.default_value))
          return true;
      }
      return false;
  }
  return true;
}

bool decl_reads_this(const ast::VarDecl& d) {
  for (const ast::Declarator& x : d.declarations) {
    if (pattern_reads_this(x.pattern) || expr_reads_this(x.init)) return true;
  }
  return false;
}

bool list_reads_this(ast::List<const ast::Stmt*> list) {
  for (const ast::Stmt* s : list) {
    if (stmt_reads_this(s)) return true;
  }
  return false;
}

bool target_reads_this(const ast::ForTarget& t) {
  return t.kind == ast::ForTargetKind::Pattern ? pattern_reads_this(t.pattern)
                                               : expr_reads_this(t.expr);
}

bool stmt_reads_this(const ast::Stmt* s) {
  if (s == nullptr) return false;
  if (!native_stack_ok()) [[unlikely]]
    return true;
  switch (s->type) {
    case ast::StmtKind::Expression:
      return expr_reads_this(s->as<ast::Stmt::Expression>().expr);
    case ast::StmtKind::Empty:
    case ast::StmtKind::Break:
    case ast::StmtKind::Continue:
    case ast::StmtKind::FunctionDecl:
      return false;
    case ast::StmtKind::VarDecl:
      return decl_reads_this(s->as<ast::Stmt::VarDecl>().decl);
    case ast::StmtKind::Return:
      return expr_reads_this(s->as<ast::Stmt::Return>().argument);
    case ast::StmtKind::Throw:
      return expr_reads_this(s->as<ast::Stmt::Throw>().argument);
    case ast::StmtKind::Block:
      return list_reads_this(s->as<ast::Stmt::Block>().body);
    case ast::StmtKind::If: {
      const auto& i = s->as<ast::Stmt::If>();
      return expr_reads_this(i.test) || stmt_reads_this(i.consequent) ||
             stmt_reads_this(i.alternate);
    }
    case ast::StmtKind::While: {
      const auto& w = s->as<ast::Stmt::While>();
      return expr_reads_this(w.test) || stmt_reads_this(w.body);
    }
    case ast::StmtKind::DoWhile: {
      const auto& w = s->as<ast::Stmt::DoWhile>();
      return expr_reads_this(w.test) || stmt_reads_this(w.body);
    }
    case ast::StmtKind::With: {
      const auto& w = s->as<ast::Stmt::With>();
      return expr_reads_this(w.object) || stmt_reads_this(w.body);
    }
    case ast::StmtKind::For: {
      const auto& f = s->as<ast::Stmt::For>();
      if (f.init && (f.init->kind == ast::ForInitKind::VarDecl ? decl_reads_this(f.init->decl)
                                                               : expr_reads_this(f.init->expr)))
        return true;
      return expr_reads_this(f.test) || expr_reads_this(f.update) || stmt_reads_this(f.body);
    }
    case ast::StmtKind::ForIn: {
      const auto& f = s->as<ast::Stmt::ForIn>();
      return target_reads_this(f.target) || expr_reads_this(f.object) || stmt_reads_this(f.body);
    }
    case ast::StmtKind::ForOf: {
      const auto& f = s->as<ast::Stmt::ForOf>();
      return target_reads_this(f.target) || expr_reads_this(f.iterable) || stmt_reads_this(f.body);
    }
    case ast::StmtKind::Try: {
      const auto& t = s->as<ast::Stmt::Try>();
      return list_reads_this(t.block) || pattern_reads_this(t.param) ||
             (t.handler && list_reads_this(*t.handler)) ||
             (t.finalizer && list_reads_this(*t.finalizer));
    }
    case ast::StmtKind::Switch: {
      const auto& w = s->as<ast::Stmt::Switch>();
      if (expr_reads_this(w.discriminant)) return true;
      for (const ast::SwitchCase& c : w.cases) {
        if (expr_reads_this(c.test) || list_reads_this(c.body)) return true;
      }
      return false;
    }
    case ast::StmtKind::Labeled:
      return stmt_reads_this(s->as<ast::Stmt::Labeled>().body);
    default:
      // Class declarations.
      return true;
  }
}

/// Steps per argument copied into an arguments object.
constexpr uint64_t kArgumentSteps = 24;

}  // namespace

JsResult<JsValue> Interpreter::make_arguments_object(std::span<const JsValue> args) {
  // Every argument becomes a property under its own key, printed, looked up or interned as
  // text and put in the object's table, which grows (and is rehashed) as it goes.
  TRY(charge(kArgumentSteps * args.size()));
  ObjId o = heap.alloc(intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto));
  char buf[16];
  for (size_t i = 0; i < args.size(); ++i) {
    TRY(cancel_point(i, kArgumentSteps));
    int n = std::snprintf(buf, sizeof buf, "%zu", i);
    auto r = heap.set(o, std::string_view(buf, static_cast<size_t>(n)), args[i]);
    if (!r) return std::unexpected(heap_error(r.error()));
  }
  (void)heap.define(
      o, "length",
      Property::data(JsValue::number(static_cast<double>(args.size())), true, false, true));
  if (array_values_fn_.is_function()) {
    heap.define_sym(o, sym(WellKnown::Iterator),
                    Property::data(array_values_fn_, true, false, true));
  }
  heap.set_internal(o, heap.make_internal<object::BrandSlot>(object::InternalKind::Arguments));
  return JsValue::object(o);
}

JsResult<EnvId> Interpreter::build_function_activation(uint32_t f, JsValue this_value,
                                                       std::span<const JsValue> args,
                                                       std::optional<JsValue> new_target) {
  ClosureData* cd = closure_of(f);
  bool arrow = cd->kind == ast::FunctionKind::Arrow;
  if (!cd->strict && !arrow) {
    if (this_value.is_nullish()) {
      this_value = JsValue::object(global_object);
    } else if (!this_value.is_object_like()) {
      this_value = TRY(coerce_to_object(this_value));
    }
  }
  const void* scope = cd->body.data() != nullptr ? static_cast<const void*>(cd->body.data())
                                                 : static_cast<const void*>(cd->params.data());
  EnvId env;
  if (arrow) {
    env = envs.new_child(cd->env, scope);
  } else {
    env = envs.new_function_env(cd->env, std::move(this_value), cd->home_object,
                                new_target ? std::optional<JsValue>(std::move(*new_target))
                                           : std::optional<JsValue>(JsValue()),
                                scope);
    // The frame run_constructor has just pushed for this derived constructor body.
    if (cd->class_ctor && cd->parent_ctor && !cd->default_ctor && !constructor_frames.empty() &&
        constructor_frames.back().activation == env::kNoEnv) {
      constructor_frames.back().activation = env;
    }
  }
  envs.set_strict(env, cd->strict);
  ast::List<ast::Param> params = cd->params;
  std::vector<std::string_view> names;
  // Slots in the resolver's order: every parameter name, then "arguments" (reserved even
  // when no object is made), then the body's declarations.
  for (const ast::Param& p : params) pattern_names(*p.pattern, names);
  for (std::string_view n : names) envs.declare(env, n, true, false, JsValue());
  if (!arrow) {
    if (cd->sees_arguments == 0) {
      cd->sees_arguments = function_sees_arguments(*cd) && !params_bind_arguments(*cd) ? 1 : 2;
    }
    // Made before the parameters are bound, so that their defaults can read it.
    if (cd->sees_arguments == 1) {
      JsValue a = TRY(make_arguments_object(args));
      envs.declare(env, "arguments", true, true, std::move(a));
    } else if (std::find(names.begin(), names.end(), "arguments") == names.end()) {
      envs.declare(env, "arguments", true, true, JsValue());
    }
  }
  TRY(bind_parameters(*cd, env, args, 0));
  return env;
}

JsResult<void> Interpreter::bind_parameters(const ClosureData& cd, EnvId env,
                                            std::span<const JsValue> args, uint32_t from) {
  ast::List<ast::Param> params = cd.params;
  for (uint32_t i = from; i < params.size(); ++i) {
    const ast::Param& p = params[i];
    JsValue value;
    if (p.rest) {
      std::vector<JsValue> rest;
      if (i < args.size()) rest.assign(args.begin() + i, args.end());
      value = JsValue::object(heap.alloc_array(
          intrinsics.get(Intrinsic::ArrayPrototype).value_or(object::kNoProto), std::move(rest)));
      TRY(check_allocation());
    } else {
      if (i < args.size() && !args[i].is_undefined()) {
        value = args[i];
      } else if (p.default_value != nullptr) {
        value = TRY(eval(*p.default_value, env));
        if (p.pattern->type == ast::PatternKind::Ident &&
            ast::is_anonymous_function_definition(p.default_value)) {
          set_function_name(value, p.pattern->as<ast::BindingPattern::Ident>().name);
        }
      }
    }
    if (const auto* id = p.pattern->get_if<ast::BindingPattern::Ident>()) {
      envs.initialize(env, id->name, std::move(value));
    } else {
      TRY(bind_pattern(*p.pattern, std::move(value), ast::VarKind::Let, env));
    }
    if (p.rest) break;
  }
  return {};
}

/// The record a call of a simple closure gets, as the full path builds it: the state bits of
/// every slot its scope had when the plan was made (all values undefined), then each
/// argument in its parameter's slot (in parameter order, so a repeated name takes the last
/// one), then the parameters from the first one with a default, pattern or rest on, bound as
/// the full path binds them, then a fresh closure for each hoisted function declaration (in
/// body order).
struct ActivationPlan {
  explicit ActivationPlan(std::pmr::memory_resource* res)
      : slots(res), params(res), functions(res) {}
  env::ScopeShape* shape = nullptr;  ///< the names of the closure's scope
  struct Function {
    uint32_t slot;
    const ast::Stmt::FunctionDecl* decl;
  };
  /// The record's first slots as a call starts them: undefined, with their state bits.
  std::pmr::vector<JsValue> slots;
  std::pmr::vector<uint32_t> params;
  std::pmr::vector<Function> functions;
  /// The first parameter with a default, a pattern or a rest element, bound from there on
  /// as the full path binds them (kNoTail: none).
  static constexpr uint32_t kNoTail = UINT32_MAX;
  uint32_t tail_from = kNoTail;
  /// Whether the body can read the activation's `this`, new.target or home object; when it
  /// cannot, the record is made without them and `this` is never converted.
  bool reads_this = true;
};

namespace {

constexpr uint8_t kNoPlan = 3;

// Whether evaluating `e` as a default can neither run script nor read a binding: a literal,
// a signed number, a template without substitutions, an empty object or array.
bool inert_default(const ast::Expr* e) {
  if (e == nullptr) return true;
  switch (e->type) {
    case ast::ExprKind::Number:
    case ast::ExprKind::BigInt:
    case ast::ExprKind::String:
    case ast::ExprKind::Bool:
    case ast::ExprKind::Null:
      return true;
    case ast::ExprKind::Template:
      return e->as<ast::Expr::Template>().exprs.empty();
    case ast::ExprKind::Unary: {
      const auto& u = e->as<ast::Expr::Unary>();
      return (u.op == ast::UnaryOp::Neg || u.op == ast::UnaryOp::Plus) &&
             u.operand->type == ast::ExprKind::Number;
    }
    case ast::ExprKind::Object:
      return e->as<ast::Expr::Object>().members.empty();
    case ast::ExprKind::Array:
      return e->as<ast::Expr::Array>().elements.empty();
    default:
      return false;
  }
}

bool pattern_is_inert(const ast::BindingPattern* p) {
  if (!native_stack_ok()) [[unlikely]]
    return false;
  switch (p->type) {
    case ast::PatternKind::Ident:
      return true;
    case ast::PatternKind::Object:
      for (const ast::ObjectPatternProperty& prop :
           p->as<ast::BindingPattern::Object>().properties) {
        if (prop.key.kind == ast::PropKeyKind::Computed) return false;
        if (!inert_default(prop.default_value) || !pattern_is_inert(prop.target)) return false;
      }
      return true;
    case ast::PatternKind::Array: {
      const auto& a = p->as<ast::BindingPattern::Array>();
      for (const auto& el : a.elements) {
        if (el && (!inert_default(el->default_value) || !pattern_is_inert(el->pattern)))
          return false;
      }
      return a.rest == nullptr || pattern_is_inert(a.rest);
    }
  }
  return false;
}

// Whether binding the parameters from the `from`-th on can never observe the record they are
// bound in: no default or computed key reads a binding or runs script of the body's scope.
// (A getter or iterator they run is script of another scope, which cannot reach the record
// before the call returns it.) The record of a planned call then starts with the body's
// names declared, as no such expression can tell.
bool params_cannot_see_record(ast::List<ast::Param> params, uint32_t from) {
  for (uint32_t i = from; i < params.size(); ++i) {
    if (!inert_default(params[i].default_value) || !pattern_is_inert(params[i].pattern))
      return false;
  }
  return true;
}

/// The plan of closure `f` read off `env`, the record the full path has just built and
/// hoisted for it; none when a call could leave anything else in the record (parameter
/// patterns, defaults or rest, an arguments object) or when its body needs more than a plain
/// statement sequence (`using` declarations). A class constructor's record is planned like
/// any other; the frame of a derived one is tied to it where the record is made.
const ActivationPlan* make_plan(Interpreter& in, uint32_t f, EnvId env) {
  const ClosureData* cd = in.closure_of(f);
  if (cd->is_generator || cd->is_async) return nullptr;
  if (cd->class_ctor && !in.planned_constructors) return nullptr;
  if (cd->kind != ast::FunctionKind::Arrow && cd->sees_arguments != 2) return nullptr;
  const env::Environment& e = in.envs.rec(env);
  auto* plan = new (in.meter.allocate(sizeof(ActivationPlan), alignof(ActivationPlan)))
      ActivationPlan(&in.meter);
  plan->shape = e.shape;
  auto slot_of = [&](std::string_view name) -> int64_t {
    int64_t slot = e.shape->find(name, in.envs.hash(name));
    return slot >= 0 && static_cast<uint32_t>(slot) < e.cap ? slot : -1;
  };
  auto give_up = [&]() -> const ActivationPlan* {
    plan->~ActivationPlan();
    in.meter.deallocate(plan, sizeof(ActivationPlan), alignof(ActivationPlan));
    return nullptr;
  };
  // The names of the parameters bound as the full path binds them, which start each call
  // declared and uninitialised.
  std::vector<uint32_t> tail_slots;
  for (uint32_t i = 0; i < cd->params.size(); ++i) {
    const ast::Param& p = cd->params[i];
    const auto* id = p.pattern->get_if<ast::BindingPattern::Ident>();
    if (p.rest || p.default_value != nullptr || id == nullptr) {
      if (!in.planned_parameters || !params_cannot_see_record(cd->params, i)) return give_up();
      plan->tail_from = i;
      std::vector<std::string_view> names;
      for (uint32_t j = i; j < cd->params.size(); ++j)
        Interpreter::pattern_names(*cd->params[j].pattern, names);
      for (std::string_view n : names) {
        int64_t slot = slot_of(n);
        if (slot < 0) return give_up();
        tail_slots.push_back(static_cast<uint32_t>(slot));
      }
      break;
    }
    int64_t slot = slot_of(id->name);
    if (slot < 0) return give_up();
    plan->params.push_back(static_cast<uint32_t>(slot));
  }
  // A derived constructor's super call binds `this` in its record, so it always has one.
  if (cd->kind != ast::FunctionKind::Arrow && in.thisless_records &&
      !(cd->class_ctor && cd->parent_ctor)) {
    bool reads = list_reads_this(cd->body);
    for (const ast::Param& p : cd->params) reads = reads || pattern_reads_this(p.pattern);
    plan->reads_this = reads;
  }
  for (const ast::Stmt* stmt : cd->body) {
    // A planned body runs as a plain statement sequence, without the disposal scope that
    // `using` declarations need.
    if (stmt->type == ast::StmtKind::VarDecl) {
      ast::VarKind k = stmt->as<ast::Stmt::VarDecl>().decl.kind;
      if (k == ast::VarKind::Using || k == ast::VarKind::AwaitUsing) return give_up();
    }
    const ast::Stmt* s = stmt;
    while (s->type == ast::StmtKind::Labeled) s = s->as<ast::Stmt::Labeled>().body;
    if (s->type != ast::StmtKind::FunctionDecl) continue;
    const auto& decl = s->as<ast::Stmt::FunctionDecl>();
    int64_t slot = slot_of(decl.name);
    if (slot < 0) return give_up();
    plan->functions.push_back({static_cast<uint32_t>(slot), &decl});
  }
  // Slots past the scope's names (a record that grew while its scope learnt them) are
  // never bindings.
  const uint32_t n = std::min(e.cap, static_cast<uint32_t>(e.shape->names.size()));
  plan->slots.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const JsValue& b = e.bindings[i];
    plan->slots[i].set_aux(b.aux());
    if (std::find(tail_slots.begin(), tail_slots.end(), i) != tail_slots.end()) {
      // A hoisted function of the same name would be bound after these.
      for (const ActivationPlan::Function& fn : plan->functions) {
        if (fn.slot == i) return give_up();
      }
      plan->slots[i].set_aux(env::kDeclared | env::kMutable);
      continue;
    }
    if (b.is_undefined()) continue;
    // Only parameters and hoisted functions may hold a value before the body runs.
    bool expected = false;
    for (uint32_t p : plan->params) expected = expected || p == i;
    for (const ActivationPlan::Function& fn : plan->functions) expected = expected || fn.slot == i;
    if (!expected) return give_up();
  }
  return plan;
}

}  // namespace

namespace {

/// planned_activation, inlined into the planned call.
[[gnu::always_inline]] inline JsResult<EnvId> fill_planned(Interpreter& in, const ClosureData& cd,
                                                           JsValue& this_value,
                                                           std::span<const JsValue> args,
                                                           JsValue* new_target) {
  const ActivationPlan& plan = *cd.plan;
  // An arrow has no `this` of its own; a body that can never read its own is not given one
  // (nor new.target), and a sloppy `this` is then not converted either, since nothing could
  // see the object made.
  const bool own_this = plan.reads_this && cd.kind != ast::FunctionKind::Arrow;
  if (!cd.strict && own_this) {
    if (this_value.is_nullish()) {
      this_value = JsValue::object(in.global_object);
    } else if (!this_value.is_object_like()) {
      this_value = TRY(in.coerce_to_object(this_value));
    }
  }
  // The record has a slot for every name its scope has now, which includes every name the
  // plan knows.
  JsValue* bindings;
  EnvId env = in.envs.new_filled(
      cd.env, plan.shape, cd.strict, plan.slots.data(), static_cast<uint32_t>(plan.slots.size()),
      own_this ? &this_value : nullptr, cd.home_object, new_target, bindings);
  {
    const size_t given = std::min(args.size(), plan.params.size());
    // Later parameters of a repeated name win, as they do when bound one by one.
    for (size_t i = 0; i < given; ++i) {
      JsValue& b = bindings[plan.params[i]];
      uint8_t bits = b.aux();
      b = args[i];
      b.set_aux(bits);
    }
    for (size_t i = given; i < plan.params.size(); ++i) {
      JsValue& b = bindings[plan.params[i]];
      uint8_t bits = b.aux();
      b = JsValue();
      b.set_aux(bits);
    }
  }
  if (plan.tail_from != ActivationPlan::kNoTail)
    TRY(in.bind_parameters(cd, env, args, plan.tail_from));
  for (const ActivationPlan::Function& fn : plan.functions) {
    const ast::Stmt::FunctionDecl& d = *fn.decl;
    uint32_t closure = TRY(in.alloc_function(d.params, d.body, ast::FunctionKind::Normal, env,
                                             d.name, d.is_generator, d.is_async, d.strict));
    JsValue& b = in.envs.rec(env).bindings[fn.slot];
    uint8_t bits = b.aux();
    b = JsValue::function(closure);
    b.set_aux(bits);
  }
  return env;
}

}  // namespace

JsResult<EnvId> planned_activation(Interpreter& in, const ClosureData& cd, JsValue& this_value,
                                   std::span<const JsValue> args, JsValue* new_target) {
  EnvId env = TRY(fill_planned(in, cd, this_value, args, new_target));
  // The frame run_constructor has just pushed for this derived constructor body, as
  // build_function_activation ties it.
  if (cd.class_ctor && cd.parent_ctor && !cd.default_ctor && !in.constructor_frames.empty() &&
      in.constructor_frames.back().activation == env::kNoEnv) {
    in.constructor_frames.back().activation = env;
  }
  return env;
}

JsResult<EnvId> activate_and_hoist(Interpreter& in, uint32_t f, JsValue this_value,
                                   std::span<const JsValue> args,
                                   std::optional<JsValue>& new_target) {
  ClosureData* cd = in.closure_of(f);
  if (cd->plan != nullptr) {
    return planned_activation(in, *cd, this_value, args, new_target ? &*new_target : nullptr);
  }
  EnvId env =
      TRY(in.build_function_activation(f, std::move(this_value), args, std::move(new_target)));
  Interpreter::HoistCount count;
  TRY(in.hoist_counted(cd->body, env, count));
  cd = in.closure_of(f);
  if (cd->plan_tries < kNoPlan && ++cd->plan_tries == 2) {
    // A body whose hoisting pays for its bindings is hoisted by name on every call, so that
    // every call pays the same.
    cd->plan = count.bindings <= kUnchargedBindings ? make_plan(in, f, env) : nullptr;
    if (cd->plan == nullptr) cd->plan_tries = kNoPlan;
  }
  return env;
}

namespace {

/// What a planned call undoes when it ends, however it ends: the private environment goes
/// back, the records it made are released and the depth drops.
class PlannedFrame {
 public:
  PlannedFrame(Interpreter& in, const ClosureData& cd)
      : in_(in), saved_(in.current_private_env), mark_(in.envs.size()) {
    in.current_private_env = cd.private_env;
  }
  PlannedFrame(const PlannedFrame&) = delete;
  PlannedFrame& operator=(const PlannedFrame&) = delete;
  ~PlannedFrame() {
    in_.current_private_env = saved_;
    // Nothing the call made can be reached any more unless something retained it.
    in_.envs.release_call(mark_);
    in_.leave_depth();
  }

 private:
  Interpreter& in_;
  std::optional<uint32_t> saved_;
  uint32_t mark_;
};

}  // namespace

JsResult<JsValue> Interpreter::call_planned(const ClosureData& cd, JsValue& this_value,
                                            std::span<const JsValue> args, JsValue* new_target) {
  // The steps of call_function_with_new_target and call_closure for a planned closure, in
  // their order: the depth guard, the private environment, the record, the body.
  TRY(enter_depth());
  PlannedFrame frame(*this, cd);
  JsResult<EnvId> env = fill_planned(*this, cd, this_value, args, new_target);
  if (!env) [[unlikely]]
    return std::unexpected(std::move(env).error());
  return run_planned_body(cd.body, *env);
}

JsResult<JsValue> Interpreter::run_function_body(ast::List<const ast::Stmt*> body, EnvId env) {
  TRY(hoist(body, env));
  Completion c = TRY(run_list(body, env));
  if (c.kind == Completion::Kind::Return) return std::move(c.value);
  return JsValue();
}

}  // namespace fenk_js_engine::interpreter
