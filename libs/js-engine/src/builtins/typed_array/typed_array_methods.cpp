// %TypedArray%.prototype: the accessors, fill, copyWithin, slice, subarray, set, the search
// methods, join and its kin, the reordering methods and the iterator factories. Elements
// go straight through the codec; after every step that can run script code the buffer is
// looked up again and only indices valid at that moment are written.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory_resource>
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

JsError detached_error(std::string_view method) {
  return JsError::type_error("TypedArray.prototype." + std::string(method) +
                             " called on a TypedArray with a detached buffer");
}

JsError out_of_bounds_error(std::string_view method) {
  return JsError::type_error("TypedArray.prototype." + std::string(method) +
                             " called on a TypedArray that is out of bounds (detached or "
                             "resized buffer)");
}

// The heap yields no bytes for a detached buffer. Callers ask this before out_of_bounds, so that a
// detachment gets its own message and not the broader one.
bool detached(Interpreter& in, ObjId buffer) { return !in.heap.array_buffer_bytes(buffer); }

// An end argument: undefined resolves to len without any conversion.
JsResult<uint64_t> relative_end(Interpreter& in, std::span<const JsValue> args, size_t i,
                                uint64_t len) {
  // Undefined cannot go through relative_index, where it would convert to 0 and make the range
  // empty. Other values count from the end when negative: -2 with a len of 5 gives 3.
  if (i >= args.size() || args[i].is_undefined()) return len;
  return array::relative_index(in, args[i], len);
}

JsError accessor_error(std::string_view name) {
  return JsError::type_error("get TypedArray.prototype." + std::string(name) +
                             " called on a non-TypedArray");
}

}  // namespace

// ---- accessors ----

JsResult<JsValue> native_typed_array_buffer(Interpreter& in, JsValue self,
                                            std::span<const JsValue>) {
  const auto* t = typed::slot_of(in, self);
  if (t == nullptr) return std::unexpected(accessor_error("buffer"));
  return JsValue::object(t->buffer);
}

JsResult<JsValue> native_typed_array_length(Interpreter& in, JsValue self,
                                            std::span<const JsValue>) {
  if (typed::slot_of(in, self) == nullptr) return std::unexpected(accessor_error("length"));
  return JsValue::number(static_cast<double>(typed::live_length(in, self.as_object())));
}

JsResult<JsValue> native_typed_array_byte_length(Interpreter& in, JsValue self,
                                                 std::span<const JsValue>) {
  const auto* t = typed::slot_of(in, self);
  if (t == nullptr) return std::unexpected(accessor_error("byteLength"));
  uint64_t n = typed::live_length(in, self.as_object());
  return JsValue::number(static_cast<double>(n << typed_array::kElementSizeShift[t->kind]));
}

JsResult<JsValue> native_typed_array_byte_offset(Interpreter& in, JsValue self,
                                                 std::span<const JsValue>) {
  const auto* t = typed::slot_of(in, self);
  if (t == nullptr) return std::unexpected(accessor_error("byteOffset"));
  // The slot keeps its stored offset while the view is out of bounds, so the 0 has to be
  // substituted here.
  if (typed::out_of_bounds(in, self.as_object())) return JsValue::number(0);
  return JsValue::number(static_cast<double>(t->byte_offset));
}

JsResult<JsValue> native_typed_array_to_string_tag(Interpreter& in, JsValue self,
                                                   std::span<const JsValue>) {
  const auto* t = typed::slot_of(in, self);
  // Unlike the accessors above, this getter answers undefined for a foreign receiver instead of
  // throwing, so script can use it to probe whether a value is a typed array.
  if (t == nullptr) return JsValue();
  return in.make_string(fenk_js_engine::typed_array::kTypedArrayNames[t->kind]);
}

// ---- fill, copyWithin, slice ----

