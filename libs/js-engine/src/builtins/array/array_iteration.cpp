// Array.prototype forEach, map, filter, some, every, find, findIndex, findLast,
// findLastIndex, reduce and reduceRight: the receiver is read live (no copy), the length
// once, each index through the property operations.

#include "builtins/array/array_natives.h"
#include "builtins/array/array_support.h"

namespace fenk_js_engine::interpreter {

namespace {

// Runs a script callback over the elements of an array or array-like object and turns its answers
// into the result of each method. The registered natives only choose a mode or flags and pass
// their name for error messages; the work is in three loops, `each`, `find` and `reduce`. The
// first two share a prologue that fixes object, length, callback and `this`, while `reduce`
// repeats those steps because its second argument is a starting value. Callbacks may change the
// object during the walk, so elements are fetched one at a time, and an error from any step ends
// the loop at once.
enum class Each : uint8_t { ForEach, Map, Filter, Some, Every };

// `len` is a snapshot: elements that the callback appends beyond it are not visited.
struct Prologue {
  JsValue o;
  uint64_t len;
  uint32_t callback;
  JsValue this_arg;
};

// ToObject, the length, then the callback check.
JsResult<Prologue> prologue(Interpreter& in, const JsValue& self, std::span<const JsValue> args,
                            std::string_view name) {
  Prologue p;
  p.o = TRY(in.coerce_to_object(self));
  // Script can observe this order. When the `length` getter throws, that error is the one
  // reported, even if the callback is invalid too.
  p.len = TRY(array::length_of(in, p.o));
  p.callback = TRY(array::require_callback(arg(args, 0), name));
  p.this_arg = arg(args, 1);
  return p;
}

JsResult<JsValue> each(Interpreter& in, const JsValue& self, std::span<const JsValue> args,
                       Each mode, std::string_view name) {
  Prologue p = TRY(prologue(in, self, args, name));
  JsValue a;
  // `map` asks for the full length because results keep their source index. `filter` starts from
  // 0, as the number of kept elements is not known. In the other modes `a` stays undefined and
  // unused.
  if (mode == Each::Map) a = TRY(array::array_species_create(in, p.o, p.len));
  if (mode == Each::Filter) a = TRY(array::array_species_create(in, p.o, 0));
  uint64_t to = 0;
  for (uint64_t k = 0; k < p.len; ++k) {
    // Presence is tested when the index is reached, so this skips original holes and also elements
    // that an earlier callback deleted.
    if (!TRY(array::has_index(in, p.o, k))) continue;
    JsValue value = TRY(array::get_index(in, p.o, k));
    // `value` is copied into the arguments, not moved, because `filter` still has to store it
    // after the call.
    JsValue argv[3] = {value, JsValue::number(static_cast<double>(k)), p.o};
    JsValue r = TRY(in.call_function(p.callback, p.this_arg, argv));
    switch (mode) {
      case Each::ForEach:
        break;
      case Each::Map:
        // Stored at `k`, so a hole in the source stays a hole in the result.
        TRY(array::create_index(in, a, k, std::move(r)));
        break;
      case Each::Filter:
        // `to` advances only when an element is kept, which closes gaps. Filtering [5, hole, 7, 8]
        // for values above 5 stores 7 at 0 and 8 at 1. The element itself is stored, not the
        // callback's answer.
        if (r.to_boolean()) TRY(array::create_index(in, a, to++, std::move(value)));
        break;
      case Each::Some:
        if (r.to_boolean()) return JsValue::boolean(true);
        break;
      case Each::Every:
        if (!r.to_boolean()) return JsValue::boolean(false);
        break;
    }
  }
  // Reached when no callback ended the loop early. On an empty array `some` is therefore false and
  // `every` true. The default case is `forEach`, which gives `undefined`.
  switch (mode) {
    case Each::Map:
    case Each::Filter:
      return a;
    case Each::Some:
      return JsValue::boolean(false);
    case Each::Every:
      return JsValue::boolean(true);
    default:
      return JsValue();
  }
}

// find and friends visit every index, holes included; `want_index` selects the result.
JsResult<JsValue> find(Interpreter& in, const JsValue& self, std::span<const JsValue> args,
                       bool descending, bool want_index, std::string_view name) {
  Prologue p = TRY(prologue(in, self, args, name));
  for (uint64_t i = 0; i < p.len; ++i) {
    // For a length of 3 the descending order is 2, 1, 0. `i` is below `len` here, so the unsigned
    // subtraction cannot wrap.
    uint64_t k = descending ? p.len - 1 - i : i;
    JsValue value = TRY(array::get_index(in, p.o, k));
    JsValue index = JsValue::number(static_cast<double>(k));
    JsValue argv[3] = {value, index, p.o};
    JsValue r = TRY(in.call_function(p.callback, p.this_arg, argv));
    // The result is the value read before the call, even if the callback has since overwritten
    // that element.
    if (r.to_boolean()) return want_index ? index : value;
  }
  return want_index ? JsValue::number(-1) : JsValue();
}

JsResult<JsValue> reduce(Interpreter& in, const JsValue& self, std::span<const JsValue> args,
                         bool right, std::string_view name) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  uint32_t callback = TRY(array::require_callback(arg(args, 0), name));
  auto empty = [] {
    return std::unexpected(JsError::type_error("Reduce of empty array with no initial value"));
  };
  if (len == 0 && args.size() < 2) return empty();
  uint64_t i = 0;
  // `i` counts steps, and this maps a step to an index. With length 3 from the right, step 0 is
  // index 2. It is called only with steps below `len`; a length of 0 would wrap.
  auto index_of = [&](uint64_t step) { return right ? len - 1 - step : step; };
  JsValue acc;
  // The argument count decides, so an explicit `undefined` is a real starting value.
  if (args.size() >= 2) {
    acc = args[1];
  } else {
    bool found = false;
    // The first present element becomes the accumulator. The increment still runs after the find,
    // so the main loop begins one step later: in [hole, 4, 5] `acc` is 4, `i` leaves as 2, and the
    // callback runs once, with 4 and 5.
    for (; i < len && !found; ++i) {
      if (TRY(array::has_index(in, o, index_of(i)))) {
        acc = TRY(array::get_index(in, o, index_of(i)));
        found = true;
      }
    }
    // The length was not zero but every index was a hole, which counts as empty as well.
    if (!found) return empty();
  }
  for (; i < len; ++i) {
    uint64_t k = index_of(i);
    if (!TRY(array::has_index(in, o, k))) continue;
    JsValue value = TRY(array::get_index(in, o, k));
    // `acc` is moved out and refilled from the call's result. If the call fails, the function
    // returns and the emptied value is not used.
    JsValue argv[4] = {std::move(acc), std::move(value), JsValue::number(static_cast<double>(k)),
                       o};
    acc = TRY(in.call_function(callback, JsValue(), argv));
  }
  return acc;
}

}  // namespace

