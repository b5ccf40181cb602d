// The Array constructor, Array.isArray, Array.of, Array.from, the species getter, and the
// iterator factories keys, values and entries.

#include <string>

#include "builtins/array/array_natives.h"
#include "builtins/array/array_support.h"
#include "builtins/iterator/iterator_slots.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {

// Creates arrays from a length, an argument list, an iterable or an array-like object, and creates
// the iterators that walk them. `Array.of` and `Array.from` first make their target, through the
// receiver when that is a constructor, then store the elements by index and set the length last.
// `Array.from` picks one of three sources: a direct read of a string or plain array, the full
// iterator protocol, or indexed reads up to a length. Errors leave at once through TRY, except
// that a throw while storing an iterated value closes the iterator first.
JsResult<JsValue> array_construct(Interpreter& in, std::span<const JsValue> args, ObjId proto) {
  // Only a lone number is a length. `Array(3)` has length 3 and no elements, while `Array("3")`
  // and `Array(3, 4)` hold their arguments as elements.
  if (args.size() == 1 && args[0].is_number()) {
    double d = args[0].as_number();
    // The round trip through uint32 refuses whatever is not a whole number in range: 3.5 becomes
    // 3, -1 becomes 4294967295 and NaN becomes 0, and none of them equals its original.
    if (static_cast<double>(to_uint32(d)) != d || d > object::kMaxArrayLength) {
      return std::unexpected(heap_error(HeapError::InvalidArrayLength));
    }
    auto id = in.heap.alloc_array_with_length(proto, args[0]);
    if (!id) return std::unexpected(heap_error(id.error()));
    TRY(in.check_allocation());
    return JsValue::object(*id);
  }
  // The arguments become the elements: a list past the array ceiling fails before it is
  // built, and each element is copied twice on the way (two steps).
  TRY(Interpreter::list_fits(args.size()));
  TRY(in.charge(2 * args.size()));
  // The vector is built only after the size check and the charge have passed, so an oversized or
  // unaffordable list costs no memory here.
  ObjId id = in.heap.alloc_array(proto, std::vector<JsValue>(args.begin(), args.end()));
  TRY(in.check_allocation());
  return JsValue::object(id);
}

// The prototype is the intrinsic one; `array_construct` takes it as a parameter so that a caller
// may supply another.
JsResult<JsValue> native_array_ctor(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return array_construct(in, args,
                         in.intrinsics.get(Intrinsic::ArrayPrototype).value_or(object::kNoProto));
}

JsResult<JsValue> native_array_is_array(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return JsValue::boolean(TRY(in.is_array(arg(args, 0))));
}

JsResult<JsValue> native_array_species(Interpreter&, JsValue self, std::span<const JsValue>) {
  return self;
}

namespace {

// A from `this` when it is a constructor (called with `ctor_args`), else ArrayCreate.
JsResult<JsValue> construct_or_create(Interpreter& in, const JsValue& c,
                                      std::optional<uint64_t> len) {
  if (in.is_constructor(c)) {
    // No length and a length of 0 are different calls: the constructor gets no argument in the
    // first case and the number 0 in the second. `Array.from` over an iterable passes none,
    // because the count is not known yet.
    if (len) {
      JsValue n = JsValue::number(static_cast<double>(*len));
      return in.construct_with_target(c.as_function(), std::span<const JsValue>(&n, 1),
                                      c.as_function());
    }
    return in.construct_with_target(c.as_function(), {}, c.as_function());
  }
  return array::array_create(in, len.value_or(0));
}

// Closes `iterator` after `error` and gives the error to propagate.
JsError close_after(Interpreter& in, const JsValue& iterator, JsError error) {
  // The iterator's closing step receives the pending error and decides which error survives.
  // Should it report success, a type error stands in, so the caller still has an error to return.
  auto r = in.iterator_close_completion(iterator, std::unexpected(std::move(error)));
  return r ? JsError::type_error("iterator closed without an error") : std::move(r).error();
}

// Maps and stores the k-th value of Array.from.
JsResult<void> from_store(Interpreter& in, const JsValue& a, const JsValue& mapfn,
                          const JsValue& this_arg, uint64_t k, JsValue v) {
  // The mapper gets the value and its index, two arguments and not the three of
  // `Array.prototype.map`. An `undefined` mapper stores the value as it came.
  if (mapfn.is_function()) {
    JsValue argv[2] = {std::move(v), JsValue::number(static_cast<double>(k))};
    v = TRY(in.call_function(mapfn.as_function(), this_arg, argv));
  }
  return array::create_index(in, a, k, std::move(v));
}

// Whether iterating `items` with `method` may read its elements or characters directly:
// the method and the iterator's `next` are the intrinsics, so the protocol could only
// read the length and each element in turn.
bool direct_from(Interpreter& in, const JsValue& items, const JsValue& method) {
  std::optional<ObjId> holder;
  if (items.is_string()) {
    holder = in.intrinsics.get(Intrinsic::StringPrototype);
    if (!in.direct_iteration_allowed(std::nullopt)) return false;
  } else if (array::plain_array(in, items)) {
    holder = in.intrinsics.get(Intrinsic::ArrayPrototype);
    if (!in.direct_iteration_allowed(items.as_object())) return false;
  } else {
    return false;
  }
  // An accessor is refused because reading it would run script. The functions are compared by
  // identity, so an array carrying its own `Symbol.iterator` goes through the full protocol.
  auto p = in.heap.get_own_property_sym(*holder, sym(WellKnown::Iterator));
  return p && !p->is_accessor() && p->value.is_function() && method.is_function() &&
         p->value.as_function() == method.as_function();
}

}  // namespace

