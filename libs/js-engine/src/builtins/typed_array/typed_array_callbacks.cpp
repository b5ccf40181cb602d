// %TypedArray%.prototype's callback methods (forEach, map, filter, some, every, the find
// and reduce families) and its reordering methods (sort, toSorted, reverse, toReversed,
// with). Every element read first confirms that its index is still valid; results are
// written only at indices valid at the moment of the write.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory_resource>
#include <string>

#include "builtins/array/array_support.h"
#include "builtins/typed_array/typed_array_natives.h"
#include "builtins/typed_array/typed_array_support.h"

namespace fenk_js_engine::interpreter {

using typed::ElementValue;
using typed::TaView;
using typed::TypedArrayKind;

namespace {

// Runs script callbacks over typed array elements and reorders elements, either in place or into a
// new array. Each native first validates its receiver into a TaView, whose length then fixes the
// iteration count for the whole call. Callbacks and conversions may shrink or detach the buffer,
// so later reads and writes test the live state again instead of trusting that view. Sorting works
// on a private byte copy, so a comparator cannot disturb it, and writes back only what the array
// still covers. Work is charged through an OpMeter, which success paths close with done().
JsResult<uint32_t> callback_of(std::span<const JsValue> args, std::string_view name) {
  if (args.empty() || !args[0].is_function()) {
    return std::unexpected(JsError::type_error("TypedArray.prototype." + std::string(name) +
                                               " callback is not a function"));
  }
  return args[0].as_function();
}

// Once a callback has shrunk or detached the buffer, the remaining indices read as undefined; the
// loops go on to the original length and don't stop early.
JsValue element_or_undefined(Interpreter& in, const TaView& v, uint64_t k) {
  std::optional<JsValue> e = typed::live_read(in, v, k);
  return e ? std::move(*e) : JsValue();
}

// Converts `value` to the kind of `a` and writes it at `k` if that index is valid now.
JsResult<void> write_result(Interpreter& in, const TaView& a, uint64_t k, const JsValue& value) {
  // Conversion comes before the index test because it can run script that shrinks or detaches the
  // target. With the order reversed, the write could rest on an outdated answer. A write that is
  // no longer valid is dropped without an error.
  ElementValue e = TRY(typed::coerce_element(in, a.kind, value));
  if (in.is_valid_integer_index(a.array, static_cast<double>(k))) {
    // The byte position is the view's offset plus the scaled index: offset 8, 4-byte elements and
    // k = 3 give 8 + 12 = 20.
    typed::write_at(in, a.buffer, a.byte_offset + (k << a.shift()), a.kind, e);
  }
  return {};
}

// Selects the stopping rule of each(): Some ends at the first truthy result, Every at the first
// falsy one, and ForEach visits all indices and ignores the results.
enum class Each : uint8_t { ForEach, Some, Every };

JsResult<JsValue> each(Interpreter& in, const JsValue& self, std::span<const JsValue> args,
                       Each mode, std::string_view name) {
  TaView v = TRY(typed::validate(in, self, name));
  uint32_t callback = TRY(callback_of(args, name));
  JsValue this_arg = arg(args, 1);
  typed::OpMeter meter(in);
  for (uint64_t k = 0; k < v.length; ++k) {
    // The element is read just before its own callback, so changes an earlier callback made to
    // later elements are seen.
    JsValue argv[3] = {element_or_undefined(in, v, k), JsValue::number(static_cast<double>(k)),
                       self};
    TRY(meter.add(1));
    JsValue r = TRY(in.call_function(callback, this_arg, argv));
    if (mode == Each::Some && r.to_boolean()) {
      // An early exit has to close the meter too, just like the normal end of the loop.
      TRY(meter.done());
      return JsValue::boolean(true);
    }
    if (mode == Each::Every && !r.to_boolean()) {
      TRY(meter.done());
      return JsValue::boolean(false);
    }
  }
  TRY(meter.done());
  // Reached when no callback stopped the loop, which includes an empty array: some then gives
  // false and every gives true.
  if (mode == Each::Some) return JsValue::boolean(false);
  if (mode == Each::Every) return JsValue::boolean(true);
  return JsValue();
}

// Result of a search. An index of -1 means no match and then value is undefined. Since a matching
// element may also read as undefined, test the index and not the value.
struct Found {
  int64_t index = -1;
  JsValue value;
};

JsResult<Found> find_index(Interpreter& in, const JsValue& self, std::span<const JsValue> args,
                           bool from_end, std::string_view name) {
  TaView v = TRY(typed::validate(in, self, name));
  uint32_t callback = TRY(callback_of(args, name));
  JsValue this_arg = arg(args, 1);
  typed::OpMeter meter(in);
  for (uint64_t i = 0; i < v.length; ++i) {
    // Counts i upwards in both directions and derives k, because an unsigned k counting down could
    // never fall below 0 to end the loop. For length 5 from the end, i = 0 gives k = 4 and i = 4
    // gives k = 0.
    uint64_t k = from_end ? v.length - 1 - i : i;
    JsValue value = element_or_undefined(in, v, k);
    JsValue argv[3] = {value, JsValue::number(static_cast<double>(k)), self};
    TRY(meter.add(1));
    JsValue r = TRY(in.call_function(callback, this_arg, argv));
    if (r.to_boolean()) {
      TRY(meter.done());
      // Returns the value read before the call, so a callback that overwrites the element doesn't
      // change what find reports.
      return Found{static_cast<int64_t>(k), std::move(value)};
    }
  }
  TRY(meter.done());
  return Found{};
}

// Folds the elements into acc, from either end. Without an initial value the first element visited
// seeds acc and gets no callback: reduceRight over 1, 2, 3 starts with acc = 3 and calls back for
// indices 1 and 0.
JsResult<JsValue> reduce(Interpreter& in, const JsValue& self, std::span<const JsValue> args,
                         bool from_end, std::string_view name) {
  TaView v = TRY(typed::validate(in, self, name));
  uint32_t callback = TRY(callback_of(args, name));
  uint64_t i = 0;
  JsValue acc;
  // Goes by the argument count, so an undefined passed explicitly is a real initial value and also
  // makes an empty array acceptable.
  if (args.size() >= 2) {
    acc = args[1];
  } else {
    if (v.length == 0) {
      return std::unexpected(
          JsError::type_error("Reduce of empty TypedArray with no initial value"));
    }
    uint64_t first = from_end ? v.length - 1 : 0;
    // Read without a liveness test: no script has run since validate, and the length is known to
    // be above 0.
    acc = typed::read_at(in, v.buffer, v.byte_offset + (first << v.shift()), v.kind);
    i = 1;
  }
  typed::OpMeter meter(in);
  for (; i < v.length; ++i) {
    uint64_t k = from_end ? v.length - 1 - i : i;
    JsValue argv[4] = {acc, element_or_undefined(in, v, k), JsValue::number(static_cast<double>(k)),
                       self};
    TRY(meter.add(1));
    // The callback's result replaces acc even when it is undefined. Reducers take no this
    // argument, so undefined is passed.
    acc = TRY(in.call_function(callback, JsValue(), argv));
  }
  TRY(meter.done());
  return acc;
}

}  // namespace

JsResult<JsValue> native_typed_array_for_each(Interpreter& in, JsValue self,
                                              std::span<const JsValue> args) {
  return each(in, self, args, Each::ForEach, "forEach");
}

JsResult<JsValue> native_typed_array_some(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args) {
  return each(in, self, args, Each::Some, "some");
}

JsResult<JsValue> native_typed_array_every(Interpreter& in, JsValue self,
                                           std::span<const JsValue> args) {
  return each(in, self, args, Each::Every, "every");
}

JsResult<JsValue> native_typed_array_map(Interpreter& in, JsValue self,
                                         std::span<const JsValue> args) {
  TaView v = TRY(typed::validate(in, self, "map"));
  uint32_t callback = TRY(callback_of(args, "map"));
  JsValue this_arg = arg(args, 1);
  JsValue n = JsValue::number(static_cast<double>(v.length));
  // The target is created before the first callback, from the source's length. It may be of
  // another kind than the source, which is why results are converted by the target's kind.
  TaView a = TRY(typed::species_create(in, v, std::span<const JsValue>(&n, 1)));
  typed::OpMeter meter(in);
  for (uint64_t k = 0; k < v.length; ++k) {
    JsValue argv[3] = {element_or_undefined(in, v, k), JsValue::number(static_cast<double>(k)),
                       self};
    // Two units per element, where the loops that only read charge one: map also writes a result.
    TRY(meter.add(2));
    JsValue r = TRY(in.call_function(callback, this_arg, argv));
    TRY(write_result(in, a, k, r));
  }
  TRY(meter.done());
  return JsValue::object(a.array);
}

JsResult<JsValue> native_typed_array_filter(Interpreter& in, JsValue self,
                                            std::span<const JsValue> args) {
  TaView v = TRY(typed::validate(in, self, "filter"));
  uint32_t callback = TRY(callback_of(args, "filter"));
  JsValue this_arg = arg(args, 1);
  // The result's length is unknown until the last callback has run, so accepted values are
  // gathered here and the target is created afterwards. Holding the values also keeps them
  // unaffected by later changes to the source.
  array::ValueVec kept = array::value_vec(in);
  typed::OpMeter meter(in);
  for (uint64_t k = 0; k < v.length; ++k) {
    JsValue value = element_or_undefined(in, v, k);
    JsValue argv[3] = {value, JsValue::number(static_cast<double>(k)), self};
    TRY(meter.add(1));
    JsValue r = TRY(in.call_function(callback, this_arg, argv));
    if (r.to_boolean()) kept.push_back(std::move(value));
  }
  JsValue n = JsValue::number(static_cast<double>(kept.size()));
  TaView a = TRY(typed::species_create(in, v, std::span<const JsValue>(&n, 1)));
  // The target may come from script and have another kind, so each kept value is converted again
  // on its way in.
  for (uint64_t k = 0; k < kept.size(); ++k) TRY(write_result(in, a, k, kept[k]));
  TRY(meter.add(kept.size()));
  TRY(meter.done());
  return JsValue::object(a.array);
}

JsResult<JsValue> native_typed_array_find(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args) {
  Found f = TRY(find_index(in, self, args, false, "find"));
  // Decides by the index, as a miss is marked by -1.
  return f.index < 0 ? JsValue() : f.value;
}

JsResult<JsValue> native_typed_array_find_index(Interpreter& in, JsValue self,
                                                std::span<const JsValue> args) {
  Found f = TRY(find_index(in, self, args, false, "findIndex"));
  // The -1 of a miss passes through unchanged as the script-visible result.
  return JsValue::number(static_cast<double>(f.index));
}

JsResult<JsValue> native_typed_array_find_last(Interpreter& in, JsValue self,
                                               std::span<const JsValue> args) {
  Found f = TRY(find_index(in, self, args, true, "findLast"));
  return f.index < 0 ? JsValue() : f.value;
}

JsResult<JsValue> native_typed_array_find_last_index(Interpreter& in, JsValue self,
                                                     std::span<const JsValue> args) {
  Found f = TRY(find_index(in, self, args, true, "findLastIndex"));
  return JsValue::number(static_cast<double>(f.index));
}

JsResult<JsValue> native_typed_array_reduce(Interpreter& in, JsValue self,
                                            std::span<const JsValue> args) {
  return reduce(in, self, args, false, "reduce");
}

JsResult<JsValue> native_typed_array_reduce_right(Interpreter& in, JsValue self,
                                                  std::span<const JsValue> args) {
  return reduce(in, self, args, true, "reduceRight");
}

// ---- sorting ----

namespace {

using Bytes = std::pmr::vector<uint8_t>;

// The numeric order of the default sort: ascending, -0 before +0 (NaNs are moved to the
// end beforehand, in their original order).
template <class F>
bool float_less(F a, F b) {
  // Must not be given NaN: it compares false with everything and would break the strict weak
  // ordering that std::sort requires.
  if (a < b) return true;
  return a == 0 && b == 0 && std::signbit(a) && !std::signbit(b);
}

// Sorts `n` elements of type T held in `bytes` (native width, unaligned) in place.
template <class T>
void sort_integers(Interpreter& in, Bytes& bytes, uint64_t n) {
  // The bytes are copied into a typed vector because the byte buffer promises no alignment for T.
  // The vector draws its memory from in.meter, as the other scratch storage of the sort does.
  std::pmr::vector<T> values(n, &in.meter);
  std::memcpy(values.data(), bytes.data(), n * sizeof(T));
  std::sort(values.begin(), values.end());
  std::memcpy(bytes.data(), values.data(), n * sizeof(T));
}

// T is the stored form and key turns it into the number to compare. They differ for Float16, whose
// elements stay 16-bit patterns while the comparison uses doubles. Sorting NaN, 0, -0, -1 gives
// -1, -0, 0, NaN.
template <class T, class Key>
void sort_floats(Interpreter& in, Bytes& bytes, uint64_t n, Key key) {
  std::pmr::vector<T> values(n, &in.meter);
  std::memcpy(values.data(), bytes.data(), n * sizeof(T));
  // NaNs keep their bit patterns and their order, after every other value.
  std::pmr::vector<T> nans(&in.meter);
  // Compacts the non-NaN values to the front in place. w never passes i, so no unread value is
  // overwritten, and at the end w plus the number of NaNs equals n, which makes the tail exactly
  // fit them.
  size_t w = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (std::isnan(key(values[i]))) {
      nans.push_back(values[i]);
    } else {
      values[w++] = values[i];
    }
  }
  // Equal keys are equal bit patterns once -0 and +0 are told apart, so an unstable sort
  // cannot be observed.
  std::sort(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(w),
            [&](T a, T b) { return float_less(key(a), key(b)); });
  std::copy(nans.begin(), nans.end(), values.begin() + static_cast<std::ptrdiff_t>(w));
  std::memcpy(bytes.data(), values.data(), n * sizeof(T));
}

// The default sort over a native-width copy: stable O(n log n), no script code.
void default_sort(Interpreter& in, Bytes& bytes, uint64_t n, TypedArrayKind kind) {
  switch (kind) {
    case TypedArrayKind::Int8:
      return sort_integers<int8_t>(in, bytes, n);
    // Clamping matters only when a value is stored; the stored bytes of both kinds order alike.
    case TypedArrayKind::Uint8:
    case TypedArrayKind::Uint8Clamped:
      return sort_integers<uint8_t>(in, bytes, n);
    case TypedArrayKind::Int16:
      return sort_integers<int16_t>(in, bytes, n);
    case TypedArrayKind::Uint16:
      return sort_integers<uint16_t>(in, bytes, n);
    case TypedArrayKind::Int32:
      return sort_integers<int32_t>(in, bytes, n);
    case TypedArrayKind::Uint32:
      return sort_integers<uint32_t>(in, bytes, n);
    case TypedArrayKind::Float16:
      // Sorting the raw 16-bit patterns as integers would misplace negative numbers, so each is
      // decoded for the comparison.
      return sort_floats<uint16_t>(in, bytes, n,
                                   [](uint16_t b) { return typed_array::f16_bits_to_f64(b); });
    case TypedArrayKind::Float32:
      return sort_floats<float>(in, bytes, n, [](float f) { return f; });
    case TypedArrayKind::Float64:
      return sort_floats<double>(in, bytes, n, [](double d) { return d; });
    case TypedArrayKind::BigInt64:
      return sort_integers<int64_t>(in, bytes, n);
    case TypedArrayKind::BigUint64:
      return sort_integers<uint64_t>(in, bytes, n);
  }
}

// The sorted elements of a view as a native-width copy; with a comparator, the stable merge
// sort of SortCompare, which moves each element's bytes as they are (NaN payloads too).
JsResult<Bytes> sorted_copy(Interpreter& in, const TaView& v, const JsValue& comparator) {
  uint64_t size = v.size();
  uint64_t total = v.length << v.shift();
  Bytes bytes(&in.meter);
  {
    auto src = in.heap.array_buffer_bytes(v.buffer);
    // Compares by subtraction, after the offset test, so neither side can wrap. If the view isn't
    // fully covered, the copy is zeros of the same size, which keeps the later steps within
    // bounds.
    if (src && v.byte_offset <= src->size() && total <= src->size() - v.byte_offset) {
      bytes.assign(src->data() + v.byte_offset, src->data() + v.byte_offset + total);
    } else {
      bytes.assign(total, 0);
    }
  }
  uint64_t n = v.length;
  // Nothing to order, and so a comparator is never called for zero or one element.
  if (n < 2) return bytes;
  typed::OpMeter meter(in);
  if (!comparator.is_function()) {
    // Finds the smallest log, at least 1, with 2^log >= n. For n = 5 that is 3, and the charge is
    // 5 * 3 + 2 * 5 = 25.
    uint64_t log = 1;
    while ((uint64_t{1} << log) < n) ++log;
    // The whole cost is charged up front because the default sort has no point at which it could
    // stop.
    TRY(meter.add(n * log + 2 * n));
    TRY(meter.done());
    default_sort(in, bytes, n, v.kind);
    return bytes;
  }
  // Each element is decoded once; the sort orders their indices.
  array::ValueVec values = array::value_vec(in);
  // Only these indices are moved while sorting. For the values 30, 10, 20 in ascending order they
  // end as 1, 2, 0, and the bytes are then gathered in that order.
  std::pmr::vector<uint64_t> order(&in.meter);
  values.reserve(n);
  order.reserve(n);
  std::span<const uint8_t> view(bytes.data(), bytes.size());
  for (uint64_t k = 0; k < n; ++k) {
    values.push_back(typed::element_value(typed_array::get_value(view, k * size, v.kind, false)));
    order.push_back(k);
  }
  TRY(meter.add(2 * n));
  // Tested after the scratch storage has been filled and before the first comparator call.
  TRY(in.check_allocation());
  TRY(array::stable_sort(order, [&](uint64_t x, uint64_t y) -> JsResult<bool> {
    TRY(meter.add(1));
    // True means x belongs after y. A tie gives false, so equal elements keep their original
    // order. An error thrown by the comparator ends the sort through TRY, before anything is
    // written to the array.
    return TRY(array::sort_compare(in, comparator, values[x], values[y])) > 0;
  }));
  TRY(meter.done());
  Bytes sorted(total, 0, &in.meter);
  for (uint64_t k = 0; k < n; ++k) {
    // Copies the original bytes and not the decoded values, since encoding a decoded NaN again
    // might alter its bits.
    std::memcpy(sorted.data() + k * size, bytes.data() + order[k] * size, size);
  }
  return sorted;
}

JsResult<void> check_comparator(std::span<const JsValue> args, std::string_view name) {
  // Omitted and undefined both select the default order; anything else that isn't a function, null
  // included, is refused.
  if (!args.empty() && !args[0].is_undefined() && !args[0].is_function()) {
    return std::unexpected(JsError::type_error("TypedArray.prototype." + std::string(name) +
                                               " comparator must be a function"));
  }
  return {};
}

// Copies `bytes` (a native-width image of `count` elements) into the view from index 0,
// only over the indices valid now.
void write_back(Interpreter& in, const TaView& v, const Bytes& bytes) {
  // A comparator may have changed the array's length. Taking the smaller value keeps the write
  // inside both the sorted image and the live array: 10 sorted elements with 6 still live write 6,
  // and elements gained by growth are left alone.
  uint64_t valid = std::min(v.length, typed::live_length(in, v.array));
  auto dst = in.heap.array_buffer_bytes_mut(v.buffer);
  if (!dst || valid == 0) return;
  std::memcpy(dst->data() + v.byte_offset, bytes.data(), static_cast<size_t>(valid << v.shift()));
}

}  // namespace

