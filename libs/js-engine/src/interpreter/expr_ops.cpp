// Operators in expressions: evaluation order, short circuits, typeof of undeclared names,
// delete, `in`, updates and (compound, logical) assignments.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "builtins/array/array_support.h"
#include "fenk_js_engine/interpreter.h"
#include "interpreter/bigint_ops.h"
#include "interpreter/local_updates.h"
#include "interpreter/property_keys.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {

namespace {

bool is_pattern_literal(const ast::Expr* e) {
  return e->type == ast::ExprKind::Object || e->type == ast::ExprKind::Array;
}

// The tick and the store of `o[k] = v` when `o` is the typed array `id` and `k` the Number
// `index`, as typed_array_put makes them: a Number into an array whose view is remembered
// and still valid is written without the object and buffer lookups. False, with nothing
// done, when `id` is no typed array.
[[gnu::always_inline]] inline JsResult<bool> put_typed_element(Interpreter& in, ObjId id,
                                                               double index, const JsValue& v) {
  const auto* t = in.heap.internal_as<object::TypedArraySlot>(id, object::InternalKind::TypedArray);
  if (t == nullptr) return false;
  const Interpreter::TypedView* view = nullptr;
  if (v.is_number() && in.numeric_fast_paths) {
    view = in.cached_typed_view(id);
    if (view == nullptr) view = in.find_typed_view(id);
  }
  TRY(in.tick());
  if (view == nullptr) {
    TRY(typed_array_put(in, id, *t, index, v));
  } else if (uint8_t* p = view_element_bytes(*view, index)) {
    typed_array::store_number(p, static_cast<typed_array::TypedArrayKind>(view->kind),
                              v.as_number());
  }
  return true;
}

}  // namespace

JsResult<JsValue> Interpreter::eval_binary(const ast::Expr::Binary& e, EnvId env) {
  return binary_value(e, env);
}

