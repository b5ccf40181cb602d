// The Object constructor's call, its statics (listing, copying, building, descriptors,
// identity) and the Object.prototype methods with the legacy accessor methods. A function
// value is an object here: its own properties are those of its backing object. Proxies
// answer through their traps wherever a key list, a descriptor or a definition is asked of
// them.

#include <string>
#include <unordered_map>
#include <vector>

#include "builtins/builtins.h"
#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

namespace {

JsError type_error(std::string message) { return JsError::type_error(std::move(message)); }

JsValue new_array(Interpreter& in, std::vector<JsValue> values) {
  ObjId proto = in.intrinsic_object(Intrinsic::ArrayPrototype).value_or(object::kNoProto);
  return JsValue::object(in.heap.alloc_array(proto, std::move(values)));
}

ObjId new_plain_object(Interpreter& in) {
  return in.heap.alloc(in.intrinsic_object(Intrinsic::ObjectPrototype).value_or(object::kNoProto));
}

JsValue key_value(const MemberKey& k) { return k.is_symbol ? JsValue::symbol(k.symbol) : k.text; }

/// The text a refusal names: the key, or "(symbol)".
std::string key_text(const MemberKey& k) {
  return k.is_symbol ? std::string("(symbol)") : std::string(k.text.as_string());
}

/// ToPropertyKey: an object goes through ToPrimitive (hint string) first, and a symbol
/// (given, or produced by ToPrimitive) names a symbol key.
JsResult<MemberKey> to_key(Interpreter& in, const JsValue& v) {
  if (!v.is_object_like()) return in.to_property_key(v);
  JsValue prim = TRY(in.coerce_to_primitive(v, Hint::String));
  return in.to_property_key(prim);
}

/// The record behind an object or function value whose own string keys all live in its
/// property table, so that they can be listed from there: no proxy (its trap answers), no
/// array and no typed array (their elements come first). None for anything else.
std::optional<ObjId> table_keyed_record(Interpreter& in, const JsValue& v) {
  if (!v.is_object_like() || in.as_proxy(v)) return std::nullopt;
  std::optional<ObjId> id = in.object_props_of(v);
  if (!id) return std::nullopt;
  const object::JsObject& o = in.heap.obj(*id);
  if (o.is_array()) return std::nullopt;
  if (o.has_internal() && o.internal()->kind == object::InternalKind::TypedArray)
    return std::nullopt;
  return id;
}

/// A new array of the string keys (all, or the enumerable ones) of a record that
/// table_keyed_record accepted, in property order, built straight from the table; each key
/// listed is charged as a stored key.
JsResult<JsValue> table_key_array(Interpreter& in, ObjId id, bool enumerable_only) {
  ObjId proto = in.intrinsic_object(Intrinsic::ArrayPrototype).value_or(object::kNoProto);
  ObjId array = in.heap.alloc_array(proto, {});
  auto& out = in.heap.obj(array).side()->elements;
  const object::PropTable* t = in.heap.obj(id).props;
  if (t == nullptr) return JsValue::object(array);
  if (t->has_index_keys()) {
    // Index keys sort ahead of the others; the store knows the order.
    std::vector<uint32_t> atoms = in.heap.ordered_atoms(id, enumerable_only);
    TRY(Interpreter::list_fits(atoms.size()));
    TRY(in.charge(kStoredKeySteps * atoms.size()));
    out.reserve(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i) {
      TRY(in.cancel_point(i, kStoredKeySteps));
      out.push_back(in.atom_string(atoms[i]));
    }
    return JsValue::object(array);
  }
  const object::PropSlot* slots = t->slots();
  auto listed = [&](const object::PropSlot& slot) {
    return slot.key() != object::kTombstone && !object::is_symbol_key(slot.key()) &&
           (!enumerable_only || (slot.attrs() & object::kEnumerable) != 0);
  };
  uint32_t n = 0;
  for (uint32_t i = 0; i < t->used; ++i) n += listed(slots[i]) ? 1 : 0;
  TRY(Interpreter::list_fits(n));
  TRY(in.charge(kStoredKeySteps * n));
  out.reserve(n);
  // Making a key string allocates but never touches the table.
  for (uint32_t i = 0; i < t->used; ++i) {
    TRY(in.cancel_point(i, kStoredKeySteps));
    if (listed(slots[i])) out.push_back(in.atom_string(slots[i].key()));
  }
  return JsValue::object(array);
}

/// Raises the call depth around one proxy operation.
template <class F>
auto with_depth(Interpreter& in, F&& f) -> decltype(f()) {
  TRY(in.enter_depth());
  auto r = f();
  in.leave_depth();
  return r;
}

/// [[OwnPropertyKeys]] of an object or function value (a proxy through its ownKeys trap).
JsResult<std::vector<MemberKey>> own_property_keys(Interpreter& in, const JsValue& v) {
  if (auto p = in.as_proxy(v)) return with_depth(in, [&] { return in.proxy_own_keys(*p); });
  auto id = in.object_props_of(v);
  if (!id) return std::vector<MemberKey>();
  return in.ordinary_own_keys(*id);
}

/// The enumerable own keys of a value: string keys in property order, then (when asked)
/// symbol keys in insertion order. A proxy lists its ownKeys and answers each key's
/// enumerability through getOwnPropertyDescriptor; primitives list nothing.
JsResult<std::vector<MemberKey>> enumerable_own_keys(Interpreter& in, const JsValue& v,
                                                     bool with_symbols) {
  std::vector<MemberKey> out;
  if (in.as_proxy(v)) {
    std::vector<MemberKey> all = TRY(own_property_keys(in, v));
    // Each key's descriptor is asked of the proxy, a lookup through its handler and target.
    TRY(in.charge(8 * all.size()));
    std::vector<MemberKey> symbols;
    for (MemberKey& k : all) {
      if (k.is_symbol && !with_symbols) continue;
      std::optional<Property> p = TRY(in.own_property_by_key(v, k));
      if (!p || !p->enumerable()) continue;
      (k.is_symbol ? symbols : out).push_back(std::move(k));
    }
    for (MemberKey& k : symbols) out.push_back(std::move(k));
    return out;
  }
  auto id = in.object_props_of(v);
  if (!id) return out;
  if (table_keyed_record(in, v)) {
    std::vector<uint32_t> atoms = in.heap.ordered_atoms(*id, true);
    TRY(Interpreter::list_fits(atoms.size()));
    TRY(in.charge(kStoredKeySteps * atoms.size()));
    out.reserve(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i) {
      TRY(in.cancel_point(i, kStoredKeySteps));
      out.push_back(MemberKey::str(in.atom_string(atoms[i])));
    }
  } else {
    // The listing charged each key as a new string, made here.
    std::vector<std::string> listed = TRY(in.own_enumerable_string_keys(*id));
    out.reserve(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
      TRY(in.cancel_point(i, kIndexKeySteps));
      out.push_back(MemberKey::str(in.make_string(listed[i])));
    }
  }
  if (with_symbols) {
    for (uint32_t s : in.heap.own_symbols(*id)) {
      auto p = in.heap.get_own_property_sym(*id, s);
      if (p && p->enumerable()) out.push_back(MemberKey::sym(s));
    }
  }
  return out;
}

// ---- definitions ----

enum class TypedArrayStep : uint8_t { NotApplicable, Defined, Refused };

/// [[DefineOwnProperty]] of a typed array for a canonical numeric key.
JsResult<TypedArrayStep> typed_array_define(Interpreter& in, ObjId id, std::string_view key,
                                            const DescFields& d) {
  if (in.heap.typed_array_info(id).kind == 12) return TypedArrayStep::NotApplicable;
  auto n = canonical_numeric_index(key);
  if (!n) return TypedArrayStep::NotApplicable;
  if (!in.is_valid_integer_index(id, *n)) return TypedArrayStep::Refused;
  if (d.configurable == false || d.enumerable == false || d.is_accessor() || d.writable == false)
    return TypedArrayStep::Refused;
  if (d.value) TRY(in.typed_array_set(id, *n, *d.value));
  return TypedArrayStep::Defined;
}

/// ArraySetLength (ECMA-262 10.4.2.4): whether the definition of "length" was accepted.
JsResult<bool> array_set_length(Interpreter& in, ObjId id, DescFields d) {
  if (!d.value) return in.define_with_fields(id, MemberKey::str(in.make_string("length")), d);
  double number = TRY(in.coerce_to_number(*d.value));
  uint32_t new_len = to_uint32(number);
  double again = TRY(in.coerce_to_number(*d.value));
  if (static_cast<double>(new_len) != again)
    return std::unexpected(JsError::range_error("Invalid array length"));
  if (new_len > object::kMaxArrayLength)
    return std::unexpected(JsError::range_error("Invalid array length"));
  d.value = JsValue::number(new_len);
  bool keep_writable = d.writable != false;
  std::optional<Property> current = in.heap.get_own_property(id, "length");
  if (!current) return false;
  uint32_t old_len = in.heap.array_len(id);
  if (new_len < old_len && !current->writable()) return false;
  DescFields check = d;
  if (new_len < old_len) check.writable = true;
  if (!validate_and_build_property(current, true, check)) return false;
  auto reached = in.heap.array_resize_length(id, new_len);
  if (!reached) return std::unexpected(heap_error(reached.error()));
  if (!keep_writable) in.heap.obj(id).length_read_only = 1;
  return *reached == new_len;
}

/// The definition of one key on the record behind a non-proxy value, with the typed-array
/// and array rules; whether it was accepted. `ta_refused` is the typed-array refusal text.
JsResult<bool> define_on_record(Interpreter& in, ObjId id, const MemberKey& key,
                                const DescFields& d, const char* ta_refused) {
  if (!key.is_symbol) {
    std::string_view text = key.text.as_string();
    TypedArrayStep ta = TRY(typed_array_define(in, id, text, d));
    if (ta == TypedArrayStep::Defined) return true;
    if (ta == TypedArrayStep::Refused) return std::unexpected(type_error(ta_refused));
    const object::JsObject& o = in.heap.obj(id);
    if (o.is_array()) {
      if (text == "length") return array_set_length(in, id, d);
      if (auto idx = object::ObjectHeap::array_index(text)) {
        if (*idx >= in.heap.array_len(id) && o.length_read_only != 0) return false;
      }
    }
  }
  return in.define_with_fields(id, key, d);
}

constexpr const char* kTypedArrayRefusedLong =
    "cannot define a TypedArray integer-indexed property (out of bounds, or not a configurable, "
    "enumerable, writable data descriptor)";
constexpr const char* kTypedArrayRefusedShort =
    "cannot define a TypedArray integer-indexed property";
constexpr const char* kProxyRefused = "Object.defineProperty on proxy was rejected by the trap";

/// DefinePropertyOrThrow of `target` (an object or function value) with the descriptor
/// value `desc`.
JsResult<void> define_from_descriptor(Interpreter& in, const JsValue& target, const MemberKey& key,
                                      const JsValue& desc, const char* ta_refused) {
  ObjId desc_obj = TRY(in.descriptor_props(desc));
  if (auto p = in.as_proxy(target)) {
    bool ok = TRY(in.proxy_define_own_property(*p, key, desc_obj));
    if (!ok) return std::unexpected(type_error(kProxyRefused));
    return {};
  }
  DescFields d = TRY(in.read_property_descriptor(desc_obj));
  ObjId id = *in.object_props_of(target);
  bool ok = TRY(define_on_record(in, id, key, d, ta_refused));
  if (!ok) return std::unexpected(type_error("Cannot redefine property: " + key_text(key)));
  return {};
}

/// Steps per property that a definition from a descriptor object makes: about six reads
/// of the descriptor's fields, the checks and the definition itself.
constexpr uint64_t kDefinitionSteps = 14;

/// ObjectDefineProperties, key by key: each descriptor is read and applied before the next
/// key's value is read. String keys first, then symbol keys.
JsResult<void> define_properties(Interpreter& in, const JsValue& target, const JsValue& props_arg) {
  JsValue props = TRY(in.coerce_to_object(props_arg));
  std::vector<MemberKey> keys = TRY(enumerable_own_keys(in, props, true));
  // Each descriptor is read field by field, checked and applied as a definition.
  TRY(in.charge(kDefinitionSteps * keys.size()));
  for (const MemberKey& k : keys) {
    JsValue desc = TRY(in.get_by_key(props, k));
    TRY(define_from_descriptor(in, target, k, desc, kTypedArrayRefusedShort));
  }
  return {};
}

// ---- the constructor and the statics ----

JsResult<JsValue> native_object_ctor(Interpreter& in, JsValue, std::span<const JsValue> args) {
  const JsValue& v = arg(args, 0);
  if (!v.is_nullish()) return in.coerce_to_object(v);
  return JsValue::object(new_plain_object(in));
}

JsResult<JsValue> native_object_is(Interpreter&, JsValue, std::span<const JsValue> args) {
  return JsValue::boolean(same_value(arg(args, 0), arg(args, 1)));
}

JsResult<JsValue> native_object_has_own(Interpreter& in, JsValue, std::span<const JsValue> args) {
  const JsValue& o = arg(args, 0);
  if (o.is_nullish())
    return std::unexpected(type_error("Object.hasOwn called on null or undefined"));
  JsValue obj = TRY(in.coerce_to_object(o));
  MemberKey key = TRY(to_key(in, arg(args, 1)));
  std::optional<Property> p = TRY(in.own_property_by_key(obj, key));
  return JsValue::boolean(p.has_value());
}

JsResult<JsValue> native_object_create(Interpreter& in, JsValue, std::span<const JsValue> args) {
  const JsValue& proto = arg(args, 0);
  std::optional<ObjId> link;
  if (proto.is_object_like()) {
    link = in.object_props_of(proto);
  } else if (!proto.is_null()) {
    return std::unexpected(type_error("Object.create proto must be an object or null"));
  }
  JsValue o = JsValue::object(in.heap.alloc(link.value_or(object::kNoProto)));
  const JsValue& props = arg(args, 1);
  if (!props.is_nullish()) TRY(define_properties(in, o, props));
  return o;
}

enum class Listing : uint8_t { Keys, Values, Entries };

/// Steps per value listed, read from its slot or by a lookup of its key, and per entry,
/// which is also an array of its own.
constexpr uint64_t kValueSteps = 2;
constexpr uint64_t kEntrySteps = 4;

/// No position in the table: the key is found by its atom.
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

/// Object.values and Object.entries of a record that table_keyed_record accepted. The
/// enumerable keys are taken first and each is then read: an own data property from its
/// slot, anything else (a getter, or a key that a getter has since deleted) through [[Get]].
JsResult<JsValue> table_value_array(Interpreter& in, const JsValue& o, ObjId id, bool entries) {
  // Each listed key with its position in the table. Without index keys the table's order
  // is property order and the positions hold until a getter runs; after that each key is
  // found again by its atom.
  std::vector<std::pair<uint32_t, uint32_t>> listed;
  const object::PropTable* t = in.heap.obj(id).props;
  if (t != nullptr && !t->has_index_keys()) {
    const object::PropSlot* slots = t->slots();
    for (uint32_t i = 0; i < t->used; ++i) {
      object::PropKey k = slots[i].key();
      if (k == object::kTombstone || object::is_symbol_key(k)) continue;
      if ((slots[i].attrs() & object::kEnumerable) != 0) listed.emplace_back(k, i);
    }
  } else {
    for (uint32_t a : in.heap.ordered_atoms(id, true)) listed.emplace_back(a, kNoSlot);
  }
  TRY(in.charge((entries ? kEntrySteps : kValueSteps) * listed.size()));
  std::vector<JsValue> out;
  out.reserve(listed.size());
  bool script_ran = false;
  for (auto [a, pos] : listed) {
    const object::PropSlot* slot = pos != kNoSlot && !script_ran
                                       ? &in.heap.obj(id).props->slots()[pos]
                                       : in.heap.own_slot_atom(id, a);
    JsValue v;
    if (slot != nullptr && (slot->attrs() & object::kAccessor) == 0) {
      v = slot->value;
    } else {
      script_ran = true;
      v = TRY(in.get_by_key(o, MemberKey::str(in.atom_string(a))));
    }
    if (entries) {
      out.push_back(new_array(in, {in.atom_string(a), std::move(v)}));
    } else {
      out.push_back(std::move(v));
    }
  }
  return new_array(in, std::move(out));
}

JsResult<JsValue> object_listing(Interpreter& in, std::span<const JsValue> args, Listing what,
                                 const char* name) {
  const JsValue& o = arg(args, 0);
  if (o.is_nullish())
    return std::unexpected(
        type_error(std::string("Object.") + name + " called on null or undefined"));
  if (std::optional<ObjId> id = table_keyed_record(in, o)) {
    if (what == Listing::Keys) return table_key_array(in, *id, true);
    return table_value_array(in, o, *id, what == Listing::Entries);
  }
  std::vector<MemberKey> keys = TRY(enumerable_own_keys(in, o, false));
  // Each value is looked up by its key text; each entry is also an array of its own.
  const uint64_t rate = what == Listing::Entries ? kEntrySteps : kValueSteps;
  TRY(in.charge(rate * keys.size()));
  std::vector<JsValue> out;
  out.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    TRY(in.cancel_point(i, rate));
    MemberKey& k = keys[i];
    if (what == Listing::Keys) {
      out.push_back(std::move(k.text));
      continue;
    }
    JsValue v = TRY(in.get_by_key(o, k));
    if (what == Listing::Values) {
      out.push_back(std::move(v));
    } else {
      out.push_back(new_array(in, {std::move(k.text), std::move(v)}));
    }
  }
  return new_array(in, std::move(out));
}

