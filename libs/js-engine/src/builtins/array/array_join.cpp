// Array.prototype join, toString, concat, slice, flat and flatMap.

#include <algorithm>
#include <memory_resource>
#include <string>

#include "builtins/array/array_natives.h"
#include "builtins/array/array_support.h"
#include "realm/core_natives.h"

namespace fenk_js_engine::interpreter {

namespace {

/// The most nested arrays `flat` keeps open at once.
constexpr size_t kMaxFlattenFrames = 1'048'576;

using array::append_checked;

// Appends the joined text to `out`. `charged` belongs to the caller, so that the caller can settle
// what was written even when this returns an error halfway.
JsResult<void> join_elements(Interpreter& in, const JsValue& o, uint64_t len, std::string_view sep,
                             std::pmr::string& out, uint64_t& charged) {
  // The separators alone may pass the string ceiling: the join fails before it writes.
  if (len > 1 && sep.size() > 0 && (len - 1) > kStringCeilingBytes / sep.size()) {
    // Dividing the ceiling avoids a product that could overflow. With a ceiling of 10 and a
    // two-byte separator, more than five separators fail. An empty separator skips the test, which
    // also avoids dividing by zero.
    return Interpreter::string_too_long();
  }
  for (uint64_t k = 0; k < len; ++k) {
    TRY(array::charge_joined(in, out, charged));
    if (k > 0) TRY(append_checked(out, sep));
    JsValue element = TRY(array::get_index(in, o, k));
    // `null` and `undefined` add no text, but their separator is already written: [1, null, 2]
    // gives "1,,2".
    if (element.is_nullish()) continue;
    if (element.is_string()) {
      TRY(append_checked(out, element.as_string()));
    } else if (element.is_number()) {
      // ToString of a Number, written in place.
      char digits[40];
      TRY(append_checked(
          out, std::string_view(digits, value::number_to_chars(element.as_number(), digits))));
    } else {
      // This conversion can run script and can come back into `join` for a nested array, the case
      // that `join_stack` watches.
      JsValue s = TRY(in.coerce_to_string(element));
      TRY(append_checked(out, s.as_string()));
    }
  }
  return {};
}

}  // namespace

JsResult<JsValue> native_array_join(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  // Only `undefined` selects the comma; `null` is converted to text like any other value.
  JsValue sep =
      arg(args, 0).is_undefined() ? in.make_string(",") : TRY(in.coerce_to_string(args[0]));
  bool guarded = o.is_object();
  if (guarded) {
    ObjId id = o.as_object();
    // An object already being joined contributes an empty string, which ends cycles. For an array
    // `a` holding 1 and itself, the inner join gives "" and the outer one "1,".
    if (std::find(in.join_stack.begin(), in.join_stack.end(), id) != in.join_stack.end()) {
      return in.make_string("");
    }
    in.join_stack.push_back(id);
  }
  std::pmr::string out(&in.meter);
  uint64_t charged = 0;
  // The result is kept, not passed through TRY, because the stack entry must be popped and the
  // text charged on failure too. A left-over entry would make later joins of this object come out
  // empty.
  auto r = join_elements(in, o, len, sep.as_string(), out, charged);
  if (guarded && !in.join_stack.empty()) in.join_stack.pop_back();
  // The text written is paid for, also when it grew too long.
  TRY(array::charge_joined(in, out, charged, true));
  if (!r) return std::unexpected(std::move(r).error());
  return in.make_string(out);
}

JsResult<JsValue> native_array_to_string(Interpreter& in, JsValue self, std::span<const JsValue>) {
  JsValue o = TRY(in.coerce_to_object(self));
  // `join` is looked up on the object, so a replacement installed by script is honoured. If it is
  // not callable, the plain object text is used.
  JsValue join = TRY(in.get_property(o, "join"));
  if (join.is_function()) return in.call_function(join.as_function(), o, {});
  return native_object_to_string(in, o, {});
}

JsResult<JsValue> native_array_concat(Interpreter& in, JsValue self,
                                      std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  JsValue a = TRY(array::array_species_create(in, o, 0));
  uint64_t n = 0;
  auto too_long = [] {
    return std::unexpected(JsError::type_error("Array length exceeds the maximum safe integer"));
  };
  // Round 0 handles the receiver and round `i` argument `i - 1`, hence one round more than there
  // are arguments.
  for (size_t i = 0; i <= args.size(); ++i) {
    const JsValue& e = i == 0 ? o : args[i - 1];
    if (TRY(array::is_concat_spreadable(in, e))) {
      uint64_t len = TRY(array::length_of(in, e));
      if (static_cast<double>(n) + static_cast<double>(len) > array::kMaxSafeLength) {
        return too_long();
      }
      for (uint64_t k = 0; k < len; ++k) {
        // A hole is not stored, yet `n` later advances by the whole length, so gaps survive: [1]
        // with [hole, 2] gives 1, a hole and 2.
        if (!TRY(array::has_index(in, e, k))) continue;
        JsValue v = TRY(array::get_index(in, e, k));
        TRY(array::create_index(in, a, n + k, std::move(v)));
      }
      n += len;
    } else {
      if (static_cast<double>(n) + 1 > array::kMaxSafeLength) return too_long();
      TRY(array::create_index(in, a, n++, e));
    }
  }
  // Trailing holes store nothing, so the last index created may lie below `n - 1`; the length has
  // to be set explicitly.
  TRY(array::set_length(in, a, n));
  return a;
}

namespace {

// The element loop of slice when every element of the range is present in a plain source and
// the result is another plain Array whose open storage already reaches `count` with no
// overrides: has_index and get_index would each count their step and give the stored value,
// and create_index would store it in place. False, with nothing done, otherwise.
JsResult<bool> copy_present_range(Interpreter& in, const JsValue& o, uint64_t k, uint64_t count,
                                  const JsValue& a) {
  // The species constructor can return the source itself, which is why the two objects are
  // compared.
  if (count == 0 || !array::plain_array(in, o) || !array::plain_array(in, a) ||
      o.as_object() == a.as_object() || !in.builder_fast_paths) {
    return false;
  }
  const auto& from = in.heap.obj(o.as_object()).side()->elements;
  object::JsObject& dst = in.heap.obj(a.as_object());
  auto& to = dst.side()->elements;
  // Storage sizes are checked now, not taken from the earlier length, because converting the
  // arguments or constructing the result may have run script that shrank the source.
  if (k + count > from.size() || to.size() < count || dst.elements_state != 0 ||
      dst.non_extensible != 0 || dst.side()->has_overrides()) {
    return false;
  }
  // The whole range is scanned before the first write, so an answer of false leaves the target
  // untouched for the general loop.
  for (uint64_t i = 0; i < count; ++i) {
    if (from[k + i].is_empty()) return false;
  }
  // Counting steps runs no script and allocates nothing, so both records stay where they are.
  for (uint64_t i = 0; i < count; ++i) {
    // A refused step leaves as an error, not as false, so the caller does not start the general
    // loop over a half-copied range.
    TRY(in.tick());
    TRY(in.tick());
    to[i] = from[k + i];
  }
  return true;
}

}  // namespace

JsResult<JsValue> native_array_slice(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  uint64_t k = TRY(array::relative_index(in, arg(args, 0), len));
  uint64_t final_index = len;
  if (!arg(args, 1).is_undefined()) final_index = TRY(array::relative_index(in, args[1], len));
  // An end at or before the start gives 0 instead of a wrapped unsigned value. For length 5,
  // `slice(-2)` runs from 3 to 5, a count of 2, and `slice(3, 1)` is empty.
  uint64_t count = final_index > k ? final_index - k : 0;
  JsValue a = TRY(array::array_species_create(in, o, count));
  if (TRY(copy_present_range(in, o, k, count, a))) {
    TRY(array::set_length(in, a, count));
    return a;
  }
  // The general path: absent indices are skipped and stay holes in the result, and the length set
  // below covers any at the end.
  for (uint64_t i = 0; i < count; ++i) {
    if (!TRY(array::has_index(in, o, k + i))) continue;
    JsValue v = TRY(array::get_index(in, o, k + i));
    TRY(array::create_index(in, a, i, std::move(v)));
  }
  TRY(array::set_length(in, a, count));
  return a;
}

namespace {

// One open source: `length` is fixed when it is opened, `next` is the index to read on return, and
// `depth` is how many further levels its elements may open. `depth` is a double so that it can be
// infinite.
struct Frame {
  JsValue source;
  uint64_t length;
  uint64_t next;
  double depth;
};

// FlattenIntoArray over an explicit stack of open sources, so nesting costs no native
// stack; the mapper applies to the top level only.
JsResult<void> flatten_into_array(Interpreter& in, const JsValue& target, const JsValue& source,
                                  uint64_t source_len, const JsValue* mapper,
                                  const JsValue& this_arg, double depth) {
  std::pmr::vector<Frame> stack(&in.meter);
  stack.push_back(Frame{source, source_len, 0, depth});
  uint64_t target_index = 0;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.length) {
      stack.pop_back();
      continue;
    }
    uint64_t k = f.next++;
    // Source and depth are copied out because pushing a frame can reallocate the stack and leave
    // `f` dangling.
    JsValue src = f.source;
    double frame_depth = f.depth;
    if (!TRY(array::has_index(in, src, k))) continue;
    JsValue element = TRY(array::get_index(in, src, k));
    // One open frame means the top level. Arrays returned by the mapper are opened as a second
    // frame, so their elements are not mapped again.
    if (mapper != nullptr && stack.size() == 1) {
      JsValue argv[3] = {std::move(element), JsValue::number(static_cast<double>(k)), src};
      element = TRY(in.call_function(mapper->as_function(), this_arg, argv));
    }
    // Flattening [1, [2, [3]]] with depth 1 opens [2, [3]] with depth 0, so [3] is stored whole
    // and the result is [1, 2, [3]].
    if (frame_depth > 0 && TRY(in.is_array(element))) {
      uint64_t element_len = TRY(array::length_of(in, element));
      // An array that contains itself, flattened to infinite depth, keeps opening frames and stops
      // here at the latest.
      if (stack.size() >= kMaxFlattenFrames) {
        return std::unexpected(JsError::range_error(kStackOverflowText));
      }
      stack.push_back(Frame{std::move(element), element_len, 0, frame_depth - 1});
      continue;
    }
    if (static_cast<double>(target_index) >= array::kMaxSafeLength) {
      return std::unexpected(
          JsError::type_error("Flattening produced more elements than the maximum array length"));
    }
    // The target index moves only when something is stored, so holes in the sources close up.
    TRY(array::create_index(in, target, target_index++, std::move(element)));
  }
  return {};
}

}  // namespace

JsResult<JsValue> native_array_flat(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  double depth = 1;
  if (!arg(args, 0).is_undefined()) {
    depth = TRY(in.coerce_to_integer_or_infinity(&args[0]));
    // A negative depth acts like 0: nothing is opened, but holes are still dropped.
    if (depth < 0) depth = 0;
  }
  JsValue a = TRY(array::array_species_create(in, o, 0));
  TRY(flatten_into_array(in, a, o, len, nullptr, JsValue(), depth));
  return a;
}

JsResult<JsValue> native_array_flat_map(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  // The returned callback is not needed, but the check must stay ahead of `&args[0]` below, which
  // relies on a first argument that is a function.
  TRY(array::require_callback(arg(args, 0), "Array.prototype.flatMap"));
  JsValue a = TRY(array::array_species_create(in, o, 0));
  TRY(flatten_into_array(in, a, o, len, &args[0], arg(args, 1), 1));
  return a;
}

}  // namespace fenk_js_engine::interpreter