JsResult<JsValue> Interpreter::eval_binary_general(const ast::Expr::Binary& e, EnvId env) {
  JsValue l = TRY(eval_operand(*e.left, env));
  JsValue r = TRY(eval_operand(*e.right, env));
  if (l.is_number() && r.is_number()) {
    // The Number cases of add, numeric_op, bitwise_op, relational and the equalities, in
    // place.
    double a = l.as_number();
    double b = r.as_number();
    switch (e.op) {
      case ast::BinaryOp::Add:
        return JsValue::number(a + b);
      case ast::BinaryOp::Sub:
        return JsValue::number(a - b);
      case ast::BinaryOp::Mul:
        return JsValue::number(a * b);
      case ast::BinaryOp::Div:
        return JsValue::number(a / b);
      case ast::BinaryOp::Rem:
        if (double m; int32_remainder(a, b, m)) return JsValue::number(m);
        break;
      case ast::BinaryOp::BitAnd:
        return JsValue::number(to_int32_fast(a) & to_int32_fast(b));
      case ast::BinaryOp::BitOr:
        return JsValue::number(to_int32_fast(a) | to_int32_fast(b));
      case ast::BinaryOp::BitXor:
        return JsValue::number(to_int32_fast(a) ^ to_int32_fast(b));
      case ast::BinaryOp::Shl:
        return JsValue::number(static_cast<int32_t>(static_cast<uint32_t>(to_int32_fast(a))
                                                    << (to_uint32_fast(b) & 31u)));
      case ast::BinaryOp::Shr:
        return JsValue::number(to_int32_fast(a) >> (to_uint32_fast(b) & 31u));
      case ast::BinaryOp::UShr:
        return JsValue::number(to_uint32_fast(a) >> (to_uint32_fast(b) & 31u));
      case ast::BinaryOp::Eq:
        return JsValue::boolean(a == b);
      case ast::BinaryOp::NotEq:
        return JsValue::boolean(a != b);
      case ast::BinaryOp::Lt:
        return JsValue::boolean(a < b);
      case ast::BinaryOp::Gt:
        return JsValue::boolean(a > b);
      case ast::BinaryOp::LtEq:
        return JsValue::boolean(a <= b);
      case ast::BinaryOp::GtEq:
        return JsValue::boolean(a >= b);
      case ast::BinaryOp::StrictEq:
        return JsValue::boolean(a == b);
      case ast::BinaryOp::StrictNotEq:
        return JsValue::boolean(a != b);
      default:
        break;
    }
  }
  switch (e.op) {
    case ast::BinaryOp::Add:
      return add(std::move(l), std::move(r));
    case ast::BinaryOp::Sub:
    case ast::BinaryOp::Mul:
    case ast::BinaryOp::Div:
    case ast::BinaryOp::Rem:
    case ast::BinaryOp::Exp:
      return numeric_op(
          std::move(l), std::move(r),
          static_cast<uint8_t>(static_cast<int>(e.op) - static_cast<int>(ast::BinaryOp::Sub)));
    case ast::BinaryOp::Eq:
      return JsValue::boolean(TRY(abstract_equals(l, r)));
    case ast::BinaryOp::NotEq:
      return JsValue::boolean(!TRY(abstract_equals(l, r)));
    case ast::BinaryOp::StrictEq:
      return JsValue::boolean(strict_equals(l, r));
    case ast::BinaryOp::StrictNotEq:
      return JsValue::boolean(!strict_equals(l, r));
    case ast::BinaryOp::Lt:
    case ast::BinaryOp::Gt:
    case ast::BinaryOp::LtEq:
    case ast::BinaryOp::GtEq:
      return relational(
          std::move(l), std::move(r),
          static_cast<uint8_t>(static_cast<int>(e.op) - static_cast<int>(ast::BinaryOp::Lt)));
    case ast::BinaryOp::InstanceOf:
      return instanceof (l, std::move(r));
    case ast::BinaryOp::In: {
      if (auto proxy = as_proxy(r)) {
        MemberKey key = l.is_symbol() ? MemberKey::sym(l.as_symbol())
                                      : MemberKey::str(TRY(coerce_to_string(l)));
        return JsValue::boolean(TRY(proxy_has(*proxy, key)));
      }
      std::optional<ObjId> target = object_props_of(r);
      if (!target) {
        return std::unexpected(JsError::type_error("Cannot use 'in' to search a non-object (" +
                                                   std::string(r.type_of()) + ")"));
      }
      if (l.is_symbol())
        return JsValue::boolean(TRY(has_key(*target, MemberKey::sym(l.as_symbol()))));
      JsValue key = TRY(coerce_to_string(l));
      return JsValue::boolean(TRY(has_key(*target, MemberKey::str(std::move(key)))));
    }
    case ast::BinaryOp::BitAnd:
    case ast::BinaryOp::BitOr:
    case ast::BinaryOp::BitXor:
    case ast::BinaryOp::Shl:
    case ast::BinaryOp::Shr:
    case ast::BinaryOp::UShr:
      return bitwise_op(
          std::move(l), std::move(r),
          static_cast<uint8_t>(static_cast<int>(e.op) - static_cast<int>(ast::BinaryOp::BitAnd)));
  }
  return JsValue();
}

JsResult<JsValue> Interpreter::eval_logical(const ast::Expr::Logical& e, EnvId env) {
  JsValue l = TRY(eval(*e.left, env));
  switch (e.op) {
    case ast::LogicalOp::And:
      if (!l.to_boolean()) return l;
      break;
    case ast::LogicalOp::Or:
      if (l.to_boolean()) return l;
      break;
    case ast::LogicalOp::Nullish:
      if (!l.is_nullish()) return l;
      break;
  }
  return eval(*e.right, env);
}

JsResult<JsValue> Interpreter::eval_unary(const ast::Expr::Unary& e, EnvId env) {
  switch (e.op) {
    case ast::UnaryOp::TypeOf:
      return eval_typeof(e, env);
    case ast::UnaryOp::Delete:
      return eval_delete(e, env);
    default:
      break;
  }
  JsValue v = TRY(eval(*e.operand, env));
  switch (e.op) {
    case ast::UnaryOp::Neg: {
      JsValue n = TRY(coerce_to_numeric(v));
      if (n.is_bigint()) return bigint_negate(*this, n);
      return JsValue::number(-n.as_number());
    }
    case ast::UnaryOp::Plus:
      return JsValue::number(TRY(coerce_to_number(v)));
    case ast::UnaryOp::Not:
      return JsValue::boolean(!v.to_boolean());
    case ast::UnaryOp::BitNot: {
      JsValue n = TRY(coerce_to_numeric(v));
      if (n.is_bigint()) return bigint_not(*this, n);
      return JsValue::number(~to_int32(n.as_number()));
    }
    case ast::UnaryOp::Void:
      return JsValue();
    default:
      break;
  }
  return JsValue();
}

