// Array.prototype push, pop, shift, unshift, splice, fill, copyWithin and reverse: the
// ECMA-262 algorithms over the property operations (23.1.3), every write Set(O, P, V,
// true) so that a refused write is a TypeError.

#include <algorithm>
#include <cmath>

#include "builtins/array/array_natives.h"
#include "builtins/array/array_support.h"

namespace fenk_js_engine::interpreter {

namespace {

// Moves element `from` to `to` (ECMA-262's repeated "if fromPresent ... else delete").
JsResult<void> move_element(Interpreter& in, const JsValue& o, uint64_t from, uint64_t to) {
  // A hole at `from` travels as a hole: `to` is deleted rather than set to undefined, so later
  // presence tests still find nothing there. The test also looks along the prototype chain, so an
  // inherited element is copied like an own one.
  if (TRY(array::has_index(in, o, from))) {
    JsValue v = TRY(array::get_index(in, o, from));
    return array::set_index(in, o, to, std::move(v));
  }
  return array::delete_index(in, o, to);
}

}  // namespace

JsResult<JsValue> native_array_push(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  // An empty result means the direct path declined before writing anything, so the generic steps
  // below can start from scratch.
  if (auto len = TRY(array::push_direct(in, self, args))) {
    return JsValue::number(static_cast<double>(*len));
  }
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  // The sum is checked before the first write, so an oversized push throws without storing any of
  // its items.
  if (static_cast<double>(len) + static_cast<double>(args.size()) > array::kMaxSafeLength) {
    return std::unexpected(JsError::type_error(
        "Pushing this many elements onto the array would exceed the maximum length"));
  }
  // `len` doubles as the write cursor: pushing two items onto length 3 writes indices 3 and 4 and
  // leaves 5, which is then stored and returned.
  for (const JsValue& item : args) TRY(array::set_index(in, o, len++, item));
  TRY(array::set_length(in, o, len));
  return JsValue::number(static_cast<double>(len));
}

JsResult<JsValue> native_array_pop(Interpreter& in, JsValue self, std::span<const JsValue>) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  if (len == 0) {
    // The length is written even with nothing to remove, so an array-like object without a usable
    // length ends up with length 0.
    TRY(array::set_length(in, o, 0));
    return JsValue();
  }
  JsValue element = TRY(array::get_index(in, o, len - 1));
  // The delete comes before the length write, so a refused delete throws while the old length
  // still stands.
  TRY(array::delete_index(in, o, len - 1));
  TRY(array::set_length(in, o, len - 1));
  return element;
}

JsResult<JsValue> native_array_shift(Interpreter& in, JsValue self, std::span<const JsValue>) {
  // The direct path also declines an empty Array, which the zero-length branch below then handles.
  if (auto first = TRY(array::shift_direct(in, self))) return std::move(*first);
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  if (len == 0) {
    TRY(array::set_length(in, o, 0));
    return JsValue();
  }
  JsValue first = TRY(array::get_index(in, o, 0));
  // Ascending order reads each element before the next move overwrites its slot.
  for (uint64_t k = 1; k < len; ++k) TRY(move_element(in, o, k, k - 1));
  // The last element now also sits at len - 2, so its old slot has to be cleared; array-likes do
  // not drop it when their length shrinks.
  TRY(array::delete_index(in, o, len - 1));
  TRY(array::set_length(in, o, len - 1));
  return first;
}

JsResult<JsValue> native_array_unshift(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args) {
  if (auto len = TRY(array::unshift_direct(in, self, args))) {
    return JsValue::number(static_cast<double>(*len));
  }
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  uint64_t count = args.size();
  // Without arguments no element moves, but the length is still written below.
  if (count > 0) {
    if (static_cast<double>(len) + static_cast<double>(count) > array::kMaxSafeLength) {
      return std::unexpected(JsError::type_error(
          "Unshifting this many elements onto the array would exceed the maximum length"));
    }
    // Moving from the top down keeps unread elements from being overwritten: with length 3 and two
    // items, 2 goes to 4, 1 to 3 and 0 to 2, which frees 0 and 1.
    for (uint64_t k = len; k > 0; --k) TRY(move_element(in, o, k - 1, k + count - 1));
    for (uint64_t j = 0; j < count; ++j) TRY(array::set_index(in, o, j, args[j]));
  }
  TRY(array::set_length(in, o, len + count));
  return JsValue::number(static_cast<double>(len + count));
}