JsResult<JsValue> native_object_keys(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return object_listing(in, args, Listing::Keys, "keys");
}
JsResult<JsValue> native_object_values(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return object_listing(in, args, Listing::Values, "values");
}
JsResult<JsValue> native_object_entries(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return object_listing(in, args, Listing::Entries, "entries");
}

/// Steps per property that Object.assign copies.
constexpr uint64_t kAssignSteps = 12;

JsResult<JsValue> native_object_assign(Interpreter& in, JsValue, std::span<const JsValue> args) {
  JsValue to = TRY(in.coerce_to_object(arg(args, 0)));
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].is_nullish()) continue;
    JsValue from = TRY(in.coerce_to_object(args[i]));
    std::vector<MemberKey> keys = TRY(enumerable_own_keys(in, from, true));
    // Each key is read and set on the target, whose table grows as it goes: two lookups
    // in tables that may be spread over memory, and an insertion.
    TRY(in.charge(kAssignSteps * keys.size()));
    for (size_t j = 0; j < keys.size(); ++j) {
      TRY(in.cancel_point(j, kAssignSteps));
      const MemberKey& k = keys[j];
      JsValue v = TRY(in.get_by_key(from, k));
      TRY(in.set_by_key(to, k, std::move(v), true));
    }
  }
  return to;
}