JsResult<JsValue> native_typed_array_fill(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args) {
  TaView v = TRY(typed::validate(in, self, "fill"));
  // Converted once, before the range, so an object's valueOf runs a single time however many
  // elements are filled. This and the two index conversions can run script code, which is why the
  // buffer is checked again below.
  ElementValue value = TRY(typed::coerce_element(in, v.kind, arg(args, 0)));
  uint64_t k = TRY(array::relative_index(in, arg(args, 1), v.length));
  uint64_t final = TRY(relative_end(in, args, 2, v.length));
  if (detached(in, v.buffer)) return std::unexpected(detached_error("fill"));
  if (typed::out_of_bounds(in, v.array)) return std::unexpected(out_of_bounds_error("fill"));
  // Only the indices valid now are written; no script code runs from here on.
  uint64_t end = std::min(final, typed::live_length(in, v.array));
  if (k >= end) return self;
  auto bytes = in.heap.array_buffer_bytes_mut(v.buffer);
  // The value is encoded once into 8 bytes, enough for the widest kinds, and its first size bytes
  // are then copied to each index. For a 2-byte kind, index 3 lands 6 bytes past base.
  uint8_t pattern[8] = {};
  typed_array::set_value(std::span<uint8_t>(pattern, 8), 0, v.kind, false, value);
  uint64_t size = v.size();
  uint8_t* base = bytes->data() + v.byte_offset;
  for (uint64_t i = k; i < end; ++i) std::memcpy(base + (i << v.shift()), pattern, size);
  typed::OpMeter meter(in);
  TRY(meter.add(end - k));
  TRY(meter.done());
  return self;
}

JsResult<JsValue> native_typed_array_copy_within(Interpreter& in, JsValue self,
                                                 std::span<const JsValue> args) {
  TaView v = TRY(typed::validate(in, self, "copyWithin"));
  uint64_t to = TRY(array::relative_index(in, arg(args, 0), v.length));
  uint64_t from = TRY(array::relative_index(in, arg(args, 1), v.length));
  uint64_t final = TRY(relative_end(in, args, 2, v.length));
  // The copy is bounded by the source range and by the room after to. With a length of 5, to = 4,
  // from = 0 and final = 5 the range has 5 elements but the room is 1, so one is copied. An empty
  // range returns before the buffer is checked again.
  uint64_t count = std::min(final > from ? final - from : 0, v.length - to);
  if (count == 0) return self;
  if (detached(in, v.buffer)) return std::unexpected(detached_error("copyWithin"));
  if (typed::out_of_bounds(in, v.array)) {
    return std::unexpected(out_of_bounds_error("copyWithin"));
  }
  // The arguments' conversions may have shrunk the view: only bytes below its current end
  // are read or written.
  uint64_t limit = typed::live_length(in, v.array) << v.shift();
  uint64_t src = from << v.shift();
  uint64_t dst = to << v.shift();
  uint64_t n = count << v.shift();
  // The first test also keeps the subtractions from wrapping. With 1-byte elements, from = 2, to =
  // 0 and n = 6, a view shrunk from 8 to 6 elements gives min(6, 4, 6) = 4 bytes.
  n = src >= limit || dst >= limit ? 0 : std::min({n, limit - src, limit - dst});
  if (n > 0) {
    auto bytes = in.heap.array_buffer_bytes_mut(v.buffer);
    uint8_t* base = bytes->data() + v.byte_offset;
    std::memmove(base + dst, base + src, static_cast<size_t>(n));
  }
  typed::OpMeter meter(in);
  TRY(meter.add((n + 63) / 64));
  TRY(meter.done());
  return self;
}