[[gnu::noinline]] JsResult<JsValue> Interpreter::eval_typeof(const ast::Expr::Unary& e, EnvId env) {
  if (const auto* id = e.operand->get_if<ast::Expr::Ident>()) {
    bool resolvable = false;
    if (envs.rec(env).in_with) {
      for (EnvId cur = env; cur != env::kNoEnv && !resolvable; cur = envs.rec(cur).parent) {
        if (auto w = envs.with_object(cur)) {
          resolvable = TRY(with_has_binding(*w, id->name));
        } else {
          resolvable = envs.has_own(cur, id->name);
        }
      }
    } else {
      resolvable = envs.find(env, id->name).has_value();
    }
    if (!resolvable) resolvable = heap.has_own(global_object, id->name);
    if (!resolvable) return make_string("undefined");
  }
  JsValue v = TRY(eval(*e.operand, env));
  return make_string(v.type_of());
}

JsResult<bool> Interpreter::delete_identifier(std::string_view name, EnvId env) {
  if (!envs.rec(env).in_with) return true;
  for (EnvId cur = env; cur != env::kNoEnv; cur = envs.rec(cur).parent) {
    if (auto w = envs.with_object(cur)) {
      if (!TRY(with_has_binding(*w, name))) continue;
      if (auto proxy = as_proxy(*w)) return proxy_delete(*proxy, MemberKey::str(make_string(name)));
      if (auto o = object_props_of(*w)) return delete_str(*o, name);
      return true;
    }
    if (envs.has_own(cur, name)) return true;
  }
  return true;
}

[[gnu::noinline]] JsResult<JsValue> Interpreter::eval_delete(const ast::Expr::Unary& e, EnvId env) {
  const ast::Expr& operand = *e.operand;
  if (const auto* id = operand.get_if<ast::Expr::Ident>()) {
    return JsValue::boolean(TRY(delete_identifier(id->name, env)));
  }
  const auto* m = operand.get_if<ast::Expr::Member>();
  if (m == nullptr) return JsValue::boolean(true);
  JsValue base = TRY(eval(*m->object, env));
  if (m->optional && base.is_nullish()) return JsValue::boolean(true);
  MemberKey key = TRY(member_key_pk(m->property, env));
  if (base.is_nullish()) {
    return std::unexpected(JsError::type_error("Cannot delete property of " + base.to_js_string()));
  }
  bool deleted = true;
  if (auto proxy = as_proxy(base)) {
    deleted = TRY(proxy_delete(*proxy, key));
  } else if (auto o = object_props_of(base)) {
    deleted =
        key.is_symbol ? heap.delete_sym(*o, key.symbol) : delete_str(*o, key.text.as_string());
    TRY(pending_check());
  }
  if (!deleted && envs.is_strict(env)) {
    return std::unexpected(JsError::type_error("Cannot delete property in strict mode"));
  }
  return JsValue::boolean(deleted);
}

JsResult<JsValue> Interpreter::eval_update(const ast::Expr::Update& e, EnvId env) {
  if (const auto* id = e.target->get_if<ast::Expr::Ident>()) {
    // A resolved local binding holding a Number: the read, the step and the write of the
    // general path below, without the reference record.
    if (JsValue* b = live_local_slot(*id, env); b != nullptr && b->is_number()) {
      double old = b->as_number();
      double next = old + (e.op == ast::UpdateOp::Inc ? 1 : -1);
      *b = JsValue::number(next);
      return JsValue::number(e.prefix ? next : old);
    }
  }
  const auto* m = e.target->get_if<ast::Expr::Member>();
  if (m != nullptr && m->property.kind == ast::MemberPropKind::Name &&
      m->object->type != ast::ExprKind::Super) {
    // `o.name++` on an own writable data property holding a Number: the read's step and the
    // write's step of the general path below, and the new value stored in place.
    JsValue base = TRY(named_member_object(*m->object, env));
    object::PropSlot* slot = own_writable_slot(base, m->property);
    if (slot != nullptr && slot->value.is_number()) {
      TRY(tick());
      TRY(tick());
      double old = slot->value.as_number();
      double next = old + (e.op == ast::UpdateOp::Inc ? 1 : -1);
      slot->value = JsValue::number(next);
      return JsValue::number(e.prefix ? next : old);
    }
    Ref ref;
    ref.kind = Ref::Kind::Property;
    ref.name = m->property.name;
    ref.prop = &m->property;
    ref.base = std::move(base);
    return update_ref(e, ref, env);
  }
  if (m != nullptr && m->property.kind == ast::MemberPropKind::Computed &&
      m->object->type != ast::ExprKind::Super && numeric_fast_paths) {
    return update_element(e, *m, env);
  }
  Ref ref = TRY(eval_ref(*e.target, env));
  return update_ref(e, ref, env);
}