JsResult<JsValue> native_array_splice(Interpreter& in, JsValue self,
                                      std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  uint64_t start = TRY(array::relative_index(in, arg(args, 0), len));
  uint64_t delete_count = 0;
  // The argument count matters here: a start alone removes everything to the end, while no
  // arguments at all remove nothing.
  if (args.size() == 1) {
    delete_count = len - start;
  } else if (args.size() >= 2) {
    double dc = TRY(in.coerce_to_integer_or_infinity(&args[1]));
    // Clamping to len - start keeps the removed range inside the object, so the unsigned
    // subtractions below cannot wrap.
    delete_count = static_cast<uint64_t>(std::clamp(dc, 0.0, static_cast<double>(len - start)));
  }
  uint64_t item_count = args.size() > 2 ? args.size() - 2 : 0;
  if (static_cast<double>(len) + static_cast<double>(item_count) -
          static_cast<double>(delete_count) >
      array::kMaxSafeLength) {
    return std::unexpected(JsError::type_error("Array length exceeds the maximum safe integer"));
  }
  // The result object is created before any element moves; a custom species constructor may run
  // script at this point.
  JsValue a = TRY(array::array_species_create(in, o, delete_count));
  for (uint64_t k = 0; k < delete_count; ++k) {
    // Holes in the removed range are skipped, so they stay holes in the result.
    if (TRY(array::has_index(in, o, start + k))) {
      JsValue v = TRY(array::get_index(in, o, start + k));
      TRY(array::create_index(in, a, k, std::move(v)));
    }
  }
  // Set explicitly because trailing holes create no element that would extend the result.
  TRY(array::set_length(in, a, delete_count));
  if (item_count < delete_count) {
    // The tail closes up in ascending order. With length 5, start 1, two deletions and one item, 3
    // goes to 2 and 4 to 3, and the loop after this one deletes index 4.
    for (uint64_t k = start; k < len - delete_count; ++k) {
      TRY(move_element(in, o, k + delete_count, k + item_count));
    }
    for (uint64_t k = len; k > len - delete_count + item_count; --k) {
      TRY(array::delete_index(in, o, k - 1));
    }
  } else if (item_count > delete_count) {
    // The tail opens up from its end. With length 5, start 1, one deletion and two items, 4 goes
    // to 5, 3 to 4 and 2 to 3, leaving 1 and 2 for the items.
    for (uint64_t k = len - delete_count; k > start; --k) {
      TRY(move_element(in, o, k + delete_count - 1, k + item_count - 1));
    }
  }
  for (uint64_t j = 0; j < item_count; ++j) TRY(array::set_index(in, o, start + j, args[j + 2]));
  TRY(array::set_length(in, o, len - delete_count + item_count));
  return a;
}

JsResult<JsValue> native_array_fill(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  uint64_t k = TRY(array::relative_index(in, arg(args, 1), len));
  uint64_t final_index = len;
  // An undefined end means the full length, whereas coercing it would give 0 and fill nothing.
  if (!arg(args, 2).is_undefined()) final_index = TRY(array::relative_index(in, args[2], len));
  for (; k < final_index; ++k) TRY(array::set_index(in, o, k, arg(args, 0)));
  return o;
}

JsResult<JsValue> native_array_copy_within(Interpreter& in, JsValue self,
                                           std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  uint64_t to = TRY(array::relative_index(in, arg(args, 0), len));
  uint64_t from = TRY(array::relative_index(in, arg(args, 1), len));
  uint64_t final_index = len;
  if (!arg(args, 2).is_undefined()) final_index = TRY(array::relative_index(in, args[2], len));
  // The count is also capped by the room after `to`, so copying never extends the object; an end
  // at or before `from` copies nothing.
  uint64_t count = final_index > from ? std::min(final_index - from, len - to) : 0;
  // When the target starts inside the source range, a forward copy would read elements it had
  // already replaced. With length 5, `to` 1 and `from` 0, the four moves run from 3 to 4 down to 0
  // to 1.
  if (from < to && to < from + count) {
    for (uint64_t i = count; i > 0; --i) TRY(move_element(in, o, from + i - 1, to + i - 1));
  } else {
    for (uint64_t i = 0; i < count; ++i) TRY(move_element(in, o, from + i, to + i));
  }
  return o;
}

JsResult<JsValue> native_array_reverse(Interpreter& in, JsValue self, std::span<const JsValue>) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  // Rounding down leaves the middle element of an odd length untouched.
  uint64_t middle = len / 2;
  for (uint64_t lower = 0; lower < middle; ++lower) {
    uint64_t upper = len - lower - 1;
    bool lower_exists = TRY(array::has_index(in, o, lower));
    JsValue lower_value;
    // The lower value is read before the upper index is tested, an order that getters and proxies
    // can observe.
    if (lower_exists) lower_value = TRY(array::get_index(in, o, lower));
    bool upper_exists = TRY(array::has_index(in, o, upper));
    JsValue upper_value;
    if (upper_exists) upper_value = TRY(array::get_index(in, o, upper));
    if (lower_exists && upper_exists) {
      TRY(array::set_index(in, o, lower, std::move(upper_value)));
      TRY(array::set_index(in, o, upper, std::move(lower_value)));
    } else if (upper_exists) {
      // With one side missing, the value crosses over and its old slot is deleted, so the hole
      // moves to the mirrored index. Two holes need no write.
      TRY(array::set_index(in, o, lower, std::move(upper_value)));
      TRY(array::delete_index(in, o, upper));
    } else if (lower_exists) {
      TRY(array::delete_index(in, o, lower));
      TRY(array::set_index(in, o, upper, std::move(lower_value)));
    }
  }
  return o;
}

}  // namespace fenk_js_engine::interpreter