JsResult<JsValue> native_typed_array_sort(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args) {
  // The comparator is checked before the receiver, so when both are bad the comparator's error is
  // the one reported.
  TRY(check_comparator(args, "sort"));
  TaView v = TRY(typed::validate(in, self, "sort"));
  Bytes sorted = TRY(sorted_copy(in, v, arg(args, 0)));
  write_back(in, v, sorted);
  return self;
}

JsResult<JsValue> native_typed_array_to_sorted(Interpreter& in, JsValue self,
                                               std::span<const JsValue> args) {
  TRY(check_comparator(args, "toSorted"));
  TaView v = TRY(typed::validate(in, self, "toSorted"));
  Bytes sorted = TRY(sorted_copy(in, v, arg(args, 0)));
  // The copy has the length seen by validate, so it holds the sorted image exactly even if a
  // comparator resized the source. Its elements are written from byte 0 of its own buffer.
  ObjId copy = TRY(typed::same_kind_copy(in, v.kind, v.length));
  auto dst = in.heap.array_buffer_bytes_mut(in.heap.typed_array_info(copy).buffer);
  if (dst && !sorted.empty()) std::memcpy(dst->data(), sorted.data(), sorted.size());
  return JsValue::object(copy);
}

JsResult<JsValue> native_typed_array_reverse(Interpreter& in, JsValue self,
                                             std::span<const JsValue>) {
  TaView v = TRY(typed::validate(in, self, "reverse"));
  auto bytes = in.heap.array_buffer_bytes_mut(v.buffer);
  // This return also protects the loop below: for length 0 the unsigned length - 1 would wrap to a
  // huge index.
  if (!bytes || v.length < 2) return self;
  uint64_t size = v.size();
  uint8_t* base = bytes->data() + v.byte_offset;
  // Holds one element; the widest kinds take 8 bytes.
  uint8_t tmp[8];
  // Swaps whole elements from both ends until the indices meet. With length 5 it swaps 0 with 4
  // and 1 with 3, and leaves 2 in place. Moving raw bytes keeps NaN patterns intact.
  for (uint64_t i = 0, j = v.length - 1; i < j; ++i, --j) {
    std::memcpy(tmp, base + i * size, size);
    std::memcpy(base + i * size, base + j * size, size);
    std::memcpy(base + j * size, tmp, size);
  }
  typed::OpMeter meter(in);
  TRY(meter.add(v.length));
  TRY(meter.done());
  return self;
}

