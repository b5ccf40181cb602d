#pragma once
// What every typed-array native stands on: the validated view, the out-of-bounds test,
// element reads and writes through the codec, value conversion, the step charge of the
// element loops, species creation and the typed-array iterator. Nothing here keeps a
// pointer into buffer bytes across a call that can run script code: callers look the
// buffer up again after every conversion, callback or constructor.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "builtins/iterator/iterator_slots.h"
#include "fenk_js_engine/interpreter.h"
#include "typed_array/typed_array.h"

namespace fenk_js_engine::interpreter::typed {

using typed_array::ElementValue;
using typed_array::TypedArrayKind;

/// A typed array as one method sees it at validation: its length is taken once.
struct TaView {
  ObjId array = 0;
  ObjId buffer = 0;
  uint64_t byte_offset = 0;
  uint64_t length = 0;
  TypedArrayKind kind = TypedArrayKind::Int8;

  unsigned shift() const { return typed_array::kElementSizeShift[static_cast<uint8_t>(kind)]; }
  uint64_t size() const { return uint64_t{1} << shift(); }
  bool bigint() const { return typed_array::is_bigint_kind(kind); }
};

/// The record of a typed array, or null for any other object.
const object::TypedArraySlot* slot_of(Interpreter& in, ObjId id);
inline const object::TypedArraySlot* slot_of(Interpreter& in, const JsValue& v) {
  return v.is_object() ? slot_of(in, v.as_object()) : nullptr;
}

/// IsTypedArrayOutOfBounds (false for an object that is no typed array).
bool out_of_bounds(Interpreter& in, ObjId id);
/// The number of elements the view covers now: 0 when out of bounds.
uint64_t live_length(Interpreter& in, ObjId id);
/// The record lookup's length: the recorded length of a fixed-length view whatever its
/// buffer, the current one of a length-tracking view.
uint64_t record_length(Interpreter& in, ObjId id);

/// ValidateTypedArray with the method's name in both TypeErrors.
JsResult<TaView> validate(Interpreter& in, const JsValue& self, std::string_view method);
/// The record of `self` without a bounds test (set, subarray); TypeError naming `method`
/// for anything that is no typed array.
JsResult<TaView> record_view(Interpreter& in, const JsValue& self, std::string_view method);

/// The element at byte `position` of `buffer` as a script value; 0 (or 0n) where the buffer
/// no longer holds it, the number 0 when it is detached.
JsValue read_at(Interpreter& in, ObjId buffer, uint64_t position, TypedArrayKind kind);
/// Writes an element at byte `position`; nothing when detached or past the end.
void write_at(Interpreter& in, ObjId buffer, uint64_t position, TypedArrayKind kind,
              const ElementValue& value);
/// The element at `index` when IsValidIntegerIndex holds now, else nothing.
std::optional<JsValue> live_read(Interpreter& in, const TaView& v, uint64_t index);

/// [[DefineOwnProperty]] of a typed array for a canonical numeric key: none when `id` is no
/// typed array or `key` no canonical numeric string (the ordinary definition applies),
/// else whether the definition was accepted.
JsResult<std::optional<bool>> define_index(Interpreter& in, ObjId id, std::string_view key,
                                           const DescFields& desc);

/// ToNumber or ToBigInt by the kind's content type.
JsResult<ElementValue> coerce_element(Interpreter& in, TypedArrayKind kind, const JsValue& value);
/// The script value of a codec element.
JsValue element_value(ElementValue e);

/// The charge of an element loop: one step per kElementOpsPerStep element operations (a
/// bulk copy or fill counts one operation per 64 bytes), the remainder rounded up when the
/// call ends (`done`).
class OpMeter {
 public:
  explicit OpMeter(Interpreter& in) : in_(in) {}
  JsResult<void> add(uint64_t ops) {
    pending_ += ops;
    if (pending_ >= kElementOpsPerStep) {
      uint64_t steps = pending_ / kElementOpsPerStep;
      pending_ %= kElementOpsPerStep;
      return in_.charge(steps);
    }
    return {};
  }
  JsResult<void> done() {
    if (pending_ == 0) return {};
    pending_ = 0;
    return in_.charge(1);
  }

 private:
  Interpreter& in_;
  uint64_t pending_ = 0;
};

/// The byte count of `count` elements of `kind`, or RangeError "Invalid typed array length".
JsResult<uint64_t> byte_count(uint64_t count, TypedArrayKind kind);
/// A new typed array over a new zero-filled metered buffer of `length` elements.
JsResult<ObjId> from_length(Interpreter& in, TypedArrayKind kind, std::optional<ObjId> proto,
                            uint64_t length);
/// A plain same-kind typed array of `length` elements with the kind's intrinsic prototype.
JsResult<ObjId> same_kind_copy(Interpreter& in, TypedArrayKind kind, uint64_t length);
/// The intrinsic constructor row of a kind.
const TypedArrayCtor* ctor_row(Interpreter& in, TypedArrayKind kind);

/// TypedArrayCreateFromConstructor: a validated typed array from constructor `c`.
JsResult<TaView> create_from_constructor(Interpreter& in, uint32_t c,
                                         std::span<const JsValue> args);
/// TypedArraySpeciesCreate with `exemplar` as the exemplar.
JsResult<TaView> species_create(Interpreter& in, const TaView& exemplar,
                                std::span<const JsValue> args);

/// The typed-array iterator cursor: live over its array, dropped once done.
struct TypedArrayIteratorSlot final : object::Internal {
  TypedArrayIteratorSlot(ObjId a, IterationKind k)
      : Internal(object::InternalKind::TypedArrayIterator), array(a), kind(k) {}
  std::optional<ObjId> array;
  uint64_t position = 0;
  IterationKind kind;
};

/// A new iterator over `array` with %ArrayIteratorPrototype%.
JsValue make_typed_array_iterator(Interpreter& in, ObjId array, IterationKind kind);
/// The `next` step of a typed-array iterator (`self` holds a TypedArrayIteratorSlot).
JsResult<JsValue> typed_array_iterator_next(Interpreter& in, ObjId self);

}  // namespace fenk_js_engine::interpreter::typed