/// Every value of an iterable, collected before any is examined.
JsResult<std::vector<JsValue>> collect(Interpreter& in, const JsValue& iterable) {
  std::vector<JsValue> items;
  TRY(in.spread_into(iterable, items));
  return items;
}

/// Defines a data property (writable, enumerable, configurable) on a fresh ordinary object.
JsResult<void> put_own(Interpreter& in, ObjId o, const MemberKey& k, JsValue v) {
  Property p = Property::data(std::move(v), true, true, true);
  if (k.is_symbol) {
    in.heap.define_sym(o, k.symbol, std::move(p));
    return {};
  }
  auto r = in.heap.define(o, k.text.as_string(), std::move(p));
  if (!r) return std::unexpected(heap_error(r.error()));
  return {};
}

/// Steps per entry of Object.fromEntries.
constexpr uint64_t kFromEntrySteps = 6;

JsResult<JsValue> native_object_from_entries(Interpreter& in, JsValue,
                                             std::span<const JsValue> args) {
  std::vector<JsValue> entries = TRY(collect(in, arg(args, 0)));
  // Each entry's key and value are read, the key converted and defined, a new key
  // growing the table.
  TRY(in.charge(kFromEntrySteps * entries.size()));
  ObjId o = new_plain_object(in);
  for (const JsValue& entry : entries) {
    if (!entry.is_object_like())
      return std::unexpected(
          type_error("Iterator value " + entry.to_js_string() + " is not an entry object"));
    JsValue k = TRY(in.get_property(entry, "0"));
    JsValue v = TRY(in.get_property(entry, "1"));
    MemberKey key = TRY(to_key(in, k));
    TRY(put_own(in, o, key, std::move(v)));
  }
  return JsValue::object(o);
}

