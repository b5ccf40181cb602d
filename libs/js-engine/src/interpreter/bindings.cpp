// Identifiers and binding writes: environment bindings by position or by name, the
// objects of enclosing `with` statements, and the global object as the last resort.

#include <atomic>
#include <string>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

namespace {

JsError not_defined(std::string_view name) {
  return JsError::reference_error(std::string(name) + " is not defined");
}

JsError dead_zone(std::string_view name) {
  return JsError::reference_error("Cannot access '" + std::string(name) +
                                  "' before initialization");
}

JsError assign_to_const(std::string_view name) {
  return JsError::type_error("Assignment to constant variable '" + std::string(name) + "'");
}

JsError binding_error(env::BindingError e, std::string_view name) {
  switch (e) {
    case env::BindingError::Uninitialized:
      return dead_zone(name);
    case env::BindingError::AssignToConst:
      return assign_to_const(name);
    case env::BindingError::NotFound:
      break;
  }
  return not_defined(name);
}

}  // namespace

const JsValue* Interpreter::global_leaf_binding(const ast::Expr::Ident& id, EnvId env) {
  if (id.resolved.global == 0 || verify_resolution || envs.rec(env).in_with) return nullptr;
  const JsValue* b = global_memo_slot(id.memo);
  return b != nullptr && (b->aux() & env::kInitialized) != 0 ? b : nullptr;
}

JsResult<std::optional<JsValue>> Interpreter::global_read(std::string_view name, uint32_t hash) {
  object::PropSlot* slot = heap.own_slot_hashed(global_object, name, hash);
  if (slot == nullptr) return std::optional<JsValue>();
  if ((slot->attrs() & object::kAccessor) == 0) return std::optional<JsValue>(slot->value);
  JsValue getter = object::accessor_getter(*slot);
  if (!getter.is_function()) return std::optional<JsValue>(JsValue());
  JsValue v = TRY(call_function(getter.as_function(), JsValue::object(global_object), {}));
  return std::optional<JsValue>(std::move(v));
}

JsResult<bool> Interpreter::global_write(std::string_view name, JsValue value) {
  // The global object and its chain are ordinary objects unless a script put a proxy
  // there; then the general [[Set]] decides.
  for (ObjId cur = global_object;;) {
    if (heap.internal_as<object::Internal>(cur, object::InternalKind::Proxy) != nullptr) {
      return set_on_object(global_object, name, std::move(value), JsValue::object(global_object));
    }
    auto next = heap.proto_of(cur);
    if (!next) break;
    cur = *next;
  }
  object::PropLookup found = heap.lookup(global_object, name);
  switch (found.kind) {
    case object::PropLookup::Kind::Accessor:
      if (!found.setter.is_function()) return false;
      TRY(call_function(found.setter.as_function(), JsValue::object(global_object),
                        std::span<const JsValue>(&value, 1)));
      return true;
    case object::PropLookup::Kind::Data:
      if (!found.writable) return false;
      break;
    case object::PropLookup::Kind::Absent:
      break;
  }
  if (!heap.has_own(global_object, name) && heap.obj(global_object).non_extensible) return false;
  auto r = heap.set(global_object, name, std::move(value));
  if (!r) return std::unexpected(heap_error(r.error()));
  return true;
}

object::PropSlot* Interpreter::global_var_property(std::string_view name, uint32_t hash) {
  object::PropSlot* prop = heap.own_slot_hashed(global_object, name, hash);
  if (prop == nullptr || !global_binding_is_property(name)) return nullptr;
  return prop;
}

object::PropSlot* Interpreter::global_var_property_at(uint32_t slot, std::string_view name) {
  if (slot >= global_atoms_.size()) global_atoms_.resize(size_t{slot} + 1, 0);
  uint32_t& known = global_atoms_[slot];
  if (known == 0) {
    const env::Environment& g = envs.rec(global_env);
    auto atom = heap.interner().find_hashed(name, g.shape->names[slot].hash);
    // A name never interned is the key of no property.
    if (!atom) return nullptr;
    known = global_binding_is_property(name) ? *atom + 1 : kLexicalGlobal;
  }
  if (known == kLexicalGlobal) return nullptr;
  return heap.own_slot_atom(global_object, known - 1);
}

