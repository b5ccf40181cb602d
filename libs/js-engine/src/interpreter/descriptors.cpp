// Property descriptors: reading descriptor objects, validating a definition against the
// current property (ValidateAndApplyPropertyDescriptor, ECMA-262 10.1.6.3) and defining
// it on an ordinary object's stored record.

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

namespace {

// A field given in the descriptor wins, then the current property's attribute, then false. With
// enumerable left out, an enumerable property stays enumerable and a new one is not.
bool flag(const std::optional<bool>& d, const std::optional<Property>& cur,
          bool (Property::*get)() const) {
  if (d) return *d;
  return cur ? ((*cur).*get)() : false;
}

// Keeps a stored getter or setter to either a function or undefined, whatever value the descriptor
// carried.
JsValue function_or_undefined(const JsValue& v) { return v.is_function() ? v : JsValue(); }

/// The descriptor fields in the order the reader reads them.
constexpr std::string_view kDescriptorFields[6] = {"enumerable", "configurable", "value",
                                                   "writable",   "get",          "set"};
// Each enumerator indexes both kDescriptorFields and the cached atoms in descriptor_atoms_, so its
// position must match the name's position in that array.
enum DescriptorField : uint32_t {
  kEnumerableField,
  kConfigurableField,
  kValueField,
  kWritableField,
  kGetField,
  kSetField
};

}  // namespace

// Merges without checking whether the change is allowed; validate_and_build_property decides that
// first. The accessor test comes first, so a descriptor with fields of both kinds would lose its
// data fields here; read_property_descriptor rejects such a mix.
Property build_property(const std::optional<Property>& current, const DescFields& desc) {
  bool enumerable = flag(desc.enumerable, current, &Property::enumerable);
  bool configurable = flag(desc.configurable, current, &Property::configurable);
  if (desc.is_accessor()) {
    // The half left out is inherited only from an accessor. Giving just get keeps an existing
    // setter, but on a data property the setter becomes undefined.
    bool cur_accessor = current && current->is_accessor();
    JsValue get =
        desc.get ? function_or_undefined(*desc.get) : (cur_accessor ? current->getter : JsValue());
    JsValue set =
        desc.set ? function_or_undefined(*desc.set) : (cur_accessor ? current->setter : JsValue());
    return Property::accessor(std::move(get), std::move(set), enumerable, configurable);
  }
  if (desc.is_data()) {
    // Likewise for data fields: giving only a value keeps a data property's writable flag, while
    // on a new property or a former accessor writable becomes false.
    bool cur_data = current && !current->is_accessor();
    JsValue value = desc.value ? *desc.value : (cur_data ? current->value : JsValue());
    bool writable = desc.writable ? *desc.writable : (cur_data && current->writable());
    return Property::data(std::move(value), writable, enumerable, configurable);
  }
  // Only enumerable or configurable can be given here. Copying the record and replacing just those
  // two bits keeps its kind, its value or functions, and its remaining attribute bits.
  if (current) {
    Property p = *current;
    p.attrs = static_cast<uint8_t>((p.attrs & ~(object::kEnumerable | object::kConfigurable)) |
                                   (enumerable ? object::kEnumerable : 0) |
                                   (configurable ? object::kConfigurable : 0));
    return p;
  }
  return Property::data(JsValue(), false, enumerable, configurable);
}

// Returns the complete record to store, or nullopt when the change is refused. Refusal is not an
// error here; define_with_fields reports it as false.
std::optional<Property> validate_and_build_property(const std::optional<Property>& current,
                                                    bool extensible, const DescFields& desc) {
  if (!current) {
    if (!extensible) return std::nullopt;
    return build_property(current, desc);
  }
  const Property& cur = *current;
  // A configurable property accepts any change, a switch between data and accessor included.
  // Everything below deals with a non-configurable one.
  if (cur.configurable()) return build_property(current, desc);
  // Comparing the optional with true lets both an absent field and an explicit false through.
  if (desc.configurable == true) return std::nullopt;
  if (desc.enumerable && *desc.enumerable != cur.enumerable()) return std::nullopt;
  // A given getter needs an accessor holding the same getter, so get on a data property is refused
  // here. The else branch covers descriptors without get: data fields on an accessor, or set alone
  // on a data property.
  if (desc.get) {
    if (!cur.is_accessor() || !same_value(cur.getter, *desc.get)) return std::nullopt;
  } else if ((cur.is_accessor() && desc.is_data()) || (!cur.is_accessor() && desc.set)) {
    return std::nullopt;
  }
  // A read-only value can only be restated. SameValue lets NaN replace NaN but refuses -0 over +0.
  // While the property is still writable, its value may change and writable may go to false.
  if (!cur.is_accessor() && !cur.writable()) {
    if (desc.writable == true) return std::nullopt;
    if (desc.value && !same_value(cur.value, *desc.value)) return std::nullopt;
  }
  // The getter branch above never looks at set, so a descriptor with the same getter and a
  // different setter is refused only here.
  if (cur.is_accessor() && desc.set && !same_value(cur.setter, *desc.set)) return std::nullopt;
  return build_property(current, desc);
}