/// Steps per group of Object.groupBy.
constexpr uint64_t kGroupSteps = 16;

JsResult<JsValue> native_object_group_by(Interpreter& in, JsValue, std::span<const JsValue> args) {
  const JsValue& items = arg(args, 0);
  const JsValue& cb = arg(args, 1);
  if (args.size() < 2 || !cb.is_function())
    return std::unexpected(type_error("Object.groupBy callbackfn is not a function"));
  std::vector<JsValue> values = TRY(collect(in, items));
  std::vector<std::pair<MemberKey, std::vector<JsValue>>> groups;
  // Every key ends up a property of the result, so it is interned now and groups are found
  // by atom.
  std::unordered_map<uint32_t, size_t> by_atom;
  std::unordered_map<uint32_t, size_t> by_symbol;
  for (size_t k = 0; k < values.size(); ++k) {
    JsValue call_args[2] = {values[k], JsValue::number(static_cast<double>(k))};
    JsValue r = TRY(in.call_function(cb.as_function(), JsValue(), call_args));
    MemberKey key = TRY(to_key(in, r));
    size_t g;
    if (key.is_symbol) {
      auto [it, added] = by_symbol.emplace(key.symbol, groups.size());
      g = it->second;
      if (added) groups.emplace_back(key, std::vector<JsValue>());
    } else {
      uint32_t atom = TRY(in.heap.interner().intern(key.text.as_string()));
      auto [it, added] = by_atom.emplace(atom, groups.size());
      g = it->second;
      if (added) groups.emplace_back(key, std::vector<JsValue>());
    }
    groups[g].second.push_back(values[k]);
  }
  ObjId o = in.heap.alloc(object::kNoProto);
  // Each group was a new entry of a map and becomes an array and a property of its own.
  TRY(in.charge(kGroupSteps * groups.size()));
  for (auto& [key, list] : groups) TRY(put_own(in, o, key, new_array(in, std::move(list))));
  return JsValue::object(o);
}

