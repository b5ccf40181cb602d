// Statement execution: the dispatch over statement kinds, statement lists, declarations,
// try, labels and with. Loops and switch are run by their own part.

#include <atomic>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

// As with expressions, the dispatch keeps a frame of two registers: each case hands its
// node to a function of its own, and the checks that build an error live out of line.
[[gnu::always_inline]] inline JsResult<Completion> Interpreter::exec_dispatch(const ast::Stmt& s,
                                                                              EnvId env) {
  switch (s.type) {
    case ast::StmtKind::Expression:
      return exec_expression_stmt(s.as<ast::Stmt::Expression>(), env);
    case ast::StmtKind::Empty:
    case ast::StmtKind::FunctionDecl:
      return Completion::normal();
    case ast::StmtKind::VarDecl:
      return exec_var_decl(s.as<ast::Stmt::VarDecl>().decl, env);
    case ast::StmtKind::Return:
      return exec_return(s.as<ast::Stmt::Return>(), env);
    case ast::StmtKind::Block:
      return exec_block_node(s.as<ast::Stmt::Block>(), env);
    case ast::StmtKind::If:
      return exec_if(s.as<ast::Stmt::If>(), env);
    case ast::StmtKind::While:
      return exec_while(s.as<ast::Stmt::While>(), {}, env);
    case ast::StmtKind::DoWhile:
      return exec_do_while(s.as<ast::Stmt::DoWhile>(), {}, env);
    case ast::StmtKind::For:
      return exec_for(s.as<ast::Stmt::For>(), {}, env);
    case ast::StmtKind::ForOf:
      return exec_for_of(s.as<ast::Stmt::ForOf>(), {}, env);
    case ast::StmtKind::ForIn:
      return exec_for_in(s.as<ast::Stmt::ForIn>(), {}, env);
    case ast::StmtKind::Switch:
      return exec_switch(s.as<ast::Stmt::Switch>(), {}, env);
    case ast::StmtKind::With:
      return exec_with(s.as<ast::Stmt::With>(), env);
    case ast::StmtKind::Break:
    case ast::StmtKind::Continue:
      return exec_jump(s);
    case ast::StmtKind::Try:
      return exec_try(s.as<ast::Stmt::Try>(), env);
    case ast::StmtKind::Throw:
      return exec_throw(s.as<ast::Stmt::Throw>(), env);
    case ast::StmtKind::Labeled:
      return exec_labeled(s.as<ast::Stmt::Labeled>(), env);
    case ast::StmtKind::ClassDecl:
      return exec_class_decl(s.as<ast::Stmt::ClassDecl>(), env);
  }
  return Completion::normal();
}

JsResult<Completion> Interpreter::exec(const ast::Stmt& s, EnvId env) {
  if (++steps > max_steps || heap.size() > alloc_trip_ || !native_stack_ok()) [[unlikely]]
    return exec_after_checks(s, env);
  return exec_dispatch(s, env);
}

[[gnu::noinline]] JsResult<Completion> Interpreter::exec_after_checks(const ast::Stmt& s,
                                                                      EnvId env) {
  // The step was counted by exec.
  if (steps > max_steps) TRY(step_limit_reached());
  TRY(check_allocation());
  if (!native_stack_ok()) return std::unexpected(JsError::range_error(kStackOverflowText));
  return exec_dispatch(s, env);
}

[[gnu::noinline]] JsResult<Completion> Interpreter::exec_expression_stmt(
    const ast::Stmt::Expression& s, EnvId env) {
  return Completion::normal(TRY(eval(*s.expr, env)));
}

[[gnu::noinline]] JsResult<Completion> Interpreter::exec_return(const ast::Stmt::Return& s,
                                                                EnvId env) {
  const ast::Expr* arg = s.argument;
  return Completion::ret(arg != nullptr ? TRY(eval_value(*arg, env)) : JsValue());
}

