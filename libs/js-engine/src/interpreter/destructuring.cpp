// Binding patterns and destructuring assignment (ECMA-262 8.6.2 BindingInitialization,
// 8.6.3 IteratorBindingInitialization, 13.15.5 DestructuringAssignmentEvaluation). Array
// patterns step the iterator one element at a time and close it when they stop early;
// object patterns read by key, symbol-valued computed keys included; object rest copies
// the remaining enumerable own string and symbol keys.

#include "fenk_js_engine/interpreter.h"
#include "interpreter/pattern_iterator.h"

namespace fenk_js_engine::interpreter {

namespace {

bool is_literal_pattern(const ast::Expr* e) {
  return e->type == ast::ExprKind::Object || e->type == ast::ExprKind::Array;
}

JsError nullish_destructure() {
  return JsError::type_error("cannot destructure 'null' or 'undefined'");
}

}  // namespace

JsResult<JsValue> Interpreter::get_member(const JsValue& base, const MemberKey& key) {
  if (key.is_symbol) return get_property_sym(base, key.symbol);
  return get_property(base, key.text.as_string());
}

JsResult<JsValue> Interpreter::copy_rest_object(const JsValue& source, const UsedKeySet& used) {
  ObjId rest = heap.alloc(*intrinsic_object(Intrinsic::ObjectPrototype));
  if (auto p = as_proxy(source)) {
    // CopyDataProperties through the traps: ownKeys once, then for each key not taken by
    // the pattern its descriptor, and the value of each enumerable one, in ownKeys order.
    std::vector<MemberKey> keys = TRY(with_depth([&] { return proxy_own_keys(*p); }));
    // A test against the pattern's keys, a descriptor, a read and a definition for each
    // key, each through the proxy.
    TRY(charge(16 * keys.size()));
    uint64_t pass = 0;
    for (const MemberKey& k : keys) {
      TRY(cancel_point(pass++, 16));
      if (k.is_symbol ? used.symbols.contains(k.symbol)
                      : used.strings.contains(std::string(k.text.as_string())))
        continue;
      std::optional<Property> desc = TRY(own_property_by_key(source, k));
      if (!desc || !desc->enumerable()) continue;
      JsValue v = TRY(get_by_key(source, k));
      if (k.is_symbol) {
        heap.set_sym(rest, k.symbol, std::move(v));
        continue;
      }
      auto r = heap.set(rest, k.text.as_string(), std::move(v));
      if (!r) return std::unexpected(heap_error(r.error()));
    }
    return JsValue::object(rest);
  }
  // Primitives give an empty object; a function gives its own properties.
  std::optional<ObjId> props = object_props_of(source);
  if (!props) return JsValue::object(rest);
  if (!heap.obj(*props).is_array() && typed_array_key_count(*props) == 0) {
    // The table's enumerable keys are atoms already: each one copied is read from its slot
    // (a getter, or a key a getter has since deleted, through [[Get]]) and set on the new
    // object by its atom, whose table grows as it goes.
    std::vector<uint32_t> atoms = heap.ordered_atoms(*props, true);
    TRY(charge(9 * atoms.size()));
    uint64_t pass = 0;
    for (uint32_t a : atoms) {
      TRY(cancel_point(pass++, 9));
      std::string_view key = heap.interner().text(a);
      if (!used.strings.empty() && used.strings.contains(std::string(key))) continue;
      const object::PropSlot* slot = heap.own_slot_atom(*props, a);
      JsValue v;
      if (slot != nullptr && (slot->attrs() & object::kAccessor) == 0) {
        v = slot->value;
      } else {
        v = TRY(get_with_receiver(*props, key, source));
      }
      auto r = heap.set_atom(rest, a, std::move(v));
      if (!r) return std::unexpected(heap_error(r.error()));
    }
  } else {
    std::vector<std::string> keys = TRY(own_enumerable_string_keys(*props));
    // Listing paid for the keys; each one copied is also read and defined on the new
    // object under its key as text, in a table that grows as it goes.
    TRY(charge(kIndexPropertySteps * keys.size()));
    uint64_t pass = 0;
    for (const std::string& key : keys) {
      TRY(cancel_point(pass++, kIndexPropertySteps));
      if (used.strings.contains(key)) continue;
      JsValue v = TRY(get_with_receiver(*props, key, source));
      auto r = heap.set(rest, key, std::move(v));
      if (!r) return std::unexpected(heap_error(r.error()));
    }
  }
  for (uint32_t sym : heap.own_symbols(*props)) {
    if (used.symbols.contains(sym)) continue;
    auto p = heap.get_own_property_sym(*props, sym);
    if (!p || !p->enumerable()) continue;
    JsValue v = TRY(get_property_sym(source, sym));
    heap.set_sym(rest, sym, std::move(v));
  }
  return JsValue::object(rest);
}

JsResult<JsValue> Interpreter::pattern_default(const ast::Expr& default_value,
                                               const ast::BindingPattern& target, EnvId env) {
  JsValue v = TRY(eval(default_value, env));
  if (auto* id = target.get_if<ast::BindingPattern::Ident>()) {
    if (ast::is_anonymous_function_definition(&default_value)) set_function_name(v, id->name);
  }
  return v;
}

JsResult<void> Interpreter::bind_pattern(const ast::BindingPattern& pattern, JsValue value,
                                         ast::VarKind kind, EnvId env) {
  if (!native_stack_ok()) [[unlikely]]
    return std::unexpected(JsError::range_error(kStackOverflowText));
  switch (pattern.type) {
    case ast::PatternKind::Ident: {
      const auto& id = pattern.as<ast::BindingPattern::Ident>();
      if (kind != ast::VarKind::Var) {
        initialize_binding(id, env, std::move(value));
        return {};
      }
      return set_var_binding(id.name, std::move(value), env);
    }
    case ast::PatternKind::Object: {
      const auto& o = pattern.as<ast::BindingPattern::Object>();
      if (value.is_nullish()) return std::unexpected(nullish_destructure());
      // The keys taken are only needed by a rest element; a key written as a name or a
      // string is read by its text.
      UsedKeySet used;
      for (const ast::ObjectPatternProperty& prop : o.properties) {
        JsValue v;
        if (!o.rest && (prop.key.kind == ast::PropKeyKind::Ident ||
                        prop.key.kind == ast::PropKeyKind::String)) {
          v = TRY(get_property(value, prop.key.text));
        } else {
          MemberKey key = TRY(prop_key_pk(prop.key, env));
          v = TRY(get_member(value, key));
          if (o.rest) used.add(key);
        }
        if (v.is_undefined() && prop.default_value != nullptr) {
          v = TRY(pattern_default(*prop.default_value, *prop.target, env));
        }
        TRY(bind_pattern(*prop.target, std::move(v), kind, env));
      }
      if (!o.rest) return {};
      JsValue rest = TRY(copy_rest_object(value, used));
      if (kind != ast::VarKind::Var) {
        envs.initialize(env, *o.rest, std::move(rest));
        return {};
      }
      return set_var_binding(*o.rest, std::move(rest), env);
    }
    case ast::PatternKind::Array:
      return bind_array_pattern(pattern.as<ast::BindingPattern::Array>(), std::move(value), kind,
                                env);
  }
  return {};
}

JsResult<void> Interpreter::bind_array_pattern(const ast::BindingPattern::Array& a, JsValue value,
                                               ast::VarKind kind, EnvId env) {
  PatternIterator iter(*this);
  TRY(iter.open(value));
  return bind_array_elements(a, iter, kind, env);
}

JsResult<void> Interpreter::bind_array_elements(const ast::BindingPattern::Array& a,
                                                PatternIterator& iter, ast::VarKind kind,
                                                EnvId env) {
  bool done = false;
  // An error of the iterator itself (next) is returned without closing it; an error of a
  // default or a nested binding closes it with that error.
  auto element = [&](const std::optional<ast::BindingElement>& el) -> JsResult<void> {
    JsValue v;
    if (!done) {
      auto step = iter.step();
      if (!step) {
        done = true;  // never close after the iterator failed
        return std::unexpected(std::move(step).error());
      }
      if (*step) {
        v = std::move(**step);
      } else {
        done = true;
      }
    }
    if (!el) return {};
    return bind_element(*el, std::move(v), kind, env);
  };
  for (const auto& el : a.elements) {
    auto r = element(el);
    if (!r) {
      if (done) return r;
      return iter.close(std::move(r));
    }
  }
  if (a.rest != nullptr) {
    std::vector<JsValue> values;
    while (!done) {
      auto step = TRY(iter.step());
      if (!step) break;
      values.push_back(std::move(*step));
      TRY(check_allocation());
    }
    ObjId arr = heap.alloc_array(*intrinsic_object(Intrinsic::ArrayPrototype), std::move(values));
    return bind_pattern(*a.rest, JsValue::object(arr), kind, env);
  }
  if (done) return {};
  return iter.close(JsResult<void>());
}

JsResult<void> Interpreter::bind_element(const ast::BindingElement& el, JsValue value,
                                         ast::VarKind kind, EnvId env) {
  if (value.is_undefined() && el.default_value != nullptr) {
    value = TRY(pattern_default(*el.default_value, *el.pattern, env));
  }
  return bind_pattern(*el.pattern, std::move(value), kind, env);
}

JsResult<void> Interpreter::assign_destructure(const ast::Expr& target, JsValue value, EnvId env) {
  if (!native_stack_ok()) [[unlikely]]
    return std::unexpected(JsError::range_error(kStackOverflowText));
  if (auto* o = target.get_if<ast::Expr::Object>()) {
    if (value.is_nullish()) return std::unexpected(nullish_destructure());
    // The keys taken are only needed by a rest element, which comes last.
    const bool has_rest =
        !o->members.empty() && o->members.back().kind == ast::ObjectMemberKind::Spread;
    UsedKeySet used;
    for (const ast::ObjectMember& m : o->members) {
      switch (m.kind) {
        case ast::ObjectMemberKind::Property: {
          MemberKey key = TRY(prop_key_pk(m.key, env));
          const ast::Expr* element = m.value;
          const ast::Expr* inner = element;
          if (auto* as = element->get_if<ast::Expr::Assign>()) {
            if (as->op == ast::AssignOp::Assign) inner = as->target;
          }
          std::optional<Ref> ref;
          if (!is_literal_pattern(inner)) ref = TRY(eval_ref(*inner, env));
          JsValue v = TRY(get_member(value, key));
          if (has_rest) used.add(key);
          TRY(destructuring_assign(*element, ref ? &*ref : nullptr, std::move(v), env));
          break;
        }
        case ast::ObjectMemberKind::Spread: {
          JsValue rest = TRY(copy_rest_object(value, used));
          TRY(assign_target_expr(*m.value, std::move(rest), env));
          break;
        }
        case ast::ObjectMemberKind::Accessor:
          return std::unexpected(JsError::syntax_error("invalid destructuring assignment target"));
      }
    }
    return {};
  }
  if (auto* a = target.get_if<ast::Expr::Array>()) return assign_array_pattern(*a, value, env);
  Ref ref = TRY(eval_ref(target, env));
  return put_ref(ref, std::move(value), env);
}

JsResult<void> Interpreter::assign_array_pattern(const ast::Expr::Array& a, const JsValue& value,
                                                 EnvId env) {
  PatternIterator iter(*this);
  TRY(iter.open(value));
  return assign_array_elements(a, iter, env);
}

JsResult<void> Interpreter::assign_array_elements(const ast::Expr::Array& a, PatternIterator& iter,
                                                  EnvId env) {
  bool done = false;
  auto step_value = [&]() -> JsResult<JsValue> {
    if (done) return JsValue();
    auto step = iter.step();
    if (!step) {
      done = true;
      return std::unexpected(std::move(step).error());
    }
    if (!*step) {
      done = true;
      return JsValue();
    }
    return std::move(**step);
  };
  for (const ast::Expr* el : a.elements) {
    if (el == nullptr) {
      TRY(step_value());
      continue;
    }
    if (auto* spread = el->get_if<ast::Expr::Spread>()) {
      std::vector<JsValue> values;
      while (!done) {
        JsValue v = TRY(step_value());
        if (done) break;
        values.push_back(std::move(v));
        TRY(check_allocation());
      }
      ObjId arr = heap.alloc_array(*intrinsic_object(Intrinsic::ArrayPrototype), std::move(values));
      return assign_target_expr(*spread->argument, JsValue::object(arr), env);
    }
    const ast::Expr* inner = el;
    if (auto* as = el->get_if<ast::Expr::Assign>()) {
      if (as->op == ast::AssignOp::Assign) inner = as->target;
    }
    // The reference comes before the step; its errors, a default's and a nested
    // assignment's close the iterator (unless it is done), the iterator's own do not.
    std::optional<Ref> ref;
    if (!is_literal_pattern(inner)) {
      auto r = eval_ref(*inner, env);
      if (!r) {
        if (done) return std::unexpected(std::move(r).error());
        return iter.close(std::unexpected(std::move(r).error()));
      }
      ref = std::move(*r);
    }
    JsValue v = TRY(step_value());
    auto r = destructuring_assign(*el, ref ? &*ref : nullptr, std::move(v), env);
    if (!r) {
      if (done) return r;
      return iter.close(std::move(r));
    }
  }
  if (done) return {};
  return iter.close(JsResult<void>());
}

JsResult<void> Interpreter::destructuring_assign(const ast::Expr& element, Ref* ref, JsValue value,
                                                 EnvId env) {
  const ast::Expr* target = &element;
  if (auto* as = element.get_if<ast::Expr::Assign>()) {
    if (as->op == ast::AssignOp::Assign) {
      target = as->target;
      if (value.is_undefined()) {
        value = TRY(eval(*as->value, env));
        if (auto* id = target->get_if<ast::Expr::Ident>()) {
          if (ast::is_anonymous_function_definition(as->value)) set_function_name(value, id->name);
        }
      }
    }
  }
  if (is_literal_pattern(target)) return assign_destructure(*target, std::move(value), env);
  if (ref == nullptr) {
    Ref own = TRY(eval_ref(*target, env));
    return put_ref(own, std::move(value), env);
  }
  return put_ref(*ref, std::move(value), env);
}

JsResult<void> Interpreter::assign_target_expr(const ast::Expr& element, JsValue value, EnvId env) {
  const ast::Expr* inner = &element;
  if (auto* as = element.get_if<ast::Expr::Assign>()) {
    if (as->op == ast::AssignOp::Assign) inner = as->target;
  }
  if (is_literal_pattern(inner))
    return destructuring_assign(element, nullptr, std::move(value), env);
  Ref ref = TRY(eval_ref(*inner, env));
  return destructuring_assign(element, &ref, std::move(value), env);
}

}  // namespace fenk_js_engine::interpreter