JsResult<JsValue> native_typed_array_to_reversed(Interpreter& in, JsValue self,
                                                 std::span<const JsValue>) {
  TaView v = TRY(typed::validate(in, self, "toReversed"));
  ObjId copy = TRY(typed::same_kind_copy(in, v.kind, v.length));
  // Both spans are taken after the copy is allocated, so neither has to outlive an allocation.
  auto src = in.heap.array_buffer_bytes(v.buffer);
  auto dst = in.heap.array_buffer_bytes_mut(in.heap.typed_array_info(copy).buffer);
  uint64_t size = v.size();
  if (src && dst) {
    for (uint64_t i = 0; i < v.length; ++i) {
      // Element i comes from the mirrored position: for length 4, i = 0 reads element 3 and i = 3
      // reads element 0.
      uint64_t from = v.byte_offset + (v.length - 1 - i) * size;
      if (from + size <= src->size()) std::memcpy(dst->data() + i * size, src->data() + from, size);
    }
  }
  typed::OpMeter meter(in);
  TRY(meter.add(v.length));
  TRY(meter.done());
  return JsValue::object(copy);
}

JsResult<JsValue> native_typed_array_with(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args) {
  TaView v = TRY(typed::validate(in, self, "with"));
  double rel = TRY(in.coerce_to_integer_or_infinity(&arg(args, 0)));
  // A negative index counts from the length seen at validation: -1 with length 4 gives 3. Staying
  // in double lets infinities and indices that are still negative reach the validity test
  // unharmed.
  double actual = rel >= 0 ? rel : static_cast<double>(v.length) + rel;
  ElementValue value = TRY(typed::coerce_element(in, v.kind, arg(args, 1)));
  // Tested after both conversions, as either may have run script that shrank the array. It must
  // also precede the cast to an integer below, which would be undefined for a negative or infinite
  // value.
  if (!in.is_valid_integer_index(v.array, actual)) {
    return std::unexpected(JsError::range_error("TypedArray.prototype.with index is out of range"));
  }
  ObjId copy = TRY(typed::same_kind_copy(in, v.kind, v.length));
  ObjId copy_buffer = in.heap.typed_array_info(copy).buffer;
  auto src = in.heap.array_buffer_bytes(v.buffer);
  auto dst = in.heap.array_buffer_bytes_mut(copy_buffer);
  uint64_t size = v.size();
  auto index = static_cast<uint64_t>(actual);
  for (uint64_t k = 0; k < v.length; ++k) {
    // The replacement is written from its converted form and the source isn't read at this
    // position; the other elements are copied as raw bytes.
    if (k == index) {
      typed_array::set_value(*dst, k * size, v.kind, false, value);
      continue;
    }
    uint64_t from = v.byte_offset + k * size;
    // A conversion may have shrunk the source since validation, so an element it no longer covers
    // is skipped instead of being read past the end.
    if (src && from + size <= src->size())
      std::memcpy(dst->data() + k * size, src->data() + from, size);
  }
  typed::OpMeter meter(in);
  TRY(meter.add(v.length));
  TRY(meter.done());
  return JsValue::object(copy);
}

}  // namespace fenk_js_engine::interpreter