JsResult<JsValue> native_object_define_property(Interpreter& in, JsValue,
                                                std::span<const JsValue> args) {
  const JsValue& target = arg(args, 0);
  if (!target.is_object_like())
    return std::unexpected(type_error("Object.defineProperty called on non-object"));
  MemberKey key = TRY(to_key(in, arg(args, 1)));
  TRY(define_from_descriptor(in, target, key, arg(args, 2), kTypedArrayRefusedLong));
  return target;
}

JsResult<JsValue> native_object_define_properties(Interpreter& in, JsValue,
                                                  std::span<const JsValue> args) {
  const JsValue& target = arg(args, 0);
  if (!target.is_object_like())
    return std::unexpected(type_error("Object.defineProperty called on non-object"));
  TRY(define_properties(in, target, arg(args, 1)));
  return target;
}

JsResult<JsValue> native_object_get_own_property_descriptor(Interpreter& in, JsValue,
                                                            std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(arg(args, 0)));
  MemberKey key = TRY(to_key(in, arg(args, 1)));
  std::optional<Property> p = TRY(in.own_property_by_key(o, key));
  if (!p) return JsValue();
  return in.descriptor_to_object(*p);
}

/// Steps per key of Object.getOwnPropertyDescriptors.
constexpr uint64_t kDescriptorSteps = 14;