JsResult<JsValue> Interpreter::update_ref(const ast::Expr::Update& e, Ref& ref, EnvId env) {
  JsValue old = TRY(get_ref(ref, env));
  JsValue n = TRY(coerce_to_numeric(old));
  bool inc = e.op == ast::UpdateOp::Inc;
  JsValue next = n.is_bigint() ? TRY(bigint_step(*this, n, inc))
                               : JsValue::number(n.as_number() + (inc ? 1 : -1));
  TRY(put_ref(ref, next, env));
  return e.prefix ? next : n;
}

JsResult<JsValue> Interpreter::apply_compound(ast::AssignOp op, JsValue old_value, JsValue right) {
  switch (op) {
    case ast::AssignOp::AddAssign:
      return add(std::move(old_value), std::move(right));
    case ast::AssignOp::SubAssign:
      return numeric_op(std::move(old_value), std::move(right), 0);
    case ast::AssignOp::MulAssign:
      return numeric_op(std::move(old_value), std::move(right), 1);
    case ast::AssignOp::DivAssign:
      return numeric_op(std::move(old_value), std::move(right), 2);
    case ast::AssignOp::RemAssign:
      return numeric_op(std::move(old_value), std::move(right), 3);
    case ast::AssignOp::ExpAssign:
      return numeric_op(std::move(old_value), std::move(right), 4);
    case ast::AssignOp::ShlAssign:
      return bitwise_op(std::move(old_value), std::move(right), 3);
    case ast::AssignOp::ShrAssign:
      return bitwise_op(std::move(old_value), std::move(right), 4);
    case ast::AssignOp::UShrAssign:
      return bitwise_op(std::move(old_value), std::move(right), 5);
    case ast::AssignOp::BitAndAssign:
      return bitwise_op(std::move(old_value), std::move(right), 0);
    case ast::AssignOp::BitOrAssign:
      return bitwise_op(std::move(old_value), std::move(right), 1);
    case ast::AssignOp::BitXorAssign:
      return bitwise_op(std::move(old_value), std::move(right), 2);
    default:
      break;
  }
  return std::unexpected(JsError::fatal("compound assignment without an operator"));
}

// `name += value` where the binding holds a string: when the binding, the old value and a
// global variable's mirror property are the only owners of its buffer, the text is appended
// in place; every owner would receive the same new text anyway.
[[gnu::noinline]] JsResult<JsValue> Interpreter::add_assign_binding(const ast::Expr::Assign& e,
                                                                    EnvId env) {
  const auto& id = e.target->as<ast::Expr::Ident>();
  JsValue old = TRY(eval_ident(id, env));
  JsValue right = TRY(eval(*e.value, env));
  if (!old.is_string()) {
    JsValue next = TRY(add(std::move(old), std::move(right)));
    TRY(write_binding(id.name, id.resolved, next, env, &id.memo));
    return next;
  }
  JsValue rp =
      right.is_object_like() ? TRY(coerce_to_primitive(right, Hint::Default)) : std::move(right);
  JsValue rs = rp.is_string() ? std::move(rp) : TRY(coerce_to_string(rp));
  value::StrBuf* buf = old.str_buf();
  // A live local binding is found by its resolved place, fetched again now that the right
  // side has run. It may append in place when it still holds the buffer that was read and
  // nothing else does (the binding and `old`): the write below would store there.
  if (JsValue* b = builder_fast_paths ? live_local_slot(id, env) : nullptr) {
    if (b->is_string() && b->str_buf() == buf && buf->refs == 2) {
      TRY(check_string_size(uint64_t{buf->len} + rs.str_buf()->len));
      old = JsValue();
      JsValue current = std::move(*b);
      *b = value::concat_strings(&meter, std::move(current), rs.as_string(), rs.str_buf()->count);
      return *b;
    }
    JsValue next = TRY(concat(std::move(old), rs));
    TRY(write_binding(id.name, id.resolved, next, env, &id.memo));
    return next;
  }
  uint32_t hash = envs.hash(id.name);
  auto found = envs.find(env, id.name, hash);
  constexpr uint8_t kLive = env::kMutable | env::kInitialized;
  if (found && found->slot->is_string() && found->slot->str_buf() == buf &&
      (found->slot->aux() & kLive) == kLive) {
    uint32_t owners = 2;
    object::PropSlot* mirror = nullptr;
    bool shareable = true;
    if (found->env == global_env) {
      mirror = global_var_property(id.name, hash);
      if (mirror != nullptr) {
        shareable =
            (mirror->attrs() & (object::kAccessor | object::kWritable)) == object::kWritable &&
            mirror->value.is_string() && mirror->value.str_buf() == buf;
        owners = 3;
      }
    }
    if (shareable && buf->refs == owners) {
      TRY(check_string_size(uint64_t{buf->len} + rs.str_buf()->len));
      old = JsValue();
      if (mirror != nullptr) mirror->value = JsValue();
      JsValue& slot = *found->slot;
      JsValue current = std::move(slot);
      slot = value::concat_strings(&meter, std::move(current), rs.as_string(), rs.str_buf()->count);
      if (mirror != nullptr) mirror->value = slot;
      return slot;
    }
  }
  JsValue next = TRY(concat(std::move(old), rs));
  TRY(write_binding(id.name, id.resolved, next, env, &id.memo));
  return next;
}