[[gnu::noinline]] JsResult<Completion> Interpreter::exec_if(const ast::Stmt::If& i, EnvId env) {
  if (TRY(eval_condition(*i.test, env))) return exec(*i.consequent, env);
  if (i.alternate != nullptr) return exec(*i.alternate, env);
  return Completion::normal();
}

[[gnu::noinline]] JsResult<Completion> Interpreter::exec_jump(const ast::Stmt& s) {
  if (s.type == ast::StmtKind::Break) {
    return Completion::brk(s.as<ast::Stmt::Break>().label.value_or(std::string_view()));
  }
  return Completion::cont(s.as<ast::Stmt::Continue>().label.value_or(std::string_view()));
}

[[gnu::noinline]] JsResult<Completion> Interpreter::exec_throw(const ast::Stmt::Throw& s,
                                                               EnvId env) {
  return std::unexpected(JsError::thrown(TRY(eval(*s.argument, env))));
}

[[gnu::noinline]] JsResult<Completion> Interpreter::exec_class_decl(const ast::Stmt::ClassDecl& s,
                                                                    EnvId env) {
  const ast::Class& cls = s.cls;
  JsValue c = TRY(eval_class(cls, env));
  if (cls.name) envs.initialize(env, *cls.name, std::move(c));
  return Completion::normal();
}

JsResult<Completion> Interpreter::exec_sequence(ast::List<const ast::Stmt*> list, EnvId env) {
  if (list.size() == 0) return Completion::normal();
  // Only the last statement's completion is handed back, so each earlier one is let go as
  // soon as it is known to be normal: a string it shares is not held while the next
  // statement runs (`s += x` appends in place only to a string with no other owner).
  const ast::Stmt* const* last = list.data() + (list.size() - 1);
  for (const ast::Stmt* const* p = list.data(); p != last; ++p) {
    // Read in place: a normal completion is not copied out of its result.
    JsResult<Completion> r = exec(**p, env);
    if (!r || !r->is_normal()) return r;
  }
  return exec(**last, env);
}