JsResult<JsValue> native_object_get_own_property_descriptors(Interpreter& in, JsValue,
                                                             std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(arg(args, 0)));
  std::vector<MemberKey> keys = TRY(own_property_keys(in, o));
  // Each key's property is looked up, made into a descriptor object of four properties and
  // defined on the result.
  TRY(in.charge(kDescriptorSteps * keys.size()));
  ObjId result = new_plain_object(in);
  for (size_t i = 0; i < keys.size(); ++i) {
    TRY(in.cancel_point(i, kDescriptorSteps));
    const MemberKey& k = keys[i];
    std::optional<Property> p = TRY(in.own_property_by_key(o, k));
    if (!p) continue;
    JsValue desc = TRY(in.descriptor_to_object(*p));
    TRY(put_own(in, result, k, std::move(desc)));
  }
  return JsValue::object(result);
}

JsResult<JsValue> own_names_or_symbols(Interpreter& in, std::span<const JsValue> args,
                                       bool symbols) {
  JsValue o = TRY(in.coerce_to_object(arg(args, 0)));
  if (!symbols) {
    if (std::optional<ObjId> id = table_keyed_record(in, o)) return table_key_array(in, *id, false);
  }
  std::vector<MemberKey> keys = TRY(own_property_keys(in, o));
  std::vector<JsValue> out;
  for (const MemberKey& k : keys) {
    if (k.is_symbol == symbols) out.push_back(key_value(k));
  }
  return new_array(in, std::move(out));
}