JsResult<bool> Interpreter::global_var_refuses(const object::PropSlot* prop,
                                               std::string_view name, EnvId env) {
  if (prop == nullptr || (prop->attrs() & (object::kAccessor | object::kWritable)) != 0)
    return false;
  if (envs.is_strict(env)) {
    return std::unexpected(
        JsError::type_error("Cannot assign to read-only property '" + std::string(name) + "'"));
  }
  return true;
}

JsResult<void> Interpreter::store_global_binding(JsValue* b, object::PropSlot* prop,
                                                 std::string_view name, JsValue value,
                                                 EnvId env) {
  if (TRY(global_var_refuses(prop, name, env))) return {};
  *b = std::move(value);
  return mirror_global_prop(prop, name, *b);
}

JsResult<void> Interpreter::mirror_global_prop(object::PropSlot* slot, std::string_view name,
                                               const JsValue& value) {
  if (slot == nullptr) return {};
  if ((slot->attrs() & object::kAccessor) == 0) {
    // [[Set]] stops at an own data property, whatever the chain holds: a writable one
    // takes the value in place, a read-only one refuses.
    if ((slot->attrs() & object::kWritable) != 0) slot->value = value;
    return {};
  }
  TRY(global_write(name, value));
  return {};
}

JsResult<void> Interpreter::check_resolution(std::string_view name, const ast::Resolution& r,
                                             EnvId env) {
  bool same = !envs.rec(env).in_with;
  if (same && r.resolved == 0) {
    // A global identifier: lookup by name finds nothing before the global record.
    auto found = envs.find(env, name, envs.hash(name));
    same = !found || found->env == global_env;
  } else if (same) {
    // The position must name the very binding that lookup by name finds.
    EnvId holder = env;
    for (uint32_t i = 0; same && i < r.hops; ++i) {
      holder = envs.rec(holder).parent;
      same = holder != env::kNoEnv;
    }
    if (same) {
      auto found = envs.find(env, name, envs.hash(name));
      const env::Environment& e = envs.rec(holder);
      same = found && found->env == holder && r.slot < e.cap && found->slot == &e.bindings[r.slot];
    }
  }
  if (same) return {};
  return std::unexpected(JsError::fatal("resolver mismatch: " + std::string(name)));
}

JsResult<JsValue> Interpreter::eval_ident(const ast::Expr::Ident& id, EnvId env) {
  const ast::Resolution& r = id.resolved;
  if (verify_resolution || envs.rec(env).in_with) [[unlikely]]
    return eval_ident(id.name, r, env, &id.memo);
  if (r.resolved != 0) {
    if (const JsValue* b = envs.binding_at(env, r.hops, r.slot)) {
      if ((b->aux() & env::kInitialized) == 0) [[unlikely]]
        return std::unexpected(dead_zone(id.name));
      return *b;
    }
  } else if (r.global != 0) {
    // No record between `env` and the global one declares the name (the resolver's
    // contract), so the global binding the name found last is the one it finds now, while
    // it is still declared.
    if (const JsValue* b = global_memo_slot(id.memo)) {
      if ((b->aux() & env::kInitialized) == 0) return std::unexpected(dead_zone(id.name));
      return *b;
    }
  }
  return eval_ident(id.name, r, env, &id.memo);
}