JsResult<JsValue> native_array_of(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  uint64_t len = args.size();
  JsValue a = TRY(construct_or_create(in, self, len));
  for (uint64_t k = 0; k < len; ++k) TRY(array::create_index(in, a, k, args[k]));
  // The target may come from any constructor, which is free to ignore the length it was given, so
  // the length is written explicitly.
  TRY(array::set_length(in, a, len));
  return a;
}

JsResult<JsValue> native_array_from(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  const JsValue& items = arg(args, 0);
  JsValue mapfn = arg(args, 1);
  const JsValue& this_arg = arg(args, 2);
  // Only `undefined` means "no mapper"; `null` is an error. The test comes before the first
  // property read, so a bad mapper fails before any getter of `items` runs.
  if (!mapfn.is_undefined() && !mapfn.is_function()) {
    return std::unexpected(JsError::type_error("Array.from mapfn is not a function"));
  }
  JsValue using_iterator = TRY(in.get_property_sym(items, sym(WellKnown::Iterator)));
  if (!using_iterator.is_nullish()) {
    if (!using_iterator.is_function()) {
      return std::unexpected(
          JsError::type_error("the @@iterator property of the argument is not a function"));
    }
    JsValue a = TRY(construct_or_create(in, self, std::nullopt));
    uint64_t k = 0;
    // Asked after the target is constructed, since that constructor may be script and may have
    // changed the array or the iteration methods.
    if (direct_from(in, items, using_iterator)) {
      if (items.is_string()) {
        JsValue text = items;
        std::string_view s = text.as_string();
        TRY(in.charge_text(s.size()));
        // `at` counts bytes and `k` counts characters. For "aé", one byte and then two, `at` goes
        // 0, 1, 3 while `k` ends at 2, which becomes the length.
        for (size_t at = 0; at < s.size(); ++k) {
          const char* p = s.data() + at;
          const char* q = p;
          (void)value::decode_utf8(q);
          at += static_cast<size_t>(q - p);
          TRY(in.tick());
          TRY(from_store(in, a, mapfn, this_arg, k, in.make_string(std::string_view(p, q - p))));
        }
      } else {
        // The array iterator's own course: the length and the element, read at each step.
        for (;; ++k) {
          // The mapper can change the source between steps: elements it appends are still visited,
          // and truncating the array ends the loop early.
          uint64_t len = TRY(array::length_of(in, items));
          if (k >= len) break;
          JsValue v = TRY(array::get_index(in, items, k));
          TRY(from_store(in, a, mapfn, this_arg, k, std::move(v)));
        }
      }
      TRY(array::set_length(in, a, k));
      return a;
    }
    JsValue iterator = TRY(in.call_function(using_iterator.as_function(), items, {}));
    if (!iterator.is_object()) {
      return std::unexpected(JsError::type_error("result of Symbol.iterator is not an object"));
    }
    for (;; ++k) {
      // A failure of the step itself leaves without closing the iterator; only a failure in
      // storing the value, below, leads to a close.
      std::optional<JsValue> next = TRY(in.iterator_step(iterator));
      if (!next) break;
      auto stored = from_store(in, a, mapfn, this_arg, k, std::move(*next));
      if (!stored) {
        // Closing may run script, so it is kept for errors that script has thrown. Other errors
        // pass straight up.
        if (!stored.error().is_thrown()) return std::unexpected(std::move(stored).error());
        return std::unexpected(close_after(in, iterator, std::move(stored).error()));
      }
    }
    TRY(array::set_length(in, a, k));
    return a;
  }
  JsValue array_like = TRY(in.coerce_to_object(items));
  uint64_t len = TRY(array::length_of(in, array_like));
  JsValue a = TRY(construct_or_create(in, self, len));
  // There is no presence check, so a missing index is read as `undefined` and stored. The length
  // was read once, and a mapper that changes the source does not change the number of rounds.
  for (uint64_t k = 0; k < len; ++k) {
    JsValue v = TRY(array::get_index(in, array_like, k));
    TRY(from_store(in, a, mapfn, this_arg, k, std::move(v)));
  }
  TRY(array::set_length(in, a, len));
  return a;
}

namespace {

// No element is read here. The slot keeps the object and the kind, and reading is left to the
// shared `next`. The allocation check stands last so that it follows both the object and its slot.
JsResult<JsValue> make_array_iterator(Interpreter& in, const JsValue& self, IterationKind kind) {
  JsValue o = TRY(in.coerce_to_object(self));
  ObjId it = in.heap.alloc(
      in.intrinsics.get(Intrinsic::ArrayIteratorPrototype).value_or(object::kNoProto));
  in.heap.set_internal(it, in.heap.make_internal<ArrayIteratorSlot>(std::move(o), kind));
  TRY(in.check_allocation());
  return JsValue::object(it);
}

}  // namespace

JsResult<JsValue> native_array_keys(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return make_array_iterator(in, self, IterationKind::Keys);
}

JsResult<JsValue> native_array_values(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return make_array_iterator(in, self, IterationKind::Values);
}

JsResult<JsValue> native_array_entries(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return make_array_iterator(in, self, IterationKind::Entries);
}

}  // namespace fenk_js_engine::interpreter