JsResult<JsValue> native_object_get_own_property_names(Interpreter& in, JsValue,
                                                       std::span<const JsValue> args) {
  return own_names_or_symbols(in, args, false);
}
JsResult<JsValue> native_object_get_own_property_symbols(Interpreter& in, JsValue,
                                                         std::span<const JsValue> args) {
  return own_names_or_symbols(in, args, true);
}

// ---- Object.prototype ----

JsResult<JsValue> native_object_value_of(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return in.coerce_to_object(self);
}

JsResult<JsValue> native_object_to_locale_string(Interpreter& in, JsValue self,
                                                 std::span<const JsValue>) {
  JsValue f = TRY(in.get_property(self, "toString"));
  if (!f.is_function())
    return std::unexpected(type_error("toLocaleString: 'toString' is not a function"));
  return in.call_function(f.as_function(), self, {});
}

JsResult<JsValue> native_object_has_own_property(Interpreter& in, JsValue self,
                                                 std::span<const JsValue> args) {
  MemberKey key = TRY(to_key(in, arg(args, 0)));
  JsValue o = TRY(in.coerce_to_object(self));
  std::optional<Property> p = TRY(in.own_property_by_key(o, key));
  return JsValue::boolean(p.has_value());
}

JsResult<JsValue> native_object_property_is_enumerable(Interpreter& in, JsValue self,
                                                       std::span<const JsValue> args) {
  MemberKey key = TRY(to_key(in, arg(args, 0)));
  JsValue o = TRY(in.coerce_to_object(self));
  std::optional<Property> p = TRY(in.own_property_by_key(o, key));
  return JsValue::boolean(p && p->enumerable());
}

/// One link of a prototype walk: [[GetPrototypeOf]] (a proxy's trap runs), charging one
/// step per 16 links so a cycle through proxies ends at the step ceiling.
JsResult<JsValue> next_link(Interpreter& in, const JsValue& v, uint64_t& links) {
  if (++links % 16 == 0) TRY(in.charge(1));
  return in.proto_of_value(v);
}

JsResult<JsValue> native_object_is_prototype_of(Interpreter& in, JsValue self,
                                                std::span<const JsValue> args) {
  JsValue v = arg(args, 0);
  if (!v.is_object_like()) return JsValue::boolean(false);
  JsValue o = TRY(in.coerce_to_object(self));
  ObjId target = *in.object_props_of(o);
  uint64_t links = 0;
  for (;;) {
    v = TRY(next_link(in, v, links));
    if (!v.is_object_like()) return JsValue::boolean(false);
    if (in.object_props_of(v) == target) return JsValue::boolean(true);
  }
}