JsResult<JsValue> Interpreter::assign_named(const ast::Expr::Assign& e,
                                            const ast::Expr::Member& m, EnvId env) {
  // Object, value, then the store; an own writable data property of an ordinary object
  // takes the value in place.
  JsValue base = TRY(named_member_object(*m.object, env));
  JsValue v = TRY(eval_value(*e.value, env));
  if (object::PropSlot* slot = hinted_own_slot(base, m.property)) {
    if ((slot->attrs() & (object::kAccessor | object::kWritable)) == object::kWritable &&
        base.as_object() != global_object) {
      TRY(tick());
      slot->value = v;
      return v;
    }
  } else if (TRY(put_named_plain(base, m.property, v))) {
    return v;
  }
  if (envs.is_strict(env)) {
    TRY(set_property_or_throw(base, m.property.name, v));
  } else {
    TRY(set_property(base, m.property.name, v));
  }
  return v;
}

JsResult<JsValue> Interpreter::assign_binding(const ast::Expr::Assign& e,
                                              const ast::Expr::Ident& id, EnvId env) {
  // A binding reference records only its name and position; the write finds the binding
  // after the value, as put_ref does.
  JsValue v = TRY(eval_value(*e.value, env));
  if (e.ident_target && ast::is_anonymous_function_definition(e.value))
    set_function_name(v, id.name);
  if (JsValue* b = live_local_slot(id, env)) {
    *b = v;
    return v;
  }
  TRY(write_binding(id.name, id.resolved, v, env, &id.memo));
  return v;
}

// The store of `o[k] = v` once all three are evaluated, for anything but a typed array with
// a Number key. Inline in assign_element's two paths.
[[gnu::always_inline]] inline JsResult<JsValue> Interpreter::store_element(JsValue base,
                                                                          JsValue key, JsValue v,
                                                                          EnvId env) {
  if (key.is_number() && base.is_object()) {
    // The direct element store put_ref would make first on a plain Array.
    if (auto k = array::small_index(key.as_number())) {
      JsValue stored = v;
      if (TRY(array::set_index_direct(*this, base, *k, stored))) return v;
    }
  }
  Ref ref;
  ref.kind = Ref::Kind::Computed;
  ref.base = std::move(base);
  ref.raw_key = std::move(key);
  TRY(put_ref(ref, v, env));
  return v;
}

// `o[k] = v` in the order of a reference: object, key, value, then the store. A typed array
// with a Number key stores the element without building the reference. Out of eval_assign,
// so that its reads inline here.
JsResult<JsValue> Interpreter::assign_element(const ast::Expr::Assign& e,
                                              const ast::Expr::Member& m, EnvId env) {
  JsValue base;
  JsValue key;
  const JsValue* bp = placed_binding(*m.object, env);
  const JsValue* kp = bp != nullptr ? placed_binding(*m.property.computed, env) : nullptr;
  if (kp != nullptr) {
    // Both are placed bindings: their two reads tick together, nothing runs between.
    TRY(tick_n(2));
    if (bp->is_object() && kp->is_number()) {
      // An object and a Number hold no counted reference: kept as they are, the value
      // next, then the store.
      ObjId id = bp->as_object();
      double index = kp->as_number();
      JsValue v = TRY(eval_value(*e.value, env));
      if (TRY(put_typed_element(*this, id, index, v))) return v;
      return store_element(JsValue::object(id), JsValue::number(index), std::move(v), env);
    }
    base = *bp;
    key = *kp;
  } else {
    base = TRY(eval_operand(*m.object, env));
    // A numeric key (`t[i + 1]`) is computed in place.
    key = TRY(eval_value(*m.property.computed, env));
  }
  JsValue v = TRY(eval_value(*e.value, env));
  if (key.is_number() && base.is_object()) {
    if (TRY(put_typed_element(*this, base.as_object(), key.as_number(), v))) return v;
  }
  return store_element(std::move(base), std::move(key), std::move(v), env);
}