JsResult<JsValue> Interpreter::eval_ident(std::string_view name, const ast::Resolution& r,
                                          EnvId env, uint64_t* memo) {
  if (verify_resolution && (r.resolved != 0 || r.global != 0)) [[unlikely]]
    TRY(check_resolution(name, r, env));
  if (envs.rec(env).in_with) return read_binding_with(name, env);
  if (r.resolved != 0) {
    if (const JsValue* b = envs.binding_at(env, r.hops, r.slot)) {
      if ((b->aux() & env::kInitialized) == 0) return std::unexpected(dead_zone(name));
      return *b;
    }
  }
  uint32_t hash = envs.hash(name);
  if (auto found = envs.find(env, name, hash)) {
    remember_global(memo, r, *found);
    if ((found->slot->aux() & env::kInitialized) == 0) return std::unexpected(dead_zone(name));
    return *found->slot;
  }
  std::optional<JsValue> g = TRY(global_read(name, hash));
  if (g) return std::move(*g);
  return std::unexpected(not_defined(name));
}

JsResult<bool> Interpreter::with_has_binding(const JsValue& object, std::string_view name) {
  if (!TRY(has_property(object, name))) return false;
  JsValue unscopables = TRY(get_property_sym(object, sym(WellKnown::Unscopables)));
  if (unscopables.is_object_like()) {
    JsValue blocked = TRY(get_property(unscopables, name));
    return !blocked.to_boolean();
  }
  return true;
}

JsResult<JsValue> Interpreter::read_binding_with(std::string_view name, EnvId env) {
  for (EnvId id = env; id != env::kNoEnv;) {
    if (auto w = envs.with_object(id)) {
      if (TRY(with_has_binding(*w, name))) return get_property(*w, name);
    } else if (envs.has_own(id, name)) {
      auto v = envs.get(id, name);
      if (!v) return std::unexpected(dead_zone(name));
      return std::move(*v);
    }
    id = envs.rec(id).parent;
  }
  std::optional<JsValue> g = TRY(global_read(name, envs.hash(name)));
  if (g) return std::move(*g);
  return std::unexpected(not_defined(name));
}

JsResult<void> Interpreter::write_binding(std::string_view name, const ast::Resolution& r,
                                          JsValue value, EnvId env, uint64_t* memo) {
  if (verify_resolution) [[unlikely]] {
    if (r.resolved != 0 || r.global != 0) TRY(check_resolution(name, r, env));
    memo = nullptr;
  }
  if (envs.rec(env).in_with) return write_binding_with(name, std::move(value), env);
  if (memo != nullptr && r.global != 0) {
    // As for reads: the slot the name was found in last is the binding it finds now while
    // it is declared. Only a live mutable binding is written here; a dead zone or a const
    // goes by name for its error (or its silent refusal).
    if (JsValue* b = global_memo_slot(*memo)) {
      constexpr uint8_t kLive = env::kMutable | env::kInitialized;
      if ((b->aux() & kLive) == kLive) {
        auto slot = static_cast<uint32_t>(b - envs.rec(global_env).bindings);
        return store_global_binding(b, global_var_property_at(slot, name), name,
                                    std::move(value), env);
      }
    }
  } else if (r.resolved != 0) {
    EnvId holder = env;
    if (JsValue* b = envs.binding_at(env, r.hops, r.slot, &holder)) {
      uint8_t bits = b->aux();
      if ((bits & env::kInitialized) == 0) return std::unexpected(dead_zone(name));
      // A refused const write goes on to the name path, which knows the bindings whose
      // sloppy-mode writes are silently ignored (a named function expression's own name).
      if ((bits & env::kMutable) != 0) {
        if (holder == global_env) {
          return store_global_binding(b, global_var_property(name, envs.hash(name)), name,
                                      std::move(value), env);
        }
        *b = std::move(value);
        return {};
      }
    }
  }
  uint32_t hash = envs.hash(name);
  auto found = envs.find(env, name, hash);
  if (found) {
    uint8_t bits = found->slot->aux();
    if ((bits & env::kInitialized) == 0) return std::unexpected(dead_zone(name));
    if ((bits & env::kMutable) == 0) {
      if ((bits & env::kSilentConst) != 0 && !envs.is_strict(env)) return {};
      return std::unexpected(assign_to_const(name));
    }
    remember_global(memo, r, *found);
    if (found->env == global_env) {
      return store_global_binding(found->slot, global_var_property(name, hash), name,
                                  std::move(value), env);
    }
    *found->slot = std::move(value);
    return {};
  }
  return write_global_fallback(name, std::move(value), env);
}