JsResult<JsValue> define_legacy_accessor(Interpreter& in, const JsValue& self,
                                         std::span<const JsValue> args, bool getter) {
  JsValue o = TRY(in.coerce_to_object(self));
  const JsValue& f = arg(args, 1);
  // A function or undefined passes; anything else is refused before the key is converted.
  if (!f.is_undefined() && !f.is_function())
    return std::unexpected(type_error(getter ? "getter must be a function or undefined"
                                             : "setter must be a function or undefined"));
  MemberKey key = TRY(to_key(in, arg(args, 0)));
  ObjId desc = new_plain_object(in);
  auto r = in.heap.set(desc, getter ? "get" : "set", f);
  if (r) r = in.heap.set(desc, "enumerable", JsValue::boolean(true));
  if (r) r = in.heap.set(desc, "configurable", JsValue::boolean(true));
  if (!r) return std::unexpected(heap_error(r.error()));
  if (auto p = in.as_proxy(o)) {
    bool ok = TRY(in.proxy_define_own_property(*p, key, desc));
    if (!ok) return std::unexpected(type_error("cannot define accessor property"));
    return JsValue();
  }
  DescFields d = TRY(in.read_property_descriptor(desc));
  bool ok = TRY(define_on_record(in, *in.object_props_of(o), key, d, kTypedArrayRefusedShort));
  if (!ok) return std::unexpected(type_error("cannot define accessor property"));
  return JsValue();
}

JsResult<JsValue> lookup_legacy_accessor(Interpreter& in, const JsValue& self,
                                         std::span<const JsValue> args, bool getter) {
  JsValue cur = TRY(in.coerce_to_object(self));
  MemberKey key = TRY(to_key(in, arg(args, 0)));
  uint64_t links = 0;
  while (cur.is_object_like()) {
    std::optional<Property> p = TRY(in.own_property_by_key(cur, key));
    if (p) {
      if (!p->is_accessor()) return JsValue();
      return getter ? p->getter : p->setter;
    }
    cur = TRY(next_link(in, cur, links));
  }
  return JsValue();
}

JsResult<JsValue> native_object_define_getter(Interpreter& in, JsValue self,
                                              std::span<const JsValue> args) {
  return define_legacy_accessor(in, self, args, true);
}
JsResult<JsValue> native_object_define_setter(Interpreter& in, JsValue self,
                                              std::span<const JsValue> args) {
  return define_legacy_accessor(in, self, args, false);
}
JsResult<JsValue> native_object_lookup_getter(Interpreter& in, JsValue self,
                                              std::span<const JsValue> args) {
  return lookup_legacy_accessor(in, self, args, true);
}
JsResult<JsValue> native_object_lookup_setter(Interpreter& in, JsValue self,
                                              std::span<const JsValue> args) {
  return lookup_legacy_accessor(in, self, args, false);
}

}  // namespace

std::span<const BuiltinNative> object_builtins() {
  static const BuiltinNative kTable[] = {
      {"Object", native_object_ctor, 1},
      {"Object.keys", native_object_keys, 1},
      {"Object.values", native_object_values, 1},
      {"Object.entries", native_object_entries, 1},
      {"Object.assign", native_object_assign, 2},
      {"Object.create", native_object_create, 2},
      {"Object.is", native_object_is, 2},
      {"Object.getOwnPropertyNames", native_object_get_own_property_names, 1},
      {"Object.getOwnPropertySymbols", native_object_get_own_property_symbols, 1},
      {"Object.getOwnPropertyDescriptor", native_object_get_own_property_descriptor, 2},
      {"Object.getOwnPropertyDescriptors", native_object_get_own_property_descriptors, 1},
      {"Object.defineProperty", native_object_define_property, 3},
      {"Object.defineProperties", native_object_define_properties, 2},
      {"Object.fromEntries", native_object_from_entries, 1},
      {"Object.hasOwn", native_object_has_own, 2},
      {"Object.groupBy", native_object_group_by, 2},
      {"Object.prototype.valueOf", native_object_value_of, 0},
      {"Object.prototype.toLocaleString", native_object_to_locale_string, 0},
      {"Object.prototype.hasOwnProperty", native_object_has_own_property, 1},
      {"Object.prototype.isPrototypeOf", native_object_is_prototype_of, 1},
      {"Object.prototype.propertyIsEnumerable", native_object_property_is_enumerable, 1},
      {"Object.prototype.__defineGetter__", native_object_define_getter, 2},
      {"Object.prototype.__defineSetter__", native_object_define_setter, 2},
      {"Object.prototype.__lookupGetter__", native_object_lookup_getter, 1},
      {"Object.prototype.__lookupSetter__", native_object_lookup_setter, 1},
  };
  return kTable;
}

}  // namespace fenk_js_engine::interpreter