JsResult<JsValue> native_typed_array_slice(Interpreter& in, JsValue self,
                                           std::span<const JsValue> args) {
  TaView v = TRY(typed::validate(in, self, "slice"));
  uint64_t k = TRY(array::relative_index(in, arg(args, 0), v.length));
  uint64_t final = TRY(relative_end(in, args, 1, v.length));
  uint64_t count = final > k ? final - k : 0;
  JsValue n = JsValue::number(static_cast<double>(count));
  // The constructor found through the species can be script code, so the source has to be measured
  // again after this call. The requested count is its single argument; a count of 0 returns the
  // result without looking at the source again.
  TaView a = TRY(typed::species_create(in, v, std::span<const JsValue>(&n, 1)));
  if (count == 0) return JsValue::object(a.array);
  if (detached(in, v.buffer)) return std::unexpected(detached_error("slice"));
  if (typed::out_of_bounds(in, v.array)) return std::unexpected(out_of_bounds_error("slice"));
  // The species constructor may have shrunk the source: take what it still holds.
  final = std::min(final, typed::live_length(in, v.array));
  // For slice(2, 8) on 10 elements, count starts as 6. If the source now holds 5, final becomes 5
  // and count 3: the result keeps its length and its remaining elements are left as the
  // constructor made them. The room computed next caps the count in the same way when the result
  // is the shorter one.
  count = final > k ? final - k : 0;
  uint64_t room = typed::live_length(in, a.array);
  count = std::min(count, room);
  typed::OpMeter meter(in);
  if (a.kind == v.kind) {
    uint64_t bytes = count << v.shift();
    auto dst = in.heap.array_buffer_bytes_mut(a.buffer);
    auto src = in.heap.array_buffer_bytes(v.buffer);
    const uint8_t* from = src->data() + v.byte_offset + (k << v.shift());
    uint8_t* to = dst->data() + a.byte_offset;
    // The forward order shows when the ranges overlap: bytes 1, 2, 3 copied one place further on
    // become 1, 1, 1, where memmove would give 1, 2, 3.
    if (a.buffer == v.buffer) {
      // A species result over the same buffer sees the bytes copied one by one, in order.
      for (uint64_t i = 0; i < bytes; ++i) to[i] = from[i];
    } else if (bytes > 0) {
      std::memcpy(to, from, static_cast<size_t>(bytes));
    }
    TRY(meter.add((bytes + 63) / 64));
  } else {
    for (uint64_t i = 0; i < count; ++i) {
      auto src = in.heap.array_buffer_bytes(v.buffer);
      ElementValue e =
          typed_array::get_value(*src, v.byte_offset + ((k + i) << v.shift()), v.kind, false);
      typed::write_at(in, a.buffer, a.byte_offset + (i << a.shift()), a.kind, e);
    }
    TRY(meter.add(2 * count));
  }
  TRY(meter.done());
  return JsValue::object(a.array);
}

// ---- subarray and set ----

JsResult<JsValue> native_typed_array_subarray(Interpreter& in, JsValue self,
                                              std::span<const JsValue> args) {
  TaView v = TRY(typed::record_view(in, self, "subarray"));
  // The constructor is found through its species and the view constructed: the reads and
  // the call of a constructor, whatever the view's length.
  TRY(in.charge(8));
  bool tracking = !typed::slot_of(in, v.array)->fixed_length.has_value();
  uint64_t src_len = typed::live_length(in, v.array);
  uint64_t start = TRY(array::relative_index(in, arg(args, 0), src_len));
  double begin = static_cast<double>(v.byte_offset) + static_cast<double>(start << v.shift());
  std::vector<JsValue> argv{JsValue::object(v.buffer), JsValue::number(begin)};
  // For a length-tracking view with no end given, the length argument is left out, so that a
  // result over the same buffer can track it too. Otherwise the length is passed explicitly: start
  // 2 of 6 elements gives 4, and an end before start gives 0.
  if (!tracking || (args.size() > 1 && !args[1].is_undefined())) {
    uint64_t end = TRY(relative_end(in, args, 1, src_len));
    argv.push_back(JsValue::number(static_cast<double>(end > start ? end - start : 0)));
  }
  TaView made = TRY(typed::species_create(in, v, argv));
  return JsValue::object(made.array);
}