std::optional<uint32_t> Interpreter::descriptor_field_atom(uint32_t field) {
  // A reference into the cache, so a successful find below is kept for later calls;
  // descriptor_to_object fills the same slots.
  uint32_t& atom = descriptor_atoms_[field];
  if (atom == interner::kNotIndex) {
    // Looked up, never interned: a key no object has ever had is absent everywhere. Atoms
    // never change, so a found one is kept.
    if (auto found = heap.interner().find(kDescriptorFields[field])) atom = *found;
  }
  return atom == interner::kNotIndex ? std::nullopt : std::optional<uint32_t>(atom);
}

// Getters on the descriptor can run script, so the order of the reads is observable. The first
// error ends the reading and later fields are never touched.
JsResult<DescFields> Interpreter::read_property_descriptor(ObjId descriptor) {
  DescFields d;
  JsValue obj = JsValue::object(descriptor);
  // Presence is decided on the stored records (no proxy trap); the read is a full [[Get]].
  // When no exotic object sits on the chain, one walk answers both: the key's presence and,
  // for a data property, its value. The steps stay those of a presence walk followed by a
  // [[Get]]: the second walk's links are charged as well.
  bool plain_chain = !(heap.exotic_protos() && chain_needs_exotic_walk(descriptor));
  // An empty optional means the key is absent, while a key holding undefined gives a filled one.
  // So {value: undefined} counts as a data descriptor and {} does not.
  auto read = [&](uint32_t field) -> JsResult<std::optional<JsValue>> {
    std::string_view key = kDescriptorFields[field];
    if (!plain_chain) {
      if (!heap.has(descriptor, key)) return std::optional<JsValue>();
      JsValue v = TRY(get_property(obj, key));
      return std::optional<JsValue>(std::move(v));
    }
    std::optional<uint32_t> atom = descriptor_field_atom(field);
    if (!atom) return std::optional<JsValue>();
    uint32_t links = 0;
    object::PropLookup found = heap.lookup_atom_walked(descriptor, *atom, links);
    if (found.is_absent()) return std::optional<JsValue>();
    TRY(tick());
    // Integer division: 40 links add 2 steps and fewer than 16 add none.
    steps += links / 16;
    if (found.kind == object::PropLookup::Kind::Data)
      return std::optional<JsValue>(std::move(found.value));
    // An accessor without a getter is still a present field, with the value undefined.
    if (!found.getter.is_function()) return std::optional<JsValue>(JsValue());
    // The receiver is the descriptor itself, even when the getter was found on one of its
    // prototypes.
    JsValue v = TRY(call_function(found.getter.as_function(), obj, {}));
    return std::optional<JsValue>(std::move(v));
  };
  if (auto v = TRY(read(kEnumerableField))) d.enumerable = v->to_boolean();
  if (auto v = TRY(read(kConfigurableField))) d.configurable = v->to_boolean();
  if (auto v = TRY(read(kValueField))) d.value = std::move(*v);
  if (auto v = TRY(read(kWritableField))) d.writable = v->to_boolean();
  if (auto v = TRY(read(kGetField))) {
    // Checked before set is read, so a bad getter raises its error without running script behind
    // the set field.
    if (!v->is_undefined() && !v->is_function()) {
      return std::unexpected(JsError::type_error("getter must be a function or undefined"));
    }
    d.get = std::move(*v);
  }
  if (auto v = TRY(read(kSetField))) {
    if (!v->is_undefined() && !v->is_function()) {
      return std::unexpected(JsError::type_error("setter must be a function or undefined"));
    }
    d.set = std::move(*v);
  }
  // Tested only after all six reads, so each field's own getter has run before a mixed descriptor
  // is rejected.
  if (d.is_accessor() && d.is_data()) {
    return std::unexpected(JsError::type_error(
        "property descriptor cannot specify both an accessor and a value or writable attribute"));
  }
  return d;
}

