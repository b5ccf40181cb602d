// Property writes on any value: [[Set]] in its lenient and strict forms, [[Delete]] and
// CreateDataProperty. Refused writes are silent in the lenient form and TypeErrors in the
// strict one; a refused write is never reported as done.

#include <atomic>
#include <string>

#include "fenk_js_engine/interpreter.h"
#include "interpreter/property_keys.h"

namespace fenk_js_engine::interpreter {

namespace {

// Steps for a key that no object has had before, beside those of the store itself.
constexpr uint64_t kNewKeySteps = 4;

bool is_string_wrapper_key(const object::ObjectHeap& heap, ObjId id, std::string_view key) {
  if (key.empty()) return false;
  const JsValue* s = wrapped_string(heap, id);
  if (s == nullptr) return false;
  if (key == "length") return true;
  auto i = string_index(key);
  return i && *i < s->str_buf()->count;
}

JsError read_only(std::string_view key) {
  return JsError::type_error("Cannot assign to read-only property '" + std::string(key) + "'");
}

}  // namespace

JsResult<void> Interpreter::set_global_property(std::string_view key, JsValue value) {
  JsValue copy = value;
  bool done =
      TRY(set_on_object(global_object, key, std::move(value), JsValue::object(global_object)));
  // Only bindings that are the global object's properties follow it, not lexical ones.
  if (done && global_binding_is_property(key)) {
    (void)envs.set(global_env, key, std::move(copy));
  }
  return {};
}

JsResult<void> Interpreter::set_property(const JsValue& base, std::string_view key, JsValue value) {
  return set_property_named(base, key, std::move(value), nullptr);
}

JsResult<void> Interpreter::set_property_named(const JsValue& base, std::string_view key,
                                               JsValue value, uint64_t* memo) {
  TRY(tick());
  switch (base.type()) {
    case JsType::Undefined:
    case JsType::Null:
      return std::unexpected(JsError::type_error("Cannot set properties of " + base.to_js_string() +
                                                 " (setting '" + std::string(key) + "')"));
    case JsType::Object:
    case JsType::Function: {
      if (auto p = as_proxy(base)) {
        TRY(enter_depth());
        auto r = proxy_set(*p, MemberKey::str(make_string(key)), std::move(value), base);
        leave_depth();
        if (!r) return std::unexpected(std::move(r).error());
        return {};
      }
      if (base.is_object() && base.as_object() == global_object) {
        return set_global_property(key, std::move(value));
      }
      ObjId id = *object_props_of(base);
      TRY(set_on_object(id, key, std::move(value), base, memo));
      return {};
    }
    default:
      return {};
  }
}

JsResult<bool> Interpreter::set_on_object(ObjId object, std::string_view key, JsValue value,
                                          const JsValue& receiver, uint64_t* memo) {
  if (heap.exotic_protos() && chain_needs_exotic_walk(object)) [[unlikely]]
    return set_through_chain(object, MemberKey::str(make_string(key)), std::move(value), receiver);
  return set_on_record(object, key, std::move(value), receiver, memo);
}

std::optional<uint32_t> Interpreter::named_key_atom(std::string_view key, uint64_t* memo) {
  if (memo == nullptr || run_id_ == 0) return heap.interner().find(key);
  // An atom never changes once interned, so the one a memo of this run holds is the one
  // the text finds.
  std::atomic_ref<uint64_t> word(*memo);
  uint64_t m = word.load(std::memory_order_relaxed);
  if (m >> 32 == run_id_) return static_cast<uint32_t>(m);
  std::optional<uint32_t> atom = heap.interner().find(key);
  if (atom) word.store(uint64_t{run_id_} << 32 | *atom, std::memory_order_relaxed);
  return atom;
}

JsResult<bool> Interpreter::set_on_record(ObjId object, std::string_view key, JsValue value,
                                          const JsValue& receiver, uint64_t* memo) {
  if (heap.obj(object).has_internal()) {
    if (is_string_wrapper_key(heap, object, key)) return false;
    if (is_typed_array(heap, object)) {
      if (auto n = canonical_numeric_index(key)) {
        TRY(typed_array_set(object, *n, value));
        return true;
      }
    }
  }
  // Outside arrays, a key some object already has is handled by its atom, found once: an
  // own writable data property takes the value in place (the walk would have stopped there),
  // anything else walks the chain and stores as below.
  std::optional<uint32_t> atom;
  if (!heap.obj(object).is_array()) {
    atom = named_key_atom(key, memo);
    if (!atom && !object::ObjectHeap::array_index(key)) {
      // A key never interned is on no object, so nothing up the chain can take the store:
      // the key is interned once and appended. Its cost grows with the tables it enters
      // (their lookups miss the cache once they are large), which the steps pay for.
      if (heap.obj(object).non_extensible) return true;
      TRY(charge(kNewKeySteps));
      uint32_t made = TRY(heap.interner().intern(key));
      heap.add_absent_atom(object, made, std::move(value));
      return true;
    }
  }
  bool own_absent = false;
  if (atom) {
    object::PropSlot* own = heap.own_slot_atom(object, *atom);
    if (own != nullptr &&
        (own->attrs() & (object::kAccessor | object::kWritable)) == object::kWritable) {
      own->value = std::move(value);
      return true;
    }
    own_absent = own == nullptr;
    // A walk that can find neither a setter nor a read-only property ends in the append
    // below whatever it finds, so it is skipped.
    if (own_absent && heap.walk_finds_no_guard(object, *atom)) {
      heap.add_absent_atom(object, *atom, std::move(value));
      return true;
    }
  }
  object::PropLookup found = atom ? heap.lookup_atom(object, *atom) : heap.lookup(object, key);
  switch (found.kind) {
    case object::PropLookup::Kind::Accessor: {
      if (!found.setter.is_function()) return false;
      TRY(call_function(found.setter.as_function(), receiver, std::span<const JsValue>(&value, 1)));
      return true;
    }
    case object::PropLookup::Kind::Data:
      if (!found.writable) return false;
      break;
    case object::PropLookup::Kind::Absent:
      break;
  }
  // The walk ran no script, so a key the object lacked is still absent: it is appended
  // without being looked for again.
  if (own_absent) {
    heap.add_absent_atom(object, *atom, std::move(value));
    return true;
  }
  auto r = atom ? heap.set_atom(object, *atom, std::move(value))
                : heap.set(object, key, std::move(value));
  if (!r) return std::unexpected(heap_error(r.error()));
  return true;
}

object::PropSlot* Interpreter::plain_own_writable_slot(const JsValue& base,
                                                       const ast::MemberProp& prop) {
  if (!base.is_object() || !plain_member_access) return nullptr;
  ObjId id = base.as_object();
  // The global object's writes also reach the global bindings; exotic objects (internal
  // slots) and arrays have keys outside the table or rules of their own.
  if (id == global_object) return nullptr;
  object::JsObject& o = heap.obj(id);
  if (o.has_internal() || o.is_array() || o.props == nullptr) return nullptr;
  uint32_t atom = member_atom(prop);
  if (atom == kNoAtom) return nullptr;
  object::PropTable* t = o.props;
  // The hint of a found own key has link count 0, so it is its slot position.
  std::atomic_ref<uint32_t> hint_word(prop.slot_hint);
  uint32_t hint = hint_word.load(std::memory_order_relaxed);
  uint32_t pos = hint;
  if (hint >= t->used || t->slots()[hint].key() != atom) {
    pos = object::table::find(t, object::atom_key(atom), heap.table_seed());
    if (pos == object::table::kNotFound) return nullptr;
    hint_word.store(pos, std::memory_order_relaxed);
  }
  object::PropSlot& slot = t->slots()[pos];
  if ((slot.attrs() & (object::kAccessor | object::kWritable)) != object::kWritable) return nullptr;
  return &slot;
}

JsResult<bool> Interpreter::put_named_plain(const JsValue& base, const ast::MemberProp& prop,
                                            const JsValue& value) {
  if (!base.is_object() || !plain_member_access) return false;
  ObjId id = base.as_object();
  // The global object's writes also reach the global bindings; exotic objects (internal
  // slots) and arrays have keys outside the table or rules of their own.
  if (id == global_object) return false;
  object::JsObject& o = heap.obj(id);
  if (o.has_internal() || o.is_array()) return false;
  uint32_t atom = member_atom(prop);
  if (atom == kNoAtom) return false;
  uint32_t pos = object::table::find_small(o.props, object::atom_key(atom), heap.table_seed());
  if (pos != object::table::kNotFound) {
    object::PropSlot& slot = o.props->slots()[pos];
    if ((slot.attrs() & (object::kAccessor | object::kWritable)) != object::kWritable) return false;
    // The hint of a found own key has link count 0, so it is its slot position.
    std::atomic_ref<uint32_t>(prop.slot_hint).store(pos, std::memory_order_relaxed);
    TRY(tick());
    slot.value = value;
    return true;
  }
  // An absent key: what set_on_record decides when the walk can find no guard, under the
  // one step [[Set]] charges (a walk that short charges none, strict or not). A
  // non-extensible object refuses the key, and strict code throws.
  if (o.non_extensible != 0 || atom == length_atom_ ||
      heap.interner().array_index_of(atom) != interner::kNotIndex)
    return false;
  if (heap.exotic_protos() && chain_needs_exotic_walk(id)) return false;
  if (!heap.chain_finds_no_guard(id, atom)) return false;
  TRY(tick());
  // A table made at the size the object's constructor or literal needs has room.
  if (!object::table::append_in_place(o.props, object::atom_key(atom), object::kWEC, value))
    heap.add_absent_atom(id, atom, value);
  return true;
}

JsResult<bool> Interpreter::set_on_object_sym(ObjId object, uint32_t symbol, JsValue value,
                                              const JsValue& receiver) {
  if (heap.exotic_protos() && chain_needs_exotic_walk(object)) [[unlikely]]
    return set_through_chain(object, MemberKey::sym(symbol), std::move(value), receiver);
  return set_on_record_sym(object, symbol, std::move(value), receiver);
}

JsResult<bool> Interpreter::set_on_record_sym(ObjId object, uint32_t symbol, JsValue value,
                                              const JsValue& receiver) {
  object::PropLookup found = heap.lookup_sym(object, symbol);
  switch (found.kind) {
    case object::PropLookup::Kind::Accessor: {
      if (!found.setter.is_function()) return false;
      TRY(call_function(found.setter.as_function(), receiver, std::span<const JsValue>(&value, 1)));
      return true;
    }
    case object::PropLookup::Kind::Data:
      if (!found.writable) return false;
      break;
    case object::PropLookup::Kind::Absent:
      break;
  }
  heap.set_sym(object, symbol, std::move(value));
  return true;
}

JsResult<void> Interpreter::set_property_sym(const JsValue& base, uint32_t symbol, JsValue value) {
  if (base.is_nullish()) {
    return std::unexpected(JsError::type_error("Cannot set properties of " + base.to_js_string() +
                                               " (setting a Symbol key)"));
  }
  if (auto p = as_proxy(base)) {
    TRY(enter_depth());
    auto r = proxy_set(*p, MemberKey::sym(symbol), std::move(value), base);
    leave_depth();
    if (!r) return std::unexpected(std::move(r).error());
    return {};
  }
  auto id = object_props_of(base);
  if (!id) return {};
  TRY(set_on_object_sym(*id, symbol, std::move(value), base));
  return {};
}

JsResult<void> Interpreter::set_property_or_throw(const JsValue& base, std::string_view key,
                                                  JsValue value) {
  if (auto p = as_proxy(base)) {
    TRY(enter_depth());
    auto r = proxy_set(*p, MemberKey::str(make_string(key)), std::move(value), base);
    leave_depth();
    if (!r) return std::unexpected(std::move(r).error());
    if (!*r) {
      return std::unexpected(JsError::type_error(
          "'set' on proxy: trap returned falsish for property '" + std::string(key) + "'"));
    }
    return {};
  }
  if (auto id = object_props_of(base)) {
    if (heap.exotic_protos() && *id != global_object && chain_needs_exotic_walk(*id)) [[unlikely]] {
      TRY(tick());
      bool done =
          TRY(set_through_chain(*id, MemberKey::str(make_string(key)), std::move(value), base));
      if (!done) return std::unexpected(read_only(key));
      return {};
    }
    bool skip_checks = false;
    if (heap.obj(*id).has_internal()) {
      if (is_string_wrapper_key(heap, *id, key)) return std::unexpected(read_only(key));
      skip_checks = is_typed_array(heap, *id) && canonical_numeric_index(key).has_value();
    }
    if (!skip_checks) {
      object::PropLookup found = heap.lookup(*id, key);
      if ((found.kind == object::PropLookup::Kind::Data && !found.writable) ||
          (found.kind == object::PropLookup::Kind::Accessor && found.setter.is_undefined())) {
        return std::unexpected(read_only(key));
      }
      if (heap.obj(*id).non_extensible != 0 && !heap.has_own(*id, key) &&
          found.kind != object::PropLookup::Kind::Accessor) {
        return std::unexpected(JsError::type_error("Cannot add property " + std::string(key) +
                                                   ", object is not extensible"));
      }
      const object::JsObject& rec = heap.obj(*id);
      if (rec.is_array() && rec.length_read_only != 0 &&
          found.kind != object::PropLookup::Kind::Accessor) {
        auto index = object::ObjectHeap::array_index(key);
        if (index && *index >= heap.array_len(*id)) return std::unexpected(read_only(key));
      }
    }
  }
  return set_property(base, key, std::move(value));
}

JsResult<void> Interpreter::set_property_sym_or_throw(const JsValue& base, uint32_t symbol,
                                                      JsValue value) {
  if (auto p = as_proxy(base)) {
    TRY(enter_depth());
    auto r = proxy_set(*p, MemberKey::sym(symbol), std::move(value), base);
    leave_depth();
    if (!r) return std::unexpected(std::move(r).error());
    if (!*r) {
      return std::unexpected(
          JsError::type_error("'set' on proxy: trap returned falsish for a Symbol property"));
    }
    return {};
  }
  if (auto id = object_props_of(base)) {
    if (heap.exotic_protos() && chain_needs_exotic_walk(*id)) [[unlikely]] {
      bool done = TRY(set_through_chain(*id, MemberKey::sym(symbol), std::move(value), base));
      if (!done) return std::unexpected(JsError::type_error("Cannot assign to read-only property"));
      return {};
    }
    object::PropLookup found = heap.lookup_sym(*id, symbol);
    if ((found.kind == object::PropLookup::Kind::Data && !found.writable) ||
        (found.kind == object::PropLookup::Kind::Accessor && found.setter.is_undefined())) {
      return std::unexpected(JsError::type_error("Cannot assign to read-only property"));
    }
    if (heap.obj(*id).non_extensible != 0 && !heap.get_own_property_sym(*id, symbol) &&
        found.kind != object::PropLookup::Kind::Accessor) {
      return std::unexpected(JsError::type_error("Cannot add property, object is not extensible"));
    }
  }
  return set_property_sym(base, symbol, std::move(value));
}

JsResult<void> Interpreter::set_by_key(const JsValue& base, const MemberKey& key, JsValue value,
                                       bool strict) {
  if (key.is_symbol) {
    if (strict) return set_property_sym_or_throw(base, key.symbol, std::move(value));
    return set_property_sym(base, key.symbol, std::move(value));
  }
  if (strict) return set_property_or_throw(base, key.text.as_string(), std::move(value));
  return set_property(base, key.text.as_string(), std::move(value));
}

// OrdinarySet (ECMA-262 10.1.9) one link at a time: a proxy's [[Set]] is its trap with the
// original receiver; a typed array's numeric key is written when the typed array is the
// receiver and otherwise ends the walk (10.4.5.5). A writable data property found (or none
// at all) leaves the value to the receiver's own definition.
JsResult<bool> Interpreter::set_through_chain(ObjId object, const MemberKey& key, JsValue value,
                                              const JsValue& receiver) {
  auto is_receiver = [&](ObjId id) {
    return receiver.is_object_like() && !as_proxy(receiver) && object_props_of(receiver) == id;
  };
  ObjId cur = object;
  std::optional<Property> own;
  for (uint32_t links = 0;; ++links) {
    if (links != 0 && (links & 15) == 0) TRY(charge(1));
    if (heap.internal_as<object::Internal>(cur, object::InternalKind::Proxy) != nullptr)
      return with_depth([&] { return proxy_set(cur, key, std::move(value), receiver); });
    if (key.is_symbol) {
      own = heap.get_own_property_sym(cur, key.symbol);
    } else {
      std::string_view k = key.text.as_string();
      if (is_string_wrapper_key(heap, cur, k)) return false;
      if (is_typed_array(heap, cur)) {
        if (auto n = canonical_numeric_index(k)) {
          if (is_receiver(cur)) {
            TRY(typed_array_set(cur, *n, value));
            return true;
          }
          if (!is_valid_integer_index(cur, *n)) return true;
          own = Property::data(JsValue(), true, true, true);
          break;
        }
      }
      own = heap.get_own_property(cur, k);
    }
    if (own) break;
    std::optional<ObjId> proto = heap.proto_of(cur);
    if (!proto || links + 1 >= object::kMaxChainObjects) break;
    cur = *proto;
  }
  if (own && own->is_accessor()) {
    if (!own->setter.is_function()) return false;
    TRY(call_function(own->setter.as_function(), receiver, std::span<const JsValue>(&value, 1)));
    return true;
  }
  if (own && !own->writable()) return false;
  if (own && cur == object && is_receiver(object)) {
    // The receiver's own writable property: the store's write keeps the array and
    // typed-array rules.
    if (key.is_symbol) return set_on_record_sym(object, key.symbol, std::move(value), receiver);
    return set_on_record(object, key.text.as_string(), std::move(value), receiver);
  }
  if (!receiver.is_object_like()) return false;
  std::optional<Property> existing = TRY(own_property_by_key(receiver, key));
  if (!existing) {
    if (!key.is_symbol)
      return create_data_property(receiver, key.text.as_string(), std::move(value));
    DescFields fields;
    fields.value = std::move(value);
    fields.writable = true;
    fields.enumerable = true;
    fields.configurable = true;
    if (auto p = as_proxy(receiver)) return proxy_define_fields(*p, key, fields);
    return define_with_fields(*object_props_of(receiver), key, fields);
  }
  if (existing->is_accessor() || !existing->writable()) return false;
  DescFields fields;
  fields.value = std::move(value);
  if (auto p = as_proxy(receiver)) return proxy_define_fields(*p, key, fields);
  ObjId target = *object_props_of(receiver);
  if (!key.is_symbol && is_typed_array(heap, target)) {
    if (auto n = canonical_numeric_index(key.text.as_string())) {
      if (!is_valid_integer_index(target, *n)) return false;
      TRY(typed_array_set(target, *n, *fields.value));
      return true;
    }
  }
  return define_with_fields(target, key, fields);
}

JsResult<bool> Interpreter::delete_property(const JsValue& v, std::string_view key) {
  TRY(tick());
  if (auto p = as_proxy(v)) {
    TRY(enter_depth());
    auto r = proxy_delete(*p, MemberKey::str(make_string(key)));
    leave_depth();
    return r;
  }
  auto id = object_props_of(v);
  if (!id) return true;
  bool done = delete_str(*id, key);
  TRY(pending_check());
  return done;
}

JsResult<void> Interpreter::delete_property_or_throw(const JsValue& v, std::string_view key) {
  bool done = TRY(delete_property(v, key));
  if (!done) {
    return std::unexpected(
        JsError::type_error("Cannot delete property '" + std::string(key) + "'"));
  }
  return {};
}

JsResult<bool> Interpreter::create_data_property(const JsValue& v, std::string_view key,
                                                 JsValue value) {
  if (!v.is_object_like()) return false;
  if (auto p = as_proxy(v))
    return proxy_define_data_property(*p, MemberKey::str(make_string(key)), std::move(value));
  ObjId id = *object_props_of(v);
  const object::JsObject& o = heap.obj(id);
  if (o.is_array()) {
    // "length" is never configurable, so a full data definition of it is refused.
    if (key == "length") return false;
    if (auto idx = object::ObjectHeap::array_index(key)) {
      if (*idx >= heap.array_len(id) && o.length_read_only != 0) return false;
    }
  }
  // A writable, enumerable, configurable data property replaces a configurable one and is
  // added to an extensible object; everything else refuses it.
  std::optional<Property> current = own_property(id, key);
  if (current ? !current->configurable() : o.non_extensible != 0) return false;
  if (is_typed_array(heap, id) && canonical_numeric_index(key)) return false;
  auto r = heap.define(id, key, Property::data(std::move(value), true, true, true));
  if (!r) return std::unexpected(heap_error(r.error()));
  return true;
}

}  // namespace fenk_js_engine::interpreter