namespace {

JsResult<void> set_from_typed_array(Interpreter& in, const TaView& target, double offset,
                                    ObjId source) {
  // No zero is made up for a source its buffer no longer covers.
  if (typed::out_of_bounds(in, source)) {
    return std::unexpected(
        JsError::type_error("TypedArray.prototype.set source TypedArray has a detached buffer"));
  }
  // Ruled out before the casts below, because converting an infinity to an integer is undefined in
  // C++. Negative offsets were refused by native_typed_array_set.
  if (std::isinf(offset)) {
    return std::unexpected(
        JsError::range_error("TypedArray.prototype.set offset is out of bounds"));
  }
  object::TypedArrayInfo src = in.heap.typed_array_info(source);
  auto src_kind = static_cast<TypedArrayKind>(src.kind);
  uint64_t target_len = typed::live_length(in, target.array);
  // The first half guards the second: with offset no larger than target_len, neither the cast nor
  // the subtraction can go out of range. A target of 10 with offset 4 has room for 6, so a source
  // of 7 is refused whole, before an element is written.
  if (offset > static_cast<double>(target_len) ||
      src.length > target_len - static_cast<uint64_t>(offset)) {
    return std::unexpected(
        JsError::range_error("TypedArray.prototype.set source is too long for the target"));
  }
  if (typed_array::is_bigint_kind(src_kind) != target.bigint()) {
    return std::unexpected(JsError::type_error(
        "cannot set a BigInt typed array from a non-BigInt one (or vice versa)"));
  }
  auto at = static_cast<uint64_t>(offset);
  unsigned src_shift = typed_array::kElementSizeShift[src.kind];
  // Both spans are used without a test for absence. That rests on the bounds checks of source and
  // target made earlier, with no script code run between them and this point; a step that calls
  // script must not be put in between.
  auto from = in.heap.array_buffer_bytes(src.buffer);
  uint64_t bytes = src.length << src_shift;
  auto to = in.heap.array_buffer_bytes_mut(target.buffer);
  typed::OpMeter meter(in);
  if (src_kind == target.kind) {
    // memmove reads as if the whole source were set aside first, so overlapping views of
    // one buffer copy correctly.
    if (bytes > 0) {
      std::memmove(to->data() + target.byte_offset + (at << target.shift()),
                   from->data() + src.byte_offset, static_cast<size_t>(bytes));
    }
    TRY(meter.add((bytes + 63) / 64));
  } else {
    // The whole source is read before the first write, so overlapping views convert as
    // if the source had been set aside; views of two buffers cannot overlap.
    std::pmr::vector<uint8_t> aside(&in.meter);
    std::span<const uint8_t> snap(from->data() + src.byte_offset, static_cast<size_t>(bytes));
    if (src.buffer == target.buffer) {
      aside.assign(snap.begin(), snap.end());
      snap = std::span<const uint8_t>(aside.data(), aside.size());
    }
    for (uint64_t i = 0; i < src.length; ++i) {
      ElementValue e = typed_array::get_value(snap, i << src_shift, src_kind, false);
      typed_array::set_value(*to, target.byte_offset + ((at + i) << target.shift()), target.kind,
                             false, e);
    }
    TRY(meter.add(2 * src.length));
  }
  return meter.done();
}

JsResult<void> set_from_array_like(Interpreter& in, const TaView& target, double offset,
                                   const JsValue& source) {
  JsValue src = TRY(in.coerce_to_object(source));
  uint64_t src_len = TRY(array::length_of(in, src));
  if (std::isinf(offset)) {
    return std::unexpected(
        JsError::range_error("TypedArray.prototype.set offset is out of bounds"));
  }
  if (offset > static_cast<double>(target.length) ||
      src_len > target.length - static_cast<uint64_t>(offset)) {
    return std::unexpected(
        JsError::range_error("TypedArray.prototype.set source is too long for the target"));
  }
  auto at = static_cast<uint64_t>(offset);
  typed::OpMeter meter(in);
  // Each value is read, converted and written before the next is read. An index that has become
  // invalid is skipped and the loop goes on, so the remaining getters and conversions still run.
  // Elements written before an error stay written.
  for (uint64_t k = 0; k < src_len; ++k) {
    JsValue value = TRY(array::get_index(in, src, k));
    ElementValue e = TRY(typed::coerce_element(in, target.kind, value));
    // Getters and conversions may have detached or shrunk the target.
    if (in.is_valid_integer_index(target.array, static_cast<double>(at + k))) {
      typed::write_at(in, target.buffer, target.byte_offset + ((at + k) << target.shift()),
                      target.kind, e);
    }
    TRY(meter.add(1));
  }
  return meter.done();
}

}  // namespace

