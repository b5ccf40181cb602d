// The typed-array view, element access through the codec, conversions, species creation
// and the typed-array iterator.

#include "builtins/typed_array/typed_array_support.h"

#include <string>

#include "builtins/iterator/iterator_slots.h"

namespace fenk_js_engine::interpreter::typed {

using object::InternalKind;
using object::TypedArraySlot;

// Null means "not a typed array". The internal slot can also carry a kind at or above
// kNotTypedArray, which is refused here, so callers may use the kind of a returned slot to index
// kElementSizeShift.
const TypedArraySlot* slot_of(Interpreter& in, ObjId id) {
  auto* t = in.heap.internal_as<TypedArraySlot>(id, InternalKind::TypedArray);
  if (t == nullptr || t->kind >= typed_array::kNotTypedArray) return nullptr;
  return t;
}

// An object that is no typed array gives false, so a false result alone does not prove that the id
// is usable; check slot_of first. A buffer without bytes counts as out of bounds.
bool out_of_bounds(Interpreter& in, ObjId id) {
  const TypedArraySlot* t = slot_of(in, id);
  if (t == nullptr) return false;
  auto bytes = in.heap.array_buffer_bytes(t->buffer);
  if (!bytes) return true;
  uint64_t size = bytes->size();
  if (t->byte_offset > size) return true;
  // With no fixed length the view follows the buffer, so an offset within it is enough. An offset
  // equal to the size is still in bounds.
  if (!t->fixed_length) return false;
  // offset + length × size > byte length, without overflow.
  uint64_t room = (size - t->byte_offset) >> typed_array::kElementSizeShift[t->kind];
  // With 4-byte elements, offset 4 and 16 bytes, room is 12 >> 2 = 3: a fixed length of 3 fits and
  // 4 does not. Offset <= size was checked above, so the subtraction cannot wrap.
  return *t->fixed_length > room;
}

// Folds every unusable case into 0, so a loop bounded by it simply does not run.
uint64_t live_length(Interpreter& in, ObjId id) {
  if (slot_of(in, id) == nullptr || out_of_bounds(in, id)) return 0;
  return in.heap.typed_array_info(id).length;
}

// Makes no check of its own, unlike live_length; the caller must know that the id is a typed
// array.
uint64_t record_length(Interpreter& in, ObjId id) { return in.heap.typed_array_info(id).length; }

namespace {

// Takes a snapshot. The length is not updated if script later resizes the buffer, which is why
// live_read asks the heap again.
TaView view_of(Interpreter& in, ObjId id, const TypedArraySlot* t) {
  TaView v;
  v.array = id;
  v.buffer = t->buffer;
  v.byte_offset = t->byte_offset;
  v.length = in.heap.typed_array_info(id).length;
  v.kind = static_cast<TypedArrayKind>(t->kind);
  return v;
}

}  // namespace

// Checks the receiver's type before its bounds, so a wrong receiver gets its own message.
JsResult<TaView> validate(Interpreter& in, const JsValue& self, std::string_view method) {
  const TypedArraySlot* t = slot_of(in, self);
  if (t == nullptr) {
    return std::unexpected(JsError::type_error("TypedArray.prototype." + std::string(method) +
                                               " called on a non-TypedArray"));
  }
  if (out_of_bounds(in, self.as_object())) {
    return std::unexpected(
        JsError::type_error("TypedArray.prototype." + std::string(method) +
                            " called on a TypedArray that is out of bounds (detached or "
                            "resized buffer)"));
  }
  return view_of(in, self.as_object(), t);
}

// Skips the bounds check that validate makes, so the view may sit on a detached or shrunk buffer.
JsResult<TaView> record_view(Interpreter& in, const JsValue& self, std::string_view method) {
  const TypedArraySlot* t = slot_of(in, self);
  if (t == nullptr) {
    return std::unexpected(JsError::type_error("TypedArray.prototype." + std::string(method) +
                                               " called on a non-TypedArray"));
  }
  return view_of(in, self.as_object(), t);
}

JsValue element_value(ElementValue e) {
  if (e.is_bigint()) return JsValue::bigint(std::move(e.big));
  return JsValue::number(e.number);
}

// The position counts bytes from the start of the buffer, not elements from the start of the view.
JsValue read_at(Interpreter& in, ObjId buffer, uint64_t position, TypedArrayKind kind) {
  auto bytes = in.heap.array_buffer_bytes(buffer);
  if (!bytes) return JsValue::number(0);
  return element_value(typed_array::get_value(*bytes, position, kind, false));
}

// A write to a buffer without bytes is dropped silently. The value arrives already converted, so
// no script runs between fetching the bytes and storing.
void write_at(Interpreter& in, ObjId buffer, uint64_t position, TypedArrayKind kind,
              const ElementValue& value) {
  auto bytes = in.heap.array_buffer_bytes_mut(buffer);
  if (!bytes) return;
  typed_array::set_value(*bytes, position, kind, false, value);
}

// Tests the index against the array as it is now, not against v.length. An empty result means the
// element is gone, which differs from any element value. For offset 8, 4-byte elements and index
// 3, the read is at 8 + (3 << 2) = 20.
std::optional<JsValue> live_read(Interpreter& in, const TaView& v, uint64_t index) {
  if (!in.is_valid_integer_index(v.array, static_cast<double>(index))) return std::nullopt;
  return read_at(in, v.buffer, v.byte_offset + (index << v.shift()), v.kind);
}

// Has three outcomes besides an error: empty when the object or key is not a typed-array matter,
// false when the definition is refused, true when it is accepted.
JsResult<std::optional<bool>> define_index(Interpreter& in, ObjId id, std::string_view key,
                                           const DescFields& desc) {
  if (slot_of(in, id) == nullptr) return std::optional<bool>();
  std::optional<double> n = canonical_numeric_index(key);
  if (!n) return std::optional<bool>();
  if (!in.is_valid_integer_index(id, *n)) return std::optional<bool>(false);
  // Elements are writable, enumerable, configurable data properties, so a descriptor asking for
  // anything else is refused before a value is stored.
  if (desc.configurable == false || desc.enumerable == false || desc.is_accessor() ||
      desc.writable == false) {
    return std::optional<bool>(false);
  }
  if (desc.value) TRY(in.typed_array_set(id, *n, *desc.value));
  return std::optional<bool>(true);
}

// Converting a non-number can run script and so resize or detach the buffer; check bounds again
// before using the result.
JsResult<ElementValue> coerce_element(Interpreter& in, TypedArrayKind kind, const JsValue& value) {
  if (typed_array::is_bigint_kind(kind)) {
    JsValue b = TRY(in.coerce_to_bigint(&value));
    return ElementValue::bigint(b.as_bigint());
  }
  if (value.is_number()) return ElementValue::num(value.as_number());
  return ElementValue::num(TRY(in.coerce_to_number(value)));
}

// Tests before shifting, because the shift would wrap. For 8-byte elements the limit is 2^61 - 1;
// a count of 2^61 would shift to 0 and yield an empty buffer for a huge view.
JsResult<uint64_t> byte_count(uint64_t count, TypedArrayKind kind) {
  unsigned shift = typed_array::kElementSizeShift[static_cast<uint8_t>(kind)];
  if (count > (~uint64_t{0} >> shift)) {
    return std::unexpected(JsError::range_error("Invalid typed array length"));
  }
  return count << shift;
}

// The pointer refers into the interpreter's own table, and is null if the kind has no row.
const TypedArrayCtor* ctor_row(Interpreter& in, TypedArrayKind kind) {
  for (const TypedArrayCtor& t : in.typed_array_ctors) {
    if (t.kind == static_cast<uint8_t>(kind)) return &t;
  }
  return nullptr;
}

JsResult<ObjId> from_length(Interpreter& in, TypedArrayKind kind, std::optional<ObjId> proto,
                            uint64_t length) {
  uint64_t bytes = TRY(byte_count(length, kind));
  ObjId buffer = TRY(in.alloc_array_buffer_metered(bytes));
  ObjId ta = in.heap.alloc_typed_array(proto, buffer, 0, length, static_cast<uint8_t>(kind));
  TRY(in.check_allocation());
  return ta;
}

// Uses the registered prototype directly and consults no species constructor, so no user
// constructor runs.
JsResult<ObjId> same_kind_copy(Interpreter& in, TypedArrayKind kind, uint64_t length) {
  const TypedArrayCtor* row = ctor_row(in, kind);
  std::optional<ObjId> proto;
  if (row != nullptr) proto = row->prototype;
  return from_length(in, kind, proto, length);
}

// The constructor may be user code, so its result is checked step by step: type, attached buffer,
// bounds, then length.
JsResult<TaView> create_from_constructor(Interpreter& in, uint32_t c,
                                         std::span<const JsValue> args) {
  std::optional<double> requested;
  if (args.size() == 1 && args[0].is_number()) requested = args[0].as_number();
  JsValue made = TRY(in.construct_with_target(c, args, c));
  const TypedArraySlot* t = slot_of(in, made);
  if (t == nullptr) {
    return std::unexpected(
        JsError::type_error("TypedArray constructor did not return a TypedArray"));
  }
  ObjId id = made.as_object();
  if (!in.heap.array_buffer_bytes(t->buffer)) {
    return std::unexpected(
        JsError::type_error("TypedArray constructor returned a detached TypedArray"));
  }
  // A view past the end of a shrunk buffer would make every later write vanish.
  if (out_of_bounds(in, id)) {
    return std::unexpected(
        JsError::type_error("TypedArray constructor returned an out-of-bounds TypedArray"));
  }
  TaView v = view_of(in, id, t);
  // Applies just when the sole argument was a number. A request for 10 accepts a result of length
  // 12 but not 8.
  if (requested && *requested > static_cast<double>(v.length)) {
    return std::unexpected(JsError::type_error("derived TypedArray is smaller than requested"));
  }
  return v;
}

// Falls back on the registered constructor of the exemplar's kind. The result may have another
// element kind, so use its own kind and shift; only mixing BigInt and Number content is refused.
JsResult<TaView> species_create(Interpreter& in, const TaView& exemplar,
                                std::span<const JsValue> args) {
  const TypedArrayCtor* row = ctor_row(in, exemplar.kind);
  if (row == nullptr) return std::unexpected(JsError::type_error("TypedArray constructor missing"));
  uint32_t c = TRY(in.species_constructor(JsValue::object(exemplar.array), row->constructor));
  TaView result = TRY(create_from_constructor(in, c, args));
  if (result.bigint() != exemplar.bigint()) {
    return std::unexpected(
        JsError::type_error("TypedArray species constructor has a different content type"));
  }
  return result;
}

JsValue make_typed_array_iterator(Interpreter& in, ObjId array, IterationKind kind) {
  ObjId it = in.heap.alloc(
      in.intrinsics.get(Intrinsic::ArrayIteratorPrototype).value_or(object::kNoProto));
  in.heap.set_internal(it, in.heap.make_internal<TypedArrayIteratorSlot>(array, kind));
  return JsValue::object(it);
}

// The caller must already know that self holds this iterator slot. Length and bounds are read
// afresh on each step, so growth during iteration is seen.
JsResult<JsValue> typed_array_iterator_next(Interpreter& in, ObjId self) {
  auto* it = in.heap.internal_as<TypedArrayIteratorSlot>(self, InternalKind::TypedArrayIterator);
  if (!it->array) return make_iter_result(in, JsValue(), true);
  ObjId ta = *it->array;
  const TypedArraySlot* t = slot_of(in, ta);
  if (t == nullptr) {
    return std::unexpected(JsError::type_error("TypedArray iterator receiver is not a TypedArray"));
  }
  if (out_of_bounds(in, ta)) {
    return std::unexpected(JsError::type_error("TypedArray iterator's buffer is out of bounds"));
  }
  uint64_t length = in.heap.typed_array_info(ta).length;
  uint64_t index = it->position;
  if (index >= length) {
    // Dropping the array makes the end final: later calls return done at the top, even if the
    // buffer has since grown or been detached.
    it->array.reset();
    return make_iter_result(in, JsValue(), true);
  }
  it->position = index + 1;
  JsValue key = JsValue::number(static_cast<double>(index));
  if (it->kind == IterationKind::Keys) return make_iter_result(in, key, false);
  auto kind = static_cast<TypedArrayKind>(t->kind);
  JsValue value = read_at(
      in, t->buffer, t->byte_offset + (index << typed_array::kElementSizeShift[t->kind]), kind);
  if (it->kind == IterationKind::Values) return make_iter_result(in, std::move(value), false);
  // Entries yield a fresh [index, value] array at each step, such as [2, 7] when element 2 holds
  // 7.
  std::vector<JsValue> pair{key, std::move(value)};
  ObjId entry = in.heap.alloc_array(
      in.intrinsics.get(Intrinsic::ArrayPrototype).value_or(object::kNoProto), std::move(pair));
  return make_iter_result(in, JsValue::object(entry), false);
}

}  // namespace fenk_js_engine::interpreter::typed