JsResult<JsValue> Interpreter::eval_assign(const ast::Expr::Assign& e, EnvId env) {
  switch (e.op) {
    case ast::AssignOp::Assign: {
      if (is_pattern_literal(e.target)) {
        JsValue v = TRY(eval(*e.value, env));
        TRY(assign_destructure(*e.target, v, env));
        return v;
      }
      const auto* m = e.target->get_if<ast::Expr::Member>();
      if (m != nullptr && m->property.kind == ast::MemberPropKind::Computed &&
          m->object->type != ast::ExprKind::Super) {
        return assign_element(e, *m, env);
      }
      if (m != nullptr && m->property.kind == ast::MemberPropKind::Name &&
          m->object->type != ast::ExprKind::Super) {
        return assign_named(e, *m, env);
      }
      if (const auto* id = e.target->get_if<ast::Expr::Ident>()) return assign_binding(e, *id, env);
      Ref ref = TRY(eval_ref(*e.target, env));
      JsValue v = TRY(eval(*e.value, env));
      if (e.ident_target && ast::is_anonymous_function_definition(e.value))
        set_function_name(v, ref.name);
      TRY(put_ref(ref, v, env));
      return v;
    }
    case ast::AssignOp::AndAssign:
    case ast::AssignOp::OrAssign:
    case ast::AssignOp::NullishAssign: {
      Ref ref = TRY(eval_ref(*e.target, env));
      JsValue old = TRY(get_ref(ref, env));
      bool decided = e.op == ast::AssignOp::AndAssign  ? !old.to_boolean()
                     : e.op == ast::AssignOp::OrAssign ? old.to_boolean()
                                                       : !old.is_nullish();
      if (decided) return old;
      JsValue v = TRY(eval(*e.value, env));
      TRY(put_ref(ref, v, env));
      return v;
    }
    default:
      break;
  }
  if (e.target->type == ast::ExprKind::Ident) {
    const auto& id = e.target->as<ast::Expr::Ident>();
    if (JsValue* b = live_local_slot(id, env); b != nullptr && b->is_number()) {
      // A local binding holding a Number: the read, the operator and the write of the
      // general path below, without the reference record; the binding is found again
      // after a right side that may have run script and moved it.
      double old = b->as_number();
      bool in_place = false;
      JsValue right = TRY(eval_value(*e.value, env, &in_place));
      JsValue next;
      if (right.is_number() && e.op == ast::AssignOp::AddAssign) {
        next = JsValue::number(old + right.as_number());
      } else {
        // Two primitives when the right side was computed in place: nothing runs here.
        next = TRY(apply_compound(e.op, JsValue::number(old), std::move(right)));
      }
      if (JsValue* after = in_place ? b : live_local_slot(id, env)) {
        *after = next;
        return next;
      }
      TRY(write_binding(id.name, id.resolved, next, env, &id.memo));
      return next;
    }
    if (e.op == ast::AssignOp::AddAssign && !envs.rec(env).in_with) {
      return add_assign_binding(e, env);
    }
  } else if (const auto* m = e.target->get_if<ast::Expr::Member>();
             m != nullptr && m->property.kind == ast::MemberPropKind::Computed &&
             m->object->type != ast::ExprKind::Super && numeric_fast_paths) {
    return compound_element(e, *m, env);
  }
  Ref ref = TRY(eval_ref(*e.target, env));
  JsValue old = TRY(get_ref(ref, env));
  JsValue right = TRY(eval(*e.value, env));
  JsValue next = TRY(apply_compound(e.op, std::move(old), std::move(right)));
  TRY(put_ref(ref, next, env));
  return next;
}

}  // namespace fenk_js_engine::interpreter