JsResult<JsValue> native_typed_array_set(Interpreter& in, JsValue self,
                                         std::span<const JsValue> args) {
  TaView target = TRY(typed::record_view(in, self, "set"));
  // The offset is converted before the buffer is looked at, as the conversion can run script code
  // that detaches or resizes it. A fraction is cut towards zero, so -0.5 passes as 0 while -1 is
  // refused.
  double offset = TRY(in.coerce_to_integer_or_infinity(&arg(args, 1)));
  if (offset < 0) {
    return std::unexpected(
        JsError::range_error("TypedArray.prototype.set offset is out of bounds"));
  }
  if (detached(in, target.buffer)) return std::unexpected(detached_error("set"));
  if (typed::out_of_bounds(in, target.array)) return std::unexpected(out_of_bounds_error("set"));
  // The view was recorded before the offset's conversion, so its length may be stale.
  // set_from_array_like measures the source against this field.
  target.length = typed::live_length(in, target.array);
  const JsValue& source = arg(args, 0);
  if (typed::slot_of(in, source) != nullptr) {
    TRY(set_from_typed_array(in, target, offset, source.as_object()));
  } else {
    TRY(set_from_array_like(in, target, offset, source));
  }
  return JsValue();
}

// ---- at and the searches ----

JsResult<JsValue> native_typed_array_at(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  TaView v = TRY(typed::validate(in, self, "at"));
  double rel = TRY(in.coerce_to_integer_or_infinity(&arg(args, 0)));
  // A negative argument counts from the end: with 5 elements, -2 gives 3, and -7 gives -2, which
  // the next test refuses. The length dates from before the conversion, so live_read decides
  // whether the index still exists.
  double k = rel >= 0 ? rel : static_cast<double>(v.length) + rel;
  // Compared as a double first: no index beyond 2^53 can be valid, and none is cast.
  if (!(k >= 0) || k > 9007199254740991.0) return JsValue();
  std::optional<JsValue> e = typed::live_read(in, v, static_cast<uint64_t>(k));
  return e ? *e : JsValue();
}

