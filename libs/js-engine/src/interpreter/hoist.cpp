// Hoisting: the declarations a script, function body, block or case list makes known
// before it runs, in the order that gives every binding its slot. A hoisting of more than
// kUnchargedBindings bindings pays for each, so one of many declarations ends at the step
// ceiling, and is cancelled, as a loop over as many statements is.

#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/resolver.h"

namespace fenk_js_engine::interpreter {

namespace {

// Configurable is left out, so a global made by var or function cannot be deleted, and a later
// script's let of that name fails the configurable test in check_global_declarations.
constexpr uint8_t kMirrorAttrs = object::kWritable | object::kEnumerable;

bool is_lexical_kind(ast::VarKind k) { return k != ast::VarKind::Var; }

}  // namespace

void Interpreter::pattern_names(const ast::BindingPattern& p, std::vector<std::string_view>& out) {
  resolver::pattern_names(p, out);
}

// Up to the limit nothing is charged. The first call beyond it pays for the whole backlog, and
// later calls pay just for what they add. With a limit of 10 and a rate of 2, the eleventh binding
// would cost 22 steps and the twelfth 2.
JsResult<void> Interpreter::count_bindings(HoistCount& count, uint64_t n) {
  count.bindings += n;
  if (count.bindings <= kUnchargedBindings) return {};
  uint64_t due = count.bindings - count.charged;
  count.charged = count.bindings;
  return charge(due * count.rate);
}

// A name already bound in the environment keeps its value, so in "function f() {} var f;" f stays
// the function. Counting comes before that test, so repeated names are paid for as well.
JsResult<void> Interpreter::hoist_var_name(std::string_view name, EnvId env, HoistCount& count) {
  TRY(count_bindings(count));
  if (envs.has_own(env, name)) return {};
  if (env != global_env) {
    envs.declare(env, name, true, true, JsValue());
    return {};
  }
  // Recorded before the test for an existing property, so that a later script's let of this name
  // is refused even where the property itself is configurable.
  global_var_names_.emplace(name);
  // A property the global object already has (NaN, an accessor) is the variable as it is:
  // the name reaches it with its value, attributes, getter and setter.
  if (heap.has_own(global_object, name)) return {};
  envs.declare(env, name, true, true, JsValue());
  auto r = heap.define(global_object, name, Property::data_attrs(JsValue(), kMirrorAttrs));
  if (!r) return std::unexpected(heap_error(r.error()));
  return {};
}

// Starts a fresh count, so every call gets the uncharged allowance anew. Callers hoisting several
// declarations together use the counted form with one shared count.
JsResult<void> Interpreter::hoist_decl(const ast::VarDecl& decl, EnvId env) {
  HoistCount count;
  return hoist_decl_counted(decl, env, count);
}

JsResult<void> Interpreter::hoist_decl_counted(const ast::VarDecl& decl, EnvId env,
                                               HoistCount& count) {
  std::vector<std::string_view> names;
  // One declarator can bind several names: "let {a, b: [c]} = o" declares a and c. The
  // initializers are not evaluated here.
  for (const ast::Declarator& d : decl.declarations) {
    names.clear();
    pattern_names(*d.pattern, names);
    for (std::string_view name : names) {
      switch (decl.kind) {
        case ast::VarKind::Const:
        case ast::VarKind::Using:
        case ast::VarKind::AwaitUsing:
          TRY(count_bindings(count));
          // The first flag is false for constant kinds and true for let, var, functions and
          // classes. The second is false for lexical bindings, which are not usable until their
          // declaration has run, and true for vars and functions.
          envs.declare(env, name, false, false, JsValue());
          break;
        case ast::VarKind::Let:
          TRY(count_bindings(count));
          envs.declare(env, name, true, false, JsValue());
          break;
        case ast::VarKind::Var:
          TRY(hoist_var_name(name, env, count));
          break;
      }
    }
  }
  return {};
}

// Unlike hoist_var_name this does not stop at an existing name: it declares again with the new
// function, so a later function declaration takes the place of an earlier one. The function closes
// over env, the scope being hoisted.
JsResult<void> Interpreter::hoist_function(const ast::Stmt::FunctionDecl& f, EnvId env, bool mirror,
                                           HoistCount& count) {
  TRY(count_bindings(count));
  uint32_t fn = TRY(alloc_function(f.params, f.body, ast::FunctionKind::Normal, env, f.name,
                                   f.is_generator, f.is_async, f.strict));
  envs.declare(env, f.name, true, true, JsValue::function(fn));
  // Block-level functions come from hoist_lexical_counted with mirror false, so they get a binding
  // but no property on the global object.
  if (mirror && env == global_env) {
    global_var_names_.emplace(f.name);
    auto r = heap.define(global_object, f.name,
                         Property::data_attrs(JsValue::function(fn), kMirrorAttrs));
    if (!r) return std::unexpected(heap_error(r.error()));
  }
  return {};
}

// ECMA-262 16.1.7 GlobalDeclarationInstantiation: a script whose declarations collide with
// the bindings of earlier scripts or with what the global object refuses fails as a whole,
// before any binding or global property is made.
JsResult<void> Interpreter::check_global_declarations(ast::List<const ast::Stmt*> list,
                                                      HoistCount& count) {
  // The names of each statement are gathered apart and appended: repeated names only repeat
  // a check, while removing them across the whole list made a script of many declarations
  // quadratic.
  std::vector<std::string_view> lexical, vars, functions, one;
  // Each name is paid for as it is gathered, before the checks that look it up.
  auto append = [&](std::vector<std::string_view>& to) -> JsResult<void> {
    TRY(count_bindings(count, one.size()));
    to.insert(to.end(), one.begin(), one.end());
    one.clear();
    return {};
  };
  for (const ast::Stmt* stmt : list) {
    // Labels are peeled off first, because "a: function f() {}" declares f just as the bare
    // declaration does.
    const ast::Stmt* s = stmt;
    while (s->type == ast::StmtKind::Labeled) s = s->as<ast::Stmt::Labeled>().body;
    switch (s->type) {
      case ast::StmtKind::VarDecl: {
        const auto& d = s->as<ast::Stmt::VarDecl>().decl;
        resolver::decl_names(d, one);
        TRY(append(is_lexical_kind(d.kind) ? lexical : vars));
        break;
      }
      case ast::StmtKind::FunctionDecl:
        one.push_back(s->as<ast::Stmt::FunctionDecl>().name);
        TRY(append(functions));
        break;
      case ast::StmtKind::ClassDecl: {
        const auto& c = s->as<ast::Stmt::ClassDecl>().cls;
        // A class without a name adds nothing to the list.
        if (c.name) one.push_back(*c.name);
        TRY(append(lexical));
        break;
      }
      default:
        // Other statements can contribute var names alone: "if (x) { let a; var b; }" adds b,
        // while a belongs to its block.
        resolver::hoist_var_only_stmt_names(*s, one);
        TRY(append(vars));
        break;
    }
  }
  auto redeclared = [](std::string_view name) {
    return std::unexpected(
        JsError::syntax_error("Identifier '" + std::string(name) + "' has already been declared"));
  };
  auto is_var_name = [&](std::string_view name) {
    return global_var_names_.find(name) != global_var_names_.end();
  };
  auto is_lexical_name = [&](std::string_view name) {
    return global_lexical_names_.find(name) != global_lexical_names_.end();
  };
  // The two name sets hold what earlier scripts declared. Both they and the property test are
  // needed: a var laid over an existing configurable property is known only by its name, while a
  // fixed property the realm defines appears in no set.
  for (std::string_view name : lexical) {
    if (is_var_name(name) || is_lexical_name(name)) return redeclared(name);
    std::optional<Property> p = heap.get_own_property(global_object, name);
    if (p && !p->configurable()) return redeclared(name);
  }
  // Vars and functions clash with earlier lexical names but not with earlier vars, so two scripts
  // may both contain "var a".
  for (const auto* names : {&vars, &functions}) {
    for (std::string_view name : *names) {
      if (is_lexical_name(name)) return redeclared(name);
    }
  }
  bool extensible = heap.obj(global_object).non_extensible == 0;
  for (std::string_view name : functions) {
    std::optional<Property> p = heap.get_own_property(global_object, name);
    // A missing property needs an extensible global object. An existing one must be configurable,
    // or a writable and enumerable data property. So a function may replace an earlier script's
    // var, whose property is fixed but writable and enumerable, while a read-only fixed property
    // refuses it.
    bool ok = p ? p->configurable() || (!p->is_accessor() && p->writable() && p->enumerable())
                : extensible;
    if (!ok) {
      return std::unexpected(
          JsError::type_error("Cannot declare global function '" + std::string(name) + "'"));
    }
  }
  // A var over an existing property adds nothing to the global object, so on a non-extensible one
  // just the absent names fail.
  if (!extensible) {
    for (std::string_view name : vars) {
      if (!heap.has_own(global_object, name)) {
        return std::unexpected(
            JsError::type_error("Cannot declare global variable '" + std::string(name) + "'"));
      }
    }
  }
  // Stored last, once every check has passed, so a refused script leaves none of its names behind
  // to block a later one.
  for (std::string_view name : lexical) global_lexical_names_.emplace(name);
  return {};
}

JsResult<void> Interpreter::hoist(ast::List<const ast::Stmt*> list, EnvId env) {
  HoistCount count;
  return hoist_counted(list, env, count);
}

JsResult<void> Interpreter::hoist_counted(ast::List<const ast::Stmt*> list, EnvId env,
                                          HoistCount& count) {
  if (env == global_env) {
    // Set before the check, since gathering names is charged at this rate too. A global name
    // counts once when gathered and once when declared, so "let a, b, c" counts as six bindings.
    count.rate = kGlobalBindingSteps;
    TRY(check_global_declarations(list, count));
  }
  for (const ast::Stmt* stmt : list) {
    const ast::Stmt* s = stmt;
    while (s->type == ast::StmtKind::Labeled) s = s->as<ast::Stmt::Labeled>().body;
    switch (s->type) {
      case ast::StmtKind::VarDecl:
        TRY(hoist_decl_counted(s->as<ast::Stmt::VarDecl>().decl, env, count));
        break;
      case ast::StmtKind::FunctionDecl:
        TRY(hoist_function(s->as<ast::Stmt::FunctionDecl>(), env, true, count));
        break;
      case ast::StmtKind::ClassDecl: {
        const auto& c = s->as<ast::Stmt::ClassDecl>().cls;
        if (c.name) {
          TRY(count_bindings(count));
          envs.declare(env, *c.name, true, false, JsValue());
        }
        break;
      }
      default:
        // Of the remaining statements just the nested var declarations belong to this scope.
        TRY(hoist_vars_only_counted(*s, env, count));
        break;
    }
  }
  return {};
}

// Walks nested statements and declares their vars in env, the enclosing function or script scope.
// Lexical declarations, functions and classes found inside are passed over, as they belong to the
// block that holds them.
JsResult<void> Interpreter::hoist_vars_only_counted(const ast::Stmt& stmt, EnvId env,
                                                    HoistCount& count) {
  const ast::Stmt* s = &stmt;
  while (s->type == ast::StmtKind::Labeled) s = s->as<ast::Stmt::Labeled>().body;
  // The walk recurses once per nesting level, so deeply nested source must end in a range error
  // rather than exhaust the native stack. Label chains are unwound by the loop above and cost no
  // recursion.
  if (!native_stack_ok()) [[unlikely]]
    return std::unexpected(JsError::range_error(kStackOverflowText));
  switch (s->type) {
    case ast::StmtKind::VarDecl: {
      const auto& d = s->as<ast::Stmt::VarDecl>().decl;
      if (d.kind == ast::VarKind::Var) TRY(hoist_decl_counted(d, env, count));
      return {};
    }
    case ast::StmtKind::Block:
      for (const ast::Stmt* c : s->as<ast::Stmt::Block>().body)
        TRY(hoist_vars_only_counted(*c, env, count));
      return {};
    case ast::StmtKind::If: {
      const auto& i = s->as<ast::Stmt::If>();
      TRY(hoist_vars_only_counted(*i.consequent, env, count));
      if (i.alternate != nullptr) TRY(hoist_vars_only_counted(*i.alternate, env, count));
      return {};
    }
    case ast::StmtKind::While:
      return hoist_vars_only_counted(*s->as<ast::Stmt::While>().body, env, count);
    case ast::StmtKind::DoWhile:
      return hoist_vars_only_counted(*s->as<ast::Stmt::DoWhile>().body, env, count);
    case ast::StmtKind::With:
      return hoist_vars_only_counted(*s->as<ast::Stmt::With>().body, env, count);
    case ast::StmtKind::For: {
      const auto& f = s->as<ast::Stmt::For>();
      // A var in the loop head belongs to the function, as in "for (var i = 0; ...)". A let there
      // is skipped, because it belongs to the loop.
      if (f.init && f.init->kind == ast::ForInitKind::VarDecl &&
          f.init->decl.kind == ast::VarKind::Var) {
        TRY(hoist_decl_counted(f.init->decl, env, count));
      }
      return hoist_vars_only_counted(*f.body, env, count);
    }
    case ast::StmtKind::Try: {
      const auto& t = s->as<ast::Stmt::Try>();
      for (const ast::Stmt* c : t.block) TRY(hoist_vars_only_counted(*c, env, count));
      // The handler's statements are walked, but the catch parameter is not declared here.
      if (t.handler) {
        for (const ast::Stmt* c : *t.handler) TRY(hoist_vars_only_counted(*c, env, count));
      }
      if (t.finalizer) {
        for (const ast::Stmt* c : *t.finalizer) TRY(hoist_vars_only_counted(*c, env, count));
      }
      return {};
    }
    case ast::StmtKind::ForIn:
    case ast::StmtKind::ForOf: {
      const ast::ForTarget& target = s->type == ast::StmtKind::ForIn
                                         ? s->as<ast::Stmt::ForIn>().target
                                         : s->as<ast::Stmt::ForOf>().target;
      std::optional<ast::VarKind> kind = s->type == ast::StmtKind::ForIn
                                             ? s->as<ast::Stmt::ForIn>().kind
                                             : s->as<ast::Stmt::ForOf>().kind;
      // The kind is empty when the loop assigns to an existing target, as in "for (x of xs)", and
      // then nothing is declared for the head.
      if (kind == ast::VarKind::Var && target.pattern != nullptr) {
        std::vector<std::string_view> names;
        pattern_names(*target.pattern, names);
        for (std::string_view name : names) TRY(hoist_var_name(name, env, count));
      }
      const ast::Stmt* body = s->type == ast::StmtKind::ForIn ? s->as<ast::Stmt::ForIn>().body
                                                              : s->as<ast::Stmt::ForOf>().body;
      return hoist_vars_only_counted(*body, env, count);
    }
    case ast::StmtKind::Switch:
      // The cases are all walked, whichever one will match, because a var exists even if its case
      // never runs.
      for (const ast::SwitchCase& c : s->as<ast::Stmt::Switch>().cases) {
        for (const ast::Stmt* st : c.body) TRY(hoist_vars_only_counted(*st, env, count));
      }
      return {};
    // Function declarations end here as well, so the vars of an inner function never leak into the
    // outer scope.
    default:
      return {};
  }
}

JsResult<void> Interpreter::hoist_lexical(ast::List<const ast::Stmt*> list, EnvId env) {
  HoistCount count;
  return hoist_lexical_counted(list, env, count);
}

// Declares what belongs to the list's own scope and does not look into nested statements.
JsResult<void> Interpreter::hoist_lexical_counted(ast::List<const ast::Stmt*> list, EnvId env,
                                                  HoistCount& count) {
  for (const ast::Stmt* s : list) {
    switch (s->type) {
      case ast::StmtKind::VarDecl: {
        const auto& d = s->as<ast::Stmt::VarDecl>().decl;
        // A var in this list is left out, because the walk over the enclosing function or script
        // declares it there.
        if (is_lexical_kind(d.kind)) TRY(hoist_decl_counted(d, env, count));
        break;
      }
      case ast::StmtKind::FunctionDecl:
        TRY(hoist_function(s->as<ast::Stmt::FunctionDecl>(), env, false, count));
        break;
      case ast::StmtKind::ClassDecl: {
        const auto& c = s->as<ast::Stmt::ClassDecl>().cls;
        if (c.name) {
          TRY(count_bindings(count));
          envs.declare(env, *c.name, true, false, JsValue());
        }
        break;
      }
      default:
        break;
    }
  }
  return {};
}

}  // namespace fenk_js_engine::interpreter
