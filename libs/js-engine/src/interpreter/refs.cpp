// References: evaluated assignment targets, read with get_ref and written with put_ref;
// a computed key is converted once per reference.

#include <string>

#include "builtins/array/array_support.h"
#include "fenk_js_engine/interpreter.h"
#include "interpreter/property_keys.h"

namespace fenk_js_engine::interpreter {

// Evaluates the object and the key expression of a target once, in source order, and neither reads
// nor writes the target itself. A compound assignment such as o[k()] += 1 can then pass the one
// Ref to get_ref and later to put_ref without calling k twice. An identifier is not looked up
// here; its node goes along so that both calls can use what the node remembers. An expression that
// is neither identifier nor member is a SyntaxError.
JsResult<Ref> Interpreter::eval_ref(const ast::Expr& e, EnvId env) {
  Ref ref;
  if (const auto* id = e.get_if<ast::Expr::Ident>()) {
    ref.kind = Ref::Kind::Binding;
    ref.name = id->name;
    ref.resolution = id->resolved;
    ref.ident = id;
    return ref;
  }
  if (const auto* m = e.get_if<ast::Expr::Member>()) {
    ref.base = TRY(eval_member_object(*m->object, env));
    switch (m->property.kind) {
      case ast::MemberPropKind::Name:
        ref.kind = Ref::Kind::Property;
        ref.name = m->property.name;
        ref.memo = &m->property.memo;
        ref.prop = &m->property;
        break;
      case ast::MemberPropKind::Computed:
        ref.kind = Ref::Kind::Computed;
        // The key stays an unconverted value, because get_ref and put_ref have direct paths for
        // numbers and because conversion may run script, which must wait until the base has been
        // checked.
        ref.raw_key = TRY(eval(*m->property.computed, env));
        break;
      case ast::MemberPropKind::Private:
        ref.kind = Ref::Kind::Private;
        ref.name = m->property.name;
        break;
    }
    return ref;
  }
  return std::unexpected(JsError::syntax_error("invalid assignment target"));
}

// Both computed branches call this ahead of property_ref_key, so null[k] raises its TypeError
// before the conversion of k can run script.
JsResult<JsValue> Interpreter::property_ref_base(const Ref& ref) {
  if (ref.base.is_nullish()) {
    return std::unexpected(
        JsError::type_error("Cannot access property of " + ref.base.to_js_string()));
  }
  return ref.base;
}

JsResult<MemberKey> Interpreter::property_ref_key(Ref& ref) {
  // The first conversion is stored in the Ref, which is why it is taken by non-const reference: in
  // o[k] += 1 the read fills ref.key and the write reuses it, so a toString on k runs once.
  if (!ref.key) ref.key = TRY(to_property_key(ref.raw_key));
  return *ref.key;
}

JsResult<JsValue> Interpreter::get_ref(Ref& ref, EnvId env) {
  switch (ref.kind) {
    case Ref::Kind::Binding:
      if (ref.ident != nullptr) return eval_ident(*ref.ident, env);
      return eval_ident(ref.name, ref.resolution, env);
    case Ref::Kind::Property:
      if (ref.prop != nullptr) {
        JsValue v;
        // True means that v already holds the answer. The shortcut still passes through tick,
        // whose failure ends the read.
        if (read_named_plain(ref.base, *ref.prop, v)) {
          TRY(tick());
          return v;
        }
        return get_named(ref.base, ref.name, &ref.prop->memo);
      }
      return get_property(ref.base, ref.name);
    case Ref::Kind::Computed: {
      JsValue base = TRY(property_ref_base(ref));
      // A typed array gets the number itself, so no key text is built and ref.key stays empty. The
      // test comes before the small-index path, which therefore does not see typed arrays.
      if (ref.raw_key.is_number() && base.is_object() && is_typed_array(heap, base.as_object())) {
        TRY(tick());
        return typed_array_element(*this, base.as_object(), ref.raw_key.as_number());
      }
      if (ref.raw_key.is_number()) {
        // Two steps may decline: small_index may give no index, and get_index_direct may give no
        // value. Either way control falls through to the general lookup with the converted key.
        if (auto k = array::small_index(ref.raw_key.as_number())) {
          auto v = TRY(array::get_index_direct(*this, base, *k));
          if (v) return std::move(*v);
        }
      }
      MemberKey key = TRY(property_ref_key(ref));
      if (key.is_symbol) return get_property_sym(base, key.symbol);
      return get_property(base, key.text.as_string());
    }
    case Ref::Kind::Private:
      return private_member_get(ref.name, ref.base);
  }
  return JsValue();
}

JsResult<void> Interpreter::put_ref(Ref& ref, JsValue value, EnvId env) {
  // In strict code a refused write has to throw, so the flag picks the _or_throw variants below.
  bool strict = envs.is_strict(env);
  switch (ref.kind) {
    case Ref::Kind::Binding:
      return write_binding(ref.name, ref.resolution, std::move(value), env,
                           ref.ident != nullptr ? &ref.ident->memo : nullptr);
    case Ref::Kind::Property:
      if (ref.prop != nullptr) {
        // A slot found here is overwritten in place. The tick comes first, so when it fails the
        // old value is still there.
        if (object::PropSlot* slot = own_writable_slot(ref.base, *ref.prop)) {
          TRY(tick());
          slot->value = std::move(value);
          return {};
        }
      }
      if (strict) return set_property_or_throw(ref.base, ref.name, std::move(value));
      return set_property_named(ref.base, ref.name, std::move(value), ref.memo);
    case Ref::Kind::Computed: {
      JsValue base = TRY(property_ref_base(ref));
      if (ref.raw_key.is_number() && base.is_object() && is_typed_array(heap, base.as_object())) {
        // A typed array's own [[Set]] for a numeric key: it converts, writes when the
        // index is valid, and reports success either way.
        TRY(tick());
        return typed_array_put(*this, base.as_object(), ref.raw_key.as_number(), value);
      }
      if (ref.raw_key.is_number()) {
        if (auto k = array::small_index(ref.raw_key.as_number())) {
          // The value is passed without a move, since a false answer means nothing was stored and
          // the general path below still needs it.
          if (TRY(array::set_index_direct(*this, base, *k, value))) return {};
        }
      }
      MemberKey key = TRY(property_ref_key(ref));
      if (key.is_symbol) {
        if (strict) return set_property_sym_or_throw(base, key.symbol, std::move(value));
        return set_property_sym(base, key.symbol, std::move(value));
      }
      if (strict) return set_property_or_throw(base, key.text.as_string(), std::move(value));
      return set_property(base, key.text.as_string(), std::move(value));
    }
    case Ref::Kind::Private:
      return private_member_set(ref.name, ref.base, std::move(value));
  }
  return {};
}

JsResult<MemberKey> Interpreter::member_key_pk(const ast::MemberProp& prop, EnvId env) {
  switch (prop.kind) {
    case ast::MemberPropKind::Name:
      return MemberKey::str(make_string(prop.name));
    case ast::MemberPropKind::Computed: {
      JsValue k = TRY(eval(*prop.computed, env));
      return to_property_key(k);
    }
    case ast::MemberPropKind::Private:
      break;
  }
  return std::unexpected(JsError::syntax_error("private class elements are not yet supported"));
}

// A numeric key goes through the number's own text, so 0x10 and 16 both name the property "16".
JsResult<MemberKey> Interpreter::prop_key_pk(const ast::PropKey& key, EnvId env) {
  switch (key.kind) {
    case ast::PropKeyKind::Ident:
    case ast::PropKeyKind::String:
      return MemberKey::str(make_string(key.text));
    case ast::PropKeyKind::Number:
      return MemberKey::str(make_string(value::number_to_string(key.number)));
    case ast::PropKeyKind::Computed: {
      JsValue k = TRY(eval(*key.computed, env));
      return to_property_key(k);
    }
    case ast::PropKeyKind::Private:
      break;
  }
  return std::unexpected(JsError::syntax_error("private class elements are not yet supported"));
}

JsResult<JsValue> Interpreter::prop_key_string(const ast::PropKey& key, EnvId env) {
  // A computed key is coerced to a string here instead of going through to_property_key; the other
  // kinds come out of prop_key_pk as text already.
  if (key.kind == ast::PropKeyKind::Computed) {
    JsValue k = TRY(eval(*key.computed, env));
    return coerce_to_string(k);
  }
  MemberKey k = TRY(prop_key_pk(key, env));
  return std::move(k.text);
}

bool Interpreter::delete_str(ObjId object, std::string_view key) {
  if (heap.internal_as<object::Internal>(object, object::InternalKind::TypedArray) != nullptr) {
    // A canonical numeric key on a typed array is settled without touching the property table:
    // with four elements, deleting "9" reports true because there is no such element, while
    // deleting "2" reports false.
    if (auto n = canonical_numeric_index(key)) return !is_valid_integer_index(object, *n);
  }
  bool gone = heap.delete_key(object, key);
  // A key that has left the global object must lose its global binding as well. When the heap
  // refuses the delete, the binding stays.
  if (gone && object == global_object) detach_global_binding(key);
  return gone;
}

}  // namespace fenk_js_engine::interpreter