namespace {

ListFacts scan_list_facts(ast::List<const ast::Stmt*> list) {
  ListFacts f;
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

}  // namespace

ListFacts Interpreter::list_facts(ast::List<const ast::Stmt*> list) {
  // Short lists are scanned each time; long ones once, so entering a long block again (a
  // loop body) costs one lookup.
  constexpr uint32_t kScanLimit = 16;
  if (list.size() > kScanLimit) {
    auto it = list_facts_.find(list.data());
    if (it != list_facts_.end()) return it->second;
  }
  ListFacts f = scan_list_facts(list);
  if (list.size() > kScanLimit) list_facts_.emplace(list.data(), f);
  return f;
}

JsResult<Completion> Interpreter::run_list(ast::List<const ast::Stmt*> list, EnvId env) {
  if (list_facts(list).using_decl) return exec_sequence_disposing(list, env);
  return exec_sequence(list, env);
}

[[gnu::always_inline]] inline JsResult<Completion> Interpreter::exec_block_with(
    ast::List<const ast::Stmt*> list, EnvId env, const void* scope, ListFacts facts) {
  EnvId inner = env;
  if (!facts.lexical) {
    if (facts.using_decl) return exec_sequence_disposing(list, inner);
    return exec_sequence(list, inner);
  }
  uint32_t mark = envs.size();
  JsResult<void> hoisted;
  env::ScopeShape* shape = envs.shape_for(scope);
  if (planned_records && shape->start_state == env::ScopeShape::Start::Known) {
    // What hoisting declares, every binding in its dead zone, without a name to look up.
    inner = envs.new_started(env, shape);
  } else {
    inner = envs.new_child_shaped(env, shape);
    HoistCount count;
    hoisted = hoist_lexical_counted(list, inner, count);
    // A block that pays for its bindings declares them by name each time it is entered, so
    // that each entry pays the same.
    if (hoisted && count.bindings <= kUnchargedBindings) envs.learn_start(inner);
  }
  JsResult<Completion> r = Completion::normal();
  if (!hoisted) {
    r = std::unexpected(std::move(hoisted).error());
  } else {
    r = facts.using_decl ? exec_sequence_disposing(list, inner) : exec_sequence(list, inner);
  }
  // The block's records are out of reach once it ends, unless something kept them.
  envs.release_to(mark);
  return r;
}

[[gnu::noinline]] JsResult<Completion> Interpreter::exec_block_stmt(
    ast::List<const ast::Stmt*> list, EnvId env, const void* scope) {
  return exec_block_with(list, env, scope, list_facts(list));
}

[[gnu::noinline]] JsResult<Completion> Interpreter::exec_block_node(const ast::Stmt::Block& b,
                                                                    EnvId env) {
  // A block statement is entered again and again (loop bodies): what its list declares is
  // found once and kept in the node.
  std::atomic_ref<uint8_t> memo(b.facts_memo);
  uint8_t m = memo.load(std::memory_order_relaxed);
  if (m == 0) {
    ListFacts f = scan_list_facts(b.body);
    m = static_cast<uint8_t>(0x80 | (f.lexical ? 1 : 0) | (f.using_decl ? 2 : 0));
    memo.store(m, std::memory_order_relaxed);
  }
  ListFacts facts;
  facts.lexical = (m & 1) != 0;
  facts.using_decl = (m & 2) != 0;
  return exec_block_with(b.body, env, &b, facts);
}

JsResult<Completion> Interpreter::exec_block(ast::List<const ast::Stmt*> list, EnvId env) {
  return exec_block_stmt(list, env, list.data());
}

[[gnu::noinline]] JsResult<Completion> Interpreter::exec_var_decl(const ast::VarDecl& decl,
                                                                  EnvId env) {
  for (const ast::Declarator& d : decl.declarations) {
    const auto* ident = d.pattern->get_if<ast::BindingPattern::Ident>();
    if (ident == nullptr) {
      JsValue v = d.init != nullptr ? TRY(eval_operand(*d.init, env)) : JsValue();
      TRY(bind_pattern(*d.pattern, std::move(v), decl.kind, env));
      continue;
    }
    JsValue v;
    if (d.init != nullptr) {
      v = TRY(eval_value(*d.init, env));
      if (ast::is_anonymous_function_definition(d.init)) set_function_name(v, ident->name);
    }
    switch (decl.kind) {
      case ast::VarKind::Let:
      case ast::VarKind::Const:
        initialize_binding(*ident, env, std::move(v));
        break;
      case ast::VarKind::Using:
      case ast::VarKind::AwaitUsing: {
        JsValue resource = v;
        envs.initialize(env, ident->name, std::move(v));
        TRY(add_disposable_resource(std::move(resource), decl.kind == ast::VarKind::AwaitUsing));
        break;
      }
      case ast::VarKind::Var:
        if (d.init == nullptr) break;
        // A live binding of a function or block record takes the value in place, as
        // set_var_binding stores it; the rest (globals, `with`, refused stores) goes there.
        if (const ast::Resolution& r = ident->resolved;
            r.resolved != 0 && !verify_resolution && !envs.rec(env).in_with) {
          EnvId holder = env;
          JsValue* b = envs.binding_at(env, r.hops, r.slot, &holder);
          constexpr uint8_t kLive = env::kInitialized | env::kMutable;
          if (b != nullptr && (b->aux() & kLive) == kLive && holder != global_env) {
            *b = std::move(v);
            break;
          }
        }
        TRY(set_var_binding(*ident, std::move(v), env));
        break;
    }
  }
  return Completion::normal();
}

[[gnu::noinline]] JsResult<Completion> Interpreter::exec_try(const ast::Stmt::Try& s, EnvId env) {
  JsResult<Completion> outcome = exec_block(s.block, env);
  // A Fatal ends the run where it happens: neither the catch clause nor the finally block
  // runs (not every ceiling would stop the block's first statement again), as in generators.
  if (!outcome && !outcome.error().is_thrown()) return outcome;
  if (!outcome && s.handler) {
    outcome = run_catch(s.param, *s.handler, std::move(outcome).error(), env);
    if (!outcome && !outcome.error().is_thrown()) return outcome;
  }
  if (!s.finalizer) return outcome;
  JsResult<Completion> fin = exec_block(*s.finalizer, env);
  if (!fin) return fin;
  if (!fin->is_normal()) return fin;
  return outcome;
}

JsResult<Completion> Interpreter::run_catch(const ast::BindingPattern* param,
                                            ast::List<const ast::Stmt*> body, JsError error,
                                            EnvId env) {
  uint32_t mark = envs.size();
  EnvId catch_env = envs.new_child(env, param);
  JsResult<Completion> r = Completion::normal();
  if (param != nullptr) {
    JsValue v = reify_thrown(std::move(error));
    JsResult<void> bound = check_allocation();
    if (bound) bound = bind_catch_param(*param, std::move(v), catch_env);
    if (!bound) r = std::unexpected(std::move(bound).error());
  }
  if (r) r = exec_block_stmt(body, catch_env, body.data());
  // The clause's records are out of reach once it ends, unless something kept them.
  envs.release_to(mark);
  return r;
}

JsResult<void> Interpreter::bind_catch_param(const ast::BindingPattern& param, JsValue value,
                                             EnvId catch_env) {
  std::vector<std::string_view> names;
  pattern_names(param, names);
  for (std::string_view n : names) envs.declare(catch_env, n, true, false, JsValue());
  if (const auto* ident = param.get_if<ast::BindingPattern::Ident>()) {
    envs.initialize(catch_env, ident->name, std::move(value));
    return {};
  }
  return bind_pattern(param, std::move(value), ast::VarKind::Let, catch_env);
}

[[gnu::noinline]] JsResult<Completion> Interpreter::exec_labeled(const ast::Stmt::Labeled& s,
                                                                 EnvId env) {
  std::string_view labels[16];
  std::vector<std::string_view> more;
  size_t count = 0;
  const ast::Stmt* body = &s;
  while (body->type == ast::StmtKind::Labeled) {
    const auto& l = body->as<ast::Stmt::Labeled>();
    if (count < std::size(labels)) {
      labels[count++] = l.label;
    } else {
      if (more.empty()) more.assign(labels, labels + count);
      more.push_back(l.label);
    }
    body = l.body;
  }
  LabelSet set = more.empty() ? LabelSet(labels, count) : LabelSet(more);
  JsResult<Completion> r;
  switch (body->type) {
    case ast::StmtKind::While:
      r = exec_while(body->as<ast::Stmt::While>(), set, env);
      break;
    case ast::StmtKind::DoWhile:
      r = exec_do_while(body->as<ast::Stmt::DoWhile>(), set, env);
      break;
    case ast::StmtKind::For:
      r = exec_for(body->as<ast::Stmt::For>(), set, env);
      break;
    case ast::StmtKind::ForOf:
      r = exec_for_of(body->as<ast::Stmt::ForOf>(), set, env);
      break;
    case ast::StmtKind::ForIn:
      r = exec_for_in(body->as<ast::Stmt::ForIn>(), set, env);
      break;
    case ast::StmtKind::Switch:
      r = exec_switch(body->as<ast::Stmt::Switch>(), set, env);
      break;
    default:
      r = exec(*body, env);
      break;
  }
  if (r && r->kind == Completion::Kind::Break && !r->label.empty()) {
    for (std::string_view l : set) {
      if (l == r->label) return Completion::normal();
    }
  }
  return r;
}

[[gnu::noinline]] JsResult<Completion> Interpreter::exec_with(const ast::Stmt::With& s, EnvId env) {
  JsValue o = TRY(eval(*s.object, env));
  JsValue obj = TRY(coerce_to_object(o));
  EnvId inner = envs.new_with_object_env(env, std::move(obj));
  return exec(*s.body, inner);
}

}  // namespace fenk_js_engine::interpreter