JsResult<void> Interpreter::write_global_fallback(std::string_view name, JsValue value, EnvId env) {
  // Strict code may write a property the global object already has; only a name found
  // nowhere is the ReferenceError.
  if (envs.is_strict(env)) {
    if (heap.own_slot_mut(global_object, name) == nullptr) {
      return std::unexpected(not_defined(name));
    }
    if (!TRY(global_write(name, std::move(value)))) {
      return std::unexpected(
          JsError::type_error("Cannot assign to read-only property '" + std::string(name) + "'"));
    }
    return {};
  }
  TRY(global_write(name, std::move(value)));
  return {};
}

JsResult<void> Interpreter::write_binding_with(std::string_view name, JsValue value, EnvId env) {
  for (EnvId id = env; id != env::kNoEnv;) {
    if (auto w = envs.with_object(id)) {
      if (TRY(with_has_binding(*w, name))) return set_property(*w, name, std::move(value));
    } else if (envs.has_own(id, name)) {
      object::PropSlot* prop =
          id == global_env ? global_var_property(name, envs.hash(name)) : nullptr;
      if (TRY(global_var_refuses(prop, name, env))) return {};
      auto done = envs.set(id, name, value);
      if (!done) return std::unexpected(binding_error(done.error(), name));
      return mirror_global_prop(prop, name, value);
    }
    id = envs.rec(id).parent;
  }
  return write_global_fallback(name, std::move(value), env);
}

JsResult<void> Interpreter::set_var_binding(std::string_view name, JsValue value, EnvId env) {
  if (envs.rec(env).in_with) return write_binding_with(name, std::move(value), env);
  uint32_t hash = envs.hash(name);
  auto found = envs.find(env, name, hash);
  if (!found) {
    // A global `var` whose name the global object already had, or whose property has
    // gone or become an accessor since, is that property alone.
    if (global_var_names_.contains(name)) return write_global_fallback(name, std::move(value), env);
    return {};
  }
  // The binding was made by hoisting; a store that the binding refuses is dropped.
  uint8_t bits = found->slot->aux();
  if ((bits & env::kInitialized) == 0 || (bits & env::kMutable) == 0) return {};
  if (found->env == global_env) {
    return store_global_binding(found->slot, global_var_property(name, hash), name,
                                std::move(value), env);
  }
  *found->slot = std::move(value);
  return {};
}

JsResult<void> Interpreter::set_var_binding(const ast::BindingPattern::Ident& id, JsValue value,
                                            EnvId env) {
  const ast::Resolution& r = id.resolved;
  if (r.resolved != 0) {
    if (verify_resolution) [[unlikely]]
      TRY(check_resolution(id.name, r, env));
    EnvId holder = env;
    JsValue* b = envs.rec(env).in_with ? nullptr : envs.binding_at(env, r.hops, r.slot, &holder);
    if (b != nullptr) {
      // As by name: a store that the binding refuses is dropped.
      uint8_t bits = b->aux();
      if ((bits & env::kInitialized) == 0 || (bits & env::kMutable) == 0) return {};
      if (holder == global_env) {
        return store_global_binding(b, global_var_property(id.name, envs.hash(id.name)),
                                    id.name, std::move(value), env);
      }
      *b = std::move(value);
      return {};
    }
  }
  return set_var_binding(id.name, std::move(value), env);
}

JsResult<void> Interpreter::bind_name(std::string_view name, JsValue value, bool lexical,
                                      EnvId env) {
  if (lexical) {
    envs.initialize(env, name, std::move(value));
    return {};
  }
  return set_var_binding(name, std::move(value), env);
}

}  // namespace fenk_js_engine::interpreter