// A function passes as well as a plain object, since it too has properties; a primitive gives the
// TypeError.
JsResult<ObjId> Interpreter::descriptor_props(const JsValue& v) {
  if (auto id = object_props_of(v)) return *id;
  return std::unexpected(JsError::type_error("Property description must be an object"));
}

// A null pointer fails with the same TypeError as a primitive.
JsResult<ObjId> Interpreter::define_property_target(const JsValue* v) {
  if (v != nullptr) {
    if (auto id = object_props_of(*v)) return *id;
  }
  return std::unexpected(JsError::type_error("Object.defineProperty called on non-object"));
}

// The order of the put calls is the key order script sees: get and set, or value and writable,
// then enumerable and configurable.
JsResult<JsValue> Interpreter::descriptor_to_object(const Property& prop) {
  ObjId o = heap.alloc(*intrinsic_object(Intrinsic::ObjectPrototype));
  // Each field is a new key of a fresh ordinary object: defined by its atom, interned the
  // first time a descriptor is made.
  auto put = [&](uint32_t field, JsValue v) -> JsResult<void> {
    uint32_t& atom = descriptor_atoms_[field];
    // Unlike descriptor_field_atom, this creates the atom when there is none, because the key is
    // about to exist on an object.
    if (atom == interner::kNotIndex) atom = TRY(heap.interner().intern(kDescriptorFields[field]));
    heap.define_atom(o, atom, Property::data(std::move(v), true, true, true));
    return {};
  };
  if (prop.is_accessor()) {
    TRY(put(kGetField, prop.getter));
    TRY(put(kSetField, prop.setter));
  } else {
    TRY(put(kValueField, prop.value));
    TRY(put(kWritableField, JsValue::boolean(prop.writable())));
  }
  TRY(put(kEnumerableField, JsValue::boolean(prop.enumerable())));
  TRY(put(kConfigurableField, JsValue::boolean(prop.configurable())));
  return JsValue::object(o);
}

// Copies the fields present into a fresh object, turning the three flags into booleans. It neither
// checks that get and set are callable nor rejects a mix, and it reads in a different order from
// read_property_descriptor.
JsResult<JsValue> Interpreter::normalized_descriptor(ObjId descriptor) {
  ObjId o = heap.alloc(*intrinsic_object(Intrinsic::ObjectPrototype));
  JsValue src = JsValue::object(descriptor);
  for (std::string_view key : {"value", "writable", "get", "set", "enumerable", "configurable"}) {
    // Skipping an absent field keeps it from becoming an own key holding undefined, which would
    // count as given.
    if (!heap.has(descriptor, key)) continue;
    JsValue v = TRY(get_property(src, key));
    bool boolean_field = key == "writable" || key == "enumerable" || key == "configurable";
    if (boolean_field) v = JsValue::boolean(v.to_boolean());
    auto r = heap.set(o, key, std::move(v));
    if (!r) return std::unexpected(heap_error(r.error()));
  }
  return JsValue::object(o);
}

// False means the definition was refused and nothing was stored; an error comes from the heap's
// define.
JsResult<bool> Interpreter::define_with_fields(ObjId id, const MemberKey& key,
                                               const DescFields& desc) {
  bool extensible = heap.obj(id).non_extensible == 0;
  // Symbol keys return before the global binding step, which works on text names only.
  if (key.is_symbol) {
    auto next =
        validate_and_build_property(heap.get_own_property_sym(id, key.symbol), extensible, desc);
    if (!next) return false;
    heap.define_sym(id, key.symbol, std::move(*next));
    return true;
  }
  std::string_view text = key.text.as_string();
  auto next = validate_and_build_property(heap.get_own_property(id, text), extensible, desc);
  if (!next) return false;
  // Taken now because next is moved into the heap on the following line.
  const bool accessor = next->is_accessor();
  auto r = heap.define(id, text, std::move(*next));
  if (!r) return std::unexpected(heap_error(r.error()));
  // A global binding that is this property takes a new value given here, and goes once
  // the property is an accessor.
  if (id == global_object && global_binding_is_property(text)) {
    // On the global object, defining x with value 5 also sets the binding x to 5, while changing
    // only enumerable leaves the binding alone.
    if (accessor) {
      detach_global_binding(text);
    } else if (desc.value) {
      (void)envs.set(global_env, text, *desc.value);
    }
  }
  return true;
}

}  // namespace fenk_js_engine::interpreter