namespace {

enum class Search : uint8_t { Includes, IndexOf, LastIndexOf };

// Differs from strict_equals in the one case of NaN, which here equals itself; 0 and -0 are equal
// in both. The includes search uses this, the index searches use strict equality.
bool same_value_zero(const JsValue& a, const JsValue& b) {
  if (a.is_number() && b.is_number()) {
    double x = a.as_number();
    double y = b.as_number();
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  return strict_equals(a, b);
}

// The first (or, `backward`, the last) index in [from, to) whose element of kind K at `base`
// equals `y`, any NaN counting as equal when `nan_hits`; -1 when none. One loop per kind,
// so the element width and conversion are fixed inside it.
template <TypedArrayKind K>
int64_t scan_kind(const uint8_t* base, int64_t from, int64_t to, double y, bool nan_hits,
                  bool backward) {
  constexpr unsigned kShift = typed_array::kElementSizeShift[static_cast<uint8_t>(K)];
  auto at = [&](int64_t i) {
    return typed_array::load_number(base + (static_cast<uint64_t>(i) << kShift), K);
  };
  // The backward loop ignores nan_hits: backward is set for LastIndexOf and nan_hits for Includes,
  // so the two do not meet. A NaN y then matches nothing, as NaN == NaN is false.
  if (backward) {
    for (int64_t i = to - 1; i >= from; --i) {
      if (at(i) == y) return i;
    }
    return -1;
  }
  if (nan_hits) {
    for (int64_t i = from; i < to; ++i) {
      if (std::isnan(at(i))) return i;
    }
    return -1;
  }
  for (int64_t i = from; i < to; ++i) {
    if (at(i) == y) return i;
  }
  return -1;
}

// Turns the runtime kind into a template argument, one case per Number kind, so the dispatch
// happens once per search and not once per element. A new Number kind needs its line here, or it
// falls into default and is reported as not found.
int64_t scan_numbers(TypedArrayKind kind, const uint8_t* base, int64_t from, int64_t to, double y,
                     bool nan_hits, bool backward) {
  switch (kind) {
#define FENK_SCAN_KIND(k) \
  case TypedArrayKind::k: \
    return scan_kind<TypedArrayKind::k>(base, from, to, y, nan_hits, backward);
    FENK_SCAN_KIND(Int8)
    FENK_SCAN_KIND(Uint8)
    FENK_SCAN_KIND(Uint8Clamped)
    FENK_SCAN_KIND(Int16)
    FENK_SCAN_KIND(Uint16)
    FENK_SCAN_KIND(Int32)
    FENK_SCAN_KIND(Uint32)
    FENK_SCAN_KIND(Float16)
    FENK_SCAN_KIND(Float32)
    FENK_SCAN_KIND(Float64)
#undef FENK_SCAN_KIND
    default:
      return -1;  // the BigInt kinds hold no Number
  }
}

// Works in three stages: the start index is converted and clamped, the live length is taken, and
// then one of three walks compares the elements. The meter is charged for the distance from the
// start index, on hits and misses alike.
JsResult<JsValue> search(Interpreter& in, const JsValue& self, std::span<const JsValue> args,
                         Search mode, std::string_view name) {
  TaView v = TRY(typed::validate(in, self, name));
  JsValue not_found = mode == Search::Includes ? JsValue::boolean(false) : JsValue::number(-1);
  // An empty array answers before the start index is converted, so a valueOf on that argument does
  // not run.
  if (v.length == 0) return not_found;
  const JsValue& target = arg(args, 0);
  int64_t k = 0;
  int64_t len = static_cast<int64_t>(v.length);
  if (mode == Search::LastIndexOf) {
    k = len - 1;
    // Counts the arguments instead of testing for undefined: an explicit undefined converts to 0
    // and searches index 0 alone, while an omitted argument starts at the last element.
    if (args.size() > 1) {
      double n = TRY(in.coerce_to_integer_or_infinity(&args[1]));
      if (n == -INFINITY) return not_found;
      if (n >= 0) {
        // Compared as doubles before the cast, so a huge or infinite n becomes len - 1 without
        // being cast. Negative values count from the end: with len 5, -2 starts at 3, and -6 gives
        // -1, before the first element, so there is nothing to search.
        k = n < static_cast<double>(len - 1) ? static_cast<int64_t>(n) : len - 1;
      } else {
        double r = static_cast<double>(len) + n;
        if (r < 0) return not_found;
        k = static_cast<int64_t>(r);
      }
    }
  } else {
    double n = TRY(in.coerce_to_integer_or_infinity(&arg(args, 1)));
    if (n == INFINITY) return not_found;
    if (n >= 0) {
      if (n >= static_cast<double>(len)) return not_found;
      k = static_cast<int64_t>(n);
    } else {
      // A start before the first element is clamped to 0 here, whereas lastIndexOf gives up: with
      // len 5, -10 searches the whole array.
      double r = static_cast<double>(len) + n;
      k = r > 0 ? static_cast<int64_t>(r) : 0;
    }
  }
  // No script code runs from here on: the valid indices are those below the live length.
  auto limit = static_cast<int64_t>(typed::live_length(in, v.array));
  typed::OpMeter meter(in);
  // Can be empty if a conversion detached the buffer. It is dereferenced for indices below limit
  // and nowhere else, so a new read must keep to that condition.
  auto bytes = in.heap.array_buffer_bytes(v.buffer);
  bool number_kind = !v.bigint();
  auto element = [&](int64_t i) {
    return typed_array::get_value(*bytes, v.byte_offset + (static_cast<uint64_t>(i) << v.shift()),
                                  v.kind, false);
  };
  // Indices below `limit` lie inside the buffer, so a number kind reads them in place.
  auto number_at = [&](int64_t i) {
    return typed_array::load_number(
        bytes->data() + v.byte_offset + (static_cast<uint64_t>(i) << v.shift()), v.kind);
  };
  if (number_kind && target.is_number()) {
    // A Number target is met only at valid indices, where each kind's own loop reads the
    // elements in place; the steps charged are those of the element-by-element walk below.
    double y = target.as_number();
    bool backward = mode == Search::LastIndexOf;
    int64_t from = backward ? 0 : k;
    // The range is half-open. Backward from k = 4 with limit 3 gives min(4, 2) + 1 = 3, so indices
    // 0 to 2 are scanned; a limit of 0 gives an empty range, and the scan is not started.
    int64_t to = backward ? std::min(k, limit - 1) + 1 : std::min(len, limit);
    int64_t i = -1;
    if (from < to) {
      i = scan_numbers(v.kind, bytes->data() + v.byte_offset, from, to, y,
                       mode == Search::Includes && std::isnan(y), backward);
    }
    if (i >= 0) {
      // Counted from k and not from where the scan really began, so indices cut off by limit are
      // charged too. Backward from k = 4 with a hit at 1 counts 4 - 1 + 1 = 4.
      TRY(meter.add(static_cast<uint64_t>(backward ? k - i + 1 : i - k + 1)));
      TRY(meter.done());
      if (mode == Search::Includes) return JsValue::boolean(true);
      return JsValue::number(static_cast<double>(i));
    }
    TRY(meter.add(static_cast<uint64_t>(backward ? k + 1 : len - k)));
    TRY(meter.done());
    return not_found;
  }
  // Left for the loops from here on are BigInt views and targets that are not Numbers. The
  // backward walk starts no higher than limit - 1, since an index the view has lost cannot match
  // in lastIndexOf.
  if (mode == Search::LastIndexOf) {
    for (int64_t i = std::min(k, limit - 1); i >= 0; --i) {
      bool hit = number_kind ? (target.is_number() && number_at(i) == target.as_number())
                             : strict_equals(typed::element_value(element(i)), target);
      if (hit) {
        TRY(meter.add(static_cast<uint64_t>(k - i + 1)));
        TRY(meter.done());
        return JsValue::number(static_cast<double>(i));
      }
    }
    TRY(meter.add(static_cast<uint64_t>(k + 1)));
    TRY(meter.done());
    return not_found;
  }
  // Runs to len and not to limit because of includes: on an array shrunk from 5 to 3 elements by
  // the start conversion, includes(undefined) is true at index 3, while indexOf answers -1.
  for (int64_t i = k; i < len; ++i) {
    bool hit = false;
    if (i >= limit) {
      // An index that became invalid reads as undefined for includes, and is skipped by
      // indexOf.
      hit = mode == Search::Includes && target.is_undefined();
    } else if (number_kind) {
      if (target.is_number()) {
        double x = number_at(i);
        double y = target.as_number();
        hit = x == y || (mode == Search::Includes && std::isnan(x) && std::isnan(y));
      }
    } else {
      JsValue e = typed::element_value(element(i));
      hit = mode == Search::Includes ? same_value_zero(e, target) : strict_equals(e, target);
    }
    if (hit) {
      TRY(meter.add(static_cast<uint64_t>(i - k + 1)));
      TRY(meter.done());
      return mode == Search::Includes ? JsValue::boolean(true)
                                      : JsValue::number(static_cast<double>(i));
    }
  }
  TRY(meter.add(static_cast<uint64_t>(len - k)));
  TRY(meter.done());
  return not_found;
}

}  // namespace

JsResult<JsValue> native_typed_array_includes(Interpreter& in, JsValue self,
                                              std::span<const JsValue> args) {
  return search(in, self, args, Search::Includes, "includes");
}

JsResult<JsValue> native_typed_array_index_of(Interpreter& in, JsValue self,
                                              std::span<const JsValue> args) {
  return search(in, self, args, Search::IndexOf, "indexOf");
}

JsResult<JsValue> native_typed_array_last_index_of(Interpreter& in, JsValue self,
                                                   std::span<const JsValue> args) {
  return search(in, self, args, Search::LastIndexOf, "lastIndexOf");
}

// ---- join, toString, toLocaleString ----

namespace {

using array::append_checked;

JsResult<void> append_element(Interpreter& in, std::pmr::string& out, const ElementValue& e) {
  if (e.is_bigint()) {
    std::pmr::string digits = e.big.to_string_radix(10, &in.meter);
    return append_checked(out, digits);
  }
  char buf[40];
  size_t n = value::number_to_chars(e.number, buf);
  return append_checked(out, std::string_view(buf, n));
}

/// Element operations of one element joined: read, and written as text (a number's shortest
/// digits take several), with its separator.
constexpr uint64_t kJoinElementOps = 8;

JsResult<JsValue> join_with(Interpreter& in, const TaView& v, std::string_view sep) {
  // The separators alone may pass the string ceiling: the join fails before it writes.
  if (v.length > 1 && !sep.empty())
    TRY(Interpreter::check_string_size((v.length - 1) * static_cast<uint64_t>(sep.size())));
  std::pmr::string out(&in.meter);
  // No script code runs while joining: the valid indices are those below the live length.
  uint64_t limit = typed::live_length(in, v.array);
  typed::OpMeter meter(in);
  uint64_t charged = 0;
  // The loop's outcome is held in a variable instead of being returned at once, so that the final
  // charge below runs when the loop failed as well. Its error is passed on after that charge.
  auto joined = [&]() -> JsResult<void> {
    for (uint64_t i = 0; i < v.length; ++i) {
      TRY(meter.add(kJoinElementOps));
      TRY(array::charge_joined(in, out, charged));
      if (i > 0) TRY(append_checked(out, sep));
      // An index past limit adds no text but its separator is already in place, so the number of
      // separators follows the recorded length: 1, 2 and two lost elements join as "1,2,,".
      if (i < limit) {
        auto bytes = in.heap.array_buffer_bytes(v.buffer);
        TRY(append_element(
            in, out,
            typed_array::get_value(*bytes, v.byte_offset + (i << v.shift()), v.kind, false)));
      }
    }
    return meter.done();
  }();
  // The text written is paid for, also when it grew too long.
  TRY(array::charge_joined(in, out, charged, true));
  TRY(std::move(joined));
  return in.make_string(out);
}

}  // namespace

JsResult<JsValue> native_typed_array_join(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args) {
  TaView v = TRY(typed::validate(in, self, "join"));
  if (!args.empty() && !args[0].is_undefined()) {
    // Converting the separator can run script code that shrinks the view. The view record keeps
    // the earlier length, and join_with measures the live one itself. The converted string stays
    // in a local so that its text outlasts the call.
    JsValue sep = TRY(in.coerce_to_string(args[0]));
    return join_with(in, v, sep.as_string());
  }
  return join_with(in, v, ",");
}

JsResult<JsValue> native_typed_array_to_string(Interpreter& in, JsValue self,
                                               std::span<const JsValue>) {
  // An array its buffer no longer covers is refused, as join refuses it, rather than
  // printed as zeros.
  TaView v = TRY(typed::validate(in, self, "toString"));
  return join_with(in, v, ",");
}

JsResult<JsValue> native_typed_array_to_locale_string(Interpreter& in, JsValue self,
                                                      std::span<const JsValue>) {
  TaView v = TRY(typed::validate(in, self, "toLocaleString"));
  std::pmr::string out(&in.meter);
  typed::OpMeter meter(in);
  for (uint64_t i = 0; i < v.length; ++i) {
    if (i > 0) TRY(append_checked(out, ","));
    // Script code runs for each element here, so the element is read through live_read each time.
    // One that is gone leaves an empty text, its separator having been written already.
    std::optional<JsValue> e = typed::live_read(in, v, i);
    TRY(meter.add(1));
    if (!e) continue;
    JsValue method = TRY(in.get_property(*e, "toLocaleString"));
    if (!method.is_function()) {
      return std::unexpected(JsError::type_error("element's toLocaleString is not a function"));
    }
    JsValue r = TRY(in.call_function(method.as_function(), *e, {}));
    JsValue text = TRY(in.coerce_to_string(r));
    TRY(append_checked(out, text.as_string()));
  }
  TRY(meter.done());
  TRY(in.charge_text(out.size()));
  return in.make_string(out);
}

// ---- iterators ----

namespace {

JsResult<JsValue> iterator_of(Interpreter& in, const JsValue& self, IterationKind kind,
                              std::string_view name) {
  TaView v = TRY(typed::validate(in, self, name));
  // The iterator gets the array and the kind of iteration, not the length just recorded by
  // validate.
  JsValue it = typed::make_typed_array_iterator(in, v.array, kind);
  TRY(in.check_allocation());
  return it;
}

}  // namespace

JsResult<JsValue> native_typed_array_keys(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return iterator_of(in, self, IterationKind::Keys, "keys");
}

JsResult<JsValue> native_typed_array_values(Interpreter& in, JsValue self,
                                            std::span<const JsValue>) {
  return iterator_of(in, self, IterationKind::Values, "values");
}

JsResult<JsValue> native_typed_array_entries(Interpreter& in, JsValue self,
                                             std::span<const JsValue>) {
  return iterator_of(in, self, IterationKind::Entries, "entries");
}

}  // namespace fenk_js_engine::interpreter
