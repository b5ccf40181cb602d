// Typed-array construction from every form of first argument (nothing, a length, a buffer,
// another typed array, an iterable, an array-like), %TypedArray%.from and .of, and the
// refusals of the abstract constructor and of calls without `new`.

#include <cstring>
#include <string>
#include <vector>

#include "builtins/array/array_support.h"
#include "builtins/typed_array/typed_array_natives.h"
#include "builtins/typed_array/typed_array_support.h"

namespace fenk_js_engine::interpreter {

using typed::ElementValue;
using typed::TaView;
using typed::TypedArrayKind;

namespace {

// Gives null for a missing argument, which keeps it apart from an explicit undefined. The pointer
// looks into the caller's argument span and must not outlive it.
const JsValue* arg_at(std::span<const JsValue> args, size_t i) {
  return i < args.size() ? &args[i] : nullptr;
}

// Form 3: a view over an existing buffer.
JsResult<JsValue> over_buffer(Interpreter& in, TypedArrayKind kind, std::optional<ObjId> proto,
                              ObjId buffer, std::span<const JsValue> args) {
  unsigned shift = typed_array::kElementSizeShift[static_cast<uint8_t>(kind)];
  // The element size is a power of two, so size - 1 serves as a bit mask for the remainder. With a
  // shift of 2 the size is 4 and the mask 3: offset 6 leaves 2 and is refused, offset 8 leaves 0
  // and passes.
  uint64_t size = uint64_t{1} << shift;
  uint64_t offset = TRY(in.coerce_to_index(arg_at(args, 1)));
  if ((offset & (size - 1)) != 0) {
    return std::unexpected(
        JsError::range_error("start offset must be a multiple of the element size"));
  }
  const JsValue* length = arg_at(args, 2);
  // A missing length and an explicit undefined both leave this empty, which is a different request
  // from a length of 0: the branches below then derive the length from the buffer.
  std::optional<uint64_t> requested;
  if (length != nullptr && !length->is_undefined()) requested = TRY(in.coerce_to_index(length));
  // The conversions may have run script code: the buffer is measured after them.
  bool resizable = in.heap.array_buffer_max_byte_len(buffer).has_value();
  uint64_t buffer_len = in.heap.array_buffer_len(buffer).value_or(0);
  // Stays empty for a resizable buffer with no requested length. The view then has no length of
  // its own and follows the buffer; subarray recognises such a view by its empty fixed_length.
  std::optional<uint64_t> fixed;
  if (requested) {
    uint64_t n = *requested;
    uint64_t bytes = 0;
    // The tests run in an order that keeps each step from wrapping. With a shift of 3, n = 2^61
    // exceeds the largest value that can be shifted and is refused before n << 3 would wrap to 0.
    // The second test leaves room for adding offset, so the sum in the third is exact.
    if (n > (~uint64_t{0} >> shift) || (bytes = n << shift) > ~uint64_t{0} - offset ||
        offset + bytes > buffer_len) {
      return std::unexpected(JsError::range_error("Invalid typed array length"));
    }
    fixed = n;
  } else if (resizable) {
    if (offset > buffer_len) {
      return std::unexpected(JsError::range_error("start offset is outside the buffer"));
    }
  } else {
    if ((buffer_len & (size - 1)) != 0) {
      return std::unexpected(
          JsError::range_error("byte length must be a multiple of the element size"));
    }
    if (offset > buffer_len) {
      return std::unexpected(JsError::range_error("start offset is outside the buffer"));
    }
    // Both offset and buffer_len are multiples of the size by now and offset is no larger, so the
    // subtraction cannot wrap and the shift drops nothing: 16 bytes from offset 4 with a shift of
    // 2 give 3 elements.
    fixed = (buffer_len - offset) >> shift;
  }
  ObjId ta = in.heap.alloc_typed_array(proto, buffer, offset, fixed, static_cast<uint8_t>(kind));
  TRY(in.check_allocation());
  return JsValue::object(ta);
}

// Form 4: a copy of another typed array's elements.
JsResult<JsValue> from_typed_array(Interpreter& in, TypedArrayKind kind, std::optional<ObjId> proto,
                                   ObjId source) {
  // No element of a source its buffer no longer covers is made up as a zero.
  if (typed::out_of_bounds(in, source)) {
    return std::unexpected(
        JsError::type_error("source TypedArray is out of bounds (detached or resized buffer)"));
  }
  object::TypedArrayInfo src = in.heap.typed_array_info(source);
  auto src_kind = static_cast<TypedArrayKind>(src.kind);
  if (typed_array::is_bigint_kind(src_kind) != typed_array::is_bigint_kind(kind)) {
    return std::unexpected(JsError::type_error(
        "cannot construct a BigInt typed array from a non-BigInt one (or vice versa)"));
  }
  ObjId ta = TRY(typed::from_length(in, kind, proto, src.length));
  ObjId target_buffer = in.heap.typed_array_info(ta).buffer;
  auto from = in.heap.array_buffer_bytes(src.buffer);
  auto to = in.heap.array_buffer_bytes_mut(target_buffer);
  if (!from || !to || src.length == 0) return JsValue::object(ta);
  typed::OpMeter meter(in);
  unsigned src_shift = typed_array::kElementSizeShift[src.kind];
  unsigned dst_shift = typed_array::kElementSizeShift[static_cast<uint8_t>(kind)];
  // Equal kinds need no conversion, so the bytes are copied as they are and a NaN keeps its bit
  // pattern. The copy starts at the source's byte_offset but at 0 in the new buffer, and is
  // charged per started block of 64 bytes: 100 bytes count as (100 + 63) / 64 = 2.
  if (src_kind == kind) {
    uint64_t bytes = src.length << src_shift;
    std::memcpy(to->data(), from->data() + src.byte_offset, static_cast<size_t>(bytes));
    TRY(meter.add((bytes + 63) / 64));
  } else {
    // Each element is decoded with the source's width and encoded with the target's. With shifts
    // of 1 and 2, element 3 is read 6 bytes past the source's offset and written at byte 12.
    // Reading and writing are charged separately, hence two per element.
    for (uint64_t i = 0; i < src.length; ++i) {
      ElementValue e =
          typed_array::get_value(*from, src.byte_offset + (i << src_shift), src_kind, false);
      typed_array::set_value(*to, i << dst_shift, kind, false, e);
    }
    TRY(meter.add(2 * src.length));
  }
  TRY(meter.done());
  return JsValue::object(ta);
}

// The @@iterator method of an object argument: none, a function, or the TypeError.
JsResult<std::optional<uint32_t>> iterator_method(Interpreter& in, const JsValue& object) {
  JsValue m = TRY(in.get_property_sym(object, sym(WellKnown::Iterator)));
  if (m.is_nullish()) return std::optional<uint32_t>();
  if (!m.is_function()) {
    return std::unexpected(
        JsError::type_error("the @@iterator property of the argument is not a function"));
  }
  return std::optional<uint32_t>(m.as_function());
}

// Form 5: an iterable (collected first) or an array-like (read element by element).
JsResult<JsValue> from_object(Interpreter& in, TypedArrayKind kind, std::optional<ObjId> proto,
                              const JsValue& object) {
  std::optional<uint32_t> using_iterator = TRY(iterator_method(in, object));
  if (using_iterator) {
    std::vector<JsValue> values;
    // The iterable is drained before the array is created, since its length is known only then.
    // Converting starts after the last value was collected, unlike in the array-like branch below,
    // where reading and converting alternate.
    TRY(in.spread_into(object, values));
    ObjId ta = TRY(typed::from_length(in, kind, proto, values.size()));
    ObjId buffer = in.heap.typed_array_info(ta).buffer;
    unsigned shift = typed_array::kElementSizeShift[static_cast<uint8_t>(kind)];
    typed::OpMeter meter(in);
    for (uint64_t k = 0; k < values.size(); ++k) {
      ElementValue e = TRY(typed::coerce_element(in, kind, values[k]));
      typed::write_at(in, buffer, k << shift, kind, e);
      TRY(meter.add(1));
    }
    TRY(meter.done());
    return JsValue::object(ta);
  }
  // The length is read once. A getter that later shortens the object does not shorten the loop;
  // the missing indices are read all the same and converted like other values.
  uint64_t len = TRY(array::length_of(in, object));
  ObjId ta = TRY(typed::from_length(in, kind, proto, len));
  ObjId buffer = in.heap.typed_array_info(ta).buffer;
  unsigned shift = typed_array::kElementSizeShift[static_cast<uint8_t>(kind)];
  for (uint64_t k = 0; k < len; ++k) {
    JsValue v = TRY(array::get_index(in, object, k));
    ElementValue e = TRY(typed::coerce_element(in, kind, v));
    typed::write_at(in, buffer, k << shift, kind, e);
  }
  return JsValue::object(ta);
}

// Checks the receiver before from or of looks at its arguments, and returns the function id that
// create_from_constructor needs. An arrow function, for one, is a function but no constructor and
// gets the TypeError.
JsResult<uint32_t> constructor_receiver(Interpreter& in, const JsValue& self,
                                        std::string_view method) {
  if (!self.is_function() || !in.is_constructor(self)) {
    return std::unexpected(JsError::type_error("TypedArray." + std::string(method) +
                                               " requires a constructor as the receiver"));
  }
  return self.as_function();
}

}  // namespace

JsResult<JsValue> Interpreter::construct_typed_array(uint8_t kind_byte, uint32_t new_target,
                                                     ObjId default_proto,
                                                     std::span<const JsValue> args) {
  auto kind = static_cast<TypedArrayKind>(kind_byte);
  // Kept as a lambda because the lookup can run script code and its place in the order matters:
  // for a primitive first argument the length is converted first, so a bad length is reported
  // before the prototype is read; for an object the prototype comes first.
  auto prototype = [&]() { return get_prototype_from_constructor(new_target, default_proto); };
  if (args.empty()) {
    std::optional<ObjId> proto = TRY(prototype());
    return JsValue::object(TRY(typed::from_length(*this, kind, proto, 0)));
  }
  const JsValue& first = args[0];
  if (!first.is_object_like()) {
    uint64_t length = TRY(coerce_to_index(&first));
    std::optional<ObjId> proto = TRY(prototype());
    return JsValue::object(TRY(typed::from_length(*this, kind, proto, length)));
  }
  std::optional<ObjId> proto = TRY(prototype());
  if (first.is_object()) {
    ObjId o = first.as_object();
    // Tests whether a length exists, not its value, so an empty buffer is still taken as a buffer.
    // Objects that are neither buffer nor typed array, and object-like values for which is_object
    // is false, fall through to from_object.
    if (heap.array_buffer_len(o)) return over_buffer(*this, kind, proto, o, args);
    if (typed::slot_of(*this, o) != nullptr) return from_typed_array(*this, kind, proto, o);
  }
  return from_object(*this, kind, proto, first);
}

JsResult<JsValue> native_typed_array_abstract_ctor(Interpreter&, JsValue,
                                                   std::span<const JsValue>) {
  return std::unexpected(
      JsError::type_error("Abstract class TypedArray not directly constructable"));
}

JsResult<JsValue> native_typed_array_subclass_ctor(Interpreter&, JsValue,
                                                   std::span<const JsValue>) {
  return std::unexpected(JsError::type_error("a TypedArray constructor requires 'new'"));
}

JsResult<JsValue> native_typed_array_from(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args) {
  uint32_t c = TRY(constructor_receiver(in, self, "from"));
  const JsValue& source = arg(args, 0);
  const JsValue& mapfn = arg(args, 1);
  std::optional<uint32_t> mapper;
  if (!mapfn.is_undefined()) {
    if (!mapfn.is_function()) {
      return std::unexpected(JsError::type_error("TypedArray.from mapfn is not a function"));
    }
    mapper = mapfn.as_function();
  }
  const JsValue& this_arg = arg(args, 2);
  std::optional<uint32_t> using_iterator;
  if (source.is_object_like()) {
    using_iterator = TRY(iterator_method(in, source));
  } else {
    // Reading @@iterator of undefined or null is the property access's TypeError.
    JsValue m = TRY(in.get_property_sym(source, sym(WellKnown::Iterator)));
    if (!m.is_nullish()) {
      if (!m.is_function()) {
        return std::unexpected(
            JsError::type_error("the @@iterator property of the argument is not a function"));
      }
      using_iterator = m.as_function();
    }
  }
  // Maps and stores one element. The mapper gets the value and its index, so (x, i) => x + i turns
  // 10, 20 into 10, 21. The store is a property write on the target, and an error from either step
  // ends the whole call.
  auto fill = [&](const TaView& target, uint64_t k, JsValue v) -> JsResult<void> {
    if (mapper) {
      JsValue argv[2] = {std::move(v), JsValue::number(static_cast<double>(k))};
      v = TRY(in.call_function(*mapper, this_arg, argv));
    }
    return in.set_property_or_throw(JsValue::object(target.array), array::IndexKey(k),
                                    std::move(v));
  };
  if (using_iterator) {
    std::vector<JsValue> values;
    TRY(in.spread_into(source, values));
    JsValue len = JsValue::number(static_cast<double>(values.size()));
    TaView target = TRY(typed::create_from_constructor(in, c, std::span<const JsValue>(&len, 1)));
    for (uint64_t k = 0; k < values.size(); ++k) TRY(fill(target, k, values[k]));
    return JsValue::object(target.array);
  }
  JsValue array_like = TRY(in.coerce_to_object(source));
  uint64_t len = TRY(array::length_of(in, array_like));
  JsValue len_v = JsValue::number(static_cast<double>(len));
  TaView target = TRY(typed::create_from_constructor(in, c, std::span<const JsValue>(&len_v, 1)));
  for (uint64_t k = 0; k < len; ++k) {
    JsValue v = TRY(array::get_index(in, array_like, k));
    TRY(fill(target, k, std::move(v)));
  }
  return JsValue::object(target.array);
}

JsResult<JsValue> native_typed_array_of(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  uint32_t c = TRY(constructor_receiver(in, self, "of"));
  // The length passed on is the argument count, so of(7) makes one element holding 7, where a
  // constructor given 7 makes seven elements.
  JsValue len = JsValue::number(static_cast<double>(args.size()));
  TaView target = TRY(typed::create_from_constructor(in, c, std::span<const JsValue>(&len, 1)));
  for (uint64_t k = 0; k < args.size(); ++k) {
    TRY(in.set_property_or_throw(JsValue::object(target.array), array::IndexKey(k), args[k]));
  }
  return JsValue::object(target.array);
}

}  // namespace fenk_js_engine::interpreter