JsResult<JsValue> native_array_for_each(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  return each(in, self, args, Each::ForEach, "Array.prototype.forEach");
}
JsResult<JsValue> native_array_map(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  return each(in, self, args, Each::Map, "Array.prototype.map");
}
JsResult<JsValue> native_array_filter(Interpreter& in, JsValue self,
                                      std::span<const JsValue> args) {
  return each(in, self, args, Each::Filter, "Array.prototype.filter");
}
JsResult<JsValue> native_array_some(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  return each(in, self, args, Each::Some, "Array.prototype.some");
}
JsResult<JsValue> native_array_every(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  return each(in, self, args, Each::Every, "Array.prototype.every");
}
// The first flag selects descending order, the second the index in place of the value;
// `findLastIndex` sets both.
JsResult<JsValue> native_array_find(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  return find(in, self, args, false, false, "Array.prototype.find");
}
JsResult<JsValue> native_array_find_index(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args) {
  return find(in, self, args, false, true, "Array.prototype.findIndex");
}
JsResult<JsValue> native_array_find_last(Interpreter& in, JsValue self,
                                         std::span<const JsValue> args) {
  return find(in, self, args, true, false, "Array.prototype.findLast");
}
JsResult<JsValue> native_array_find_last_index(Interpreter& in, JsValue self,
                                               std::span<const JsValue> args) {
  return find(in, self, args, true, true, "Array.prototype.findLastIndex");
}
// The flag gives the direction: false starts at index 0, true at the last index.
JsResult<JsValue> native_array_reduce(Interpreter& in, JsValue self,
                                      std::span<const JsValue> args) {
  return reduce(in, self, args, false, "Array.prototype.reduce");
}
JsResult<JsValue> native_array_reduce_right(Interpreter& in, JsValue self,
                                            std::span<const JsValue> args) {
  return reduce(in, self, args, true, "Array.prototype.reduceRight");
}

}  // namespace fenk_js_engine::interpreter
