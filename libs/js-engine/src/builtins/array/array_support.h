#pragma once
// The routines every Array native stands on: element keys, ToLength, element reads,
// presence tests, writes and deletions by index (with a direct path over a plain dense
// Array that charges the same step and gives the same result as the generic property
// operation), ArrayCreate, ArraySpeciesCreate, IsConcatSpreadable and SortCompare.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory_resource>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "builtins/builtins.h"
#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter::array {

/// 2^53 - 1, the largest length a generic receiver may claim.
inline constexpr double kMaxSafeLength = 9007199254740991.0;

/// The canonical decimal text of an index, held in a small buffer.
class IndexKey {
 public:
  explicit IndexKey(uint64_t k);
  std::string_view view() const { return {buf_ + start_, sizeof(buf_) - start_}; }
  operator std::string_view() const { return view(); }

 private:
  char buf_[24];
  uint32_t start_;
};

/// A working vector of values on the run's memory meter, of the kind an array's elements
/// are, so that an array made from it takes its storage as it is.
using ValueVec = object::ElementVec;
inline ValueVec value_vec(Interpreter& in) { return ValueVec(&in.meter); }

/// The argument at `i`, or undefined.
/// ToLength of a number.
uint64_t to_length(double d);
/// ToLength(Get(o, "length")).
JsResult<uint64_t> length_of(Interpreter& in, const JsValue& o);
/// A relative position (ToIntegerOrInfinity) resolved against `len`: negative counts
/// from the end, clamped to 0 ..= len.
JsResult<uint64_t> relative_index(Interpreter& in, const JsValue& v, uint64_t len);
/// The same for an already converted integer.
uint64_t clamp_relative(double rel, uint64_t len);

/// Whether `o` is a plain Array whose elements the direct paths may touch (no slot, so
/// neither a proxy nor an exotic wrapper).
inline bool plain_array(Interpreter& in, const JsValue& o) {
  if (!o.is_object()) return false;
  const object::JsObject& rec = in.heap.obj(o.as_object());
  return rec.is_array() && !rec.has_internal();
}

/// [[Get]](o, k).
JsResult<JsValue> get_index(Interpreter& in, const JsValue& o, uint64_t k);
/// The index a number key denotes when it is an integer below kMaxArrayLength.
inline std::optional<uint32_t> small_index(double d) {
  if (!(d >= 0 && d < object::kMaxArrayLength)) return std::nullopt;
  auto k = static_cast<uint32_t>(d);
  return static_cast<double>(k) == d ? std::optional<uint32_t>(k) : std::nullopt;
}
/// The direct path of get_index alone: a present element of a plain Array, with the step
/// the generic read charges; none when the generic read must answer.
inline JsResult<std::optional<JsValue>> get_index_direct(Interpreter& in, const JsValue& o,
                                                         uint64_t k) {
  if (!o.is_object()) return std::optional<JsValue>();
  const object::JsObject& rec = in.heap.obj(o.as_object());
  if (!rec.is_array() || rec.has_internal()) return std::optional<JsValue>();
  // An array always has its side record: read it without side()'s check.
  const auto& els = static_cast<const object::ObjectSide*>(rec.ext)->elements;
  if (k < els.size() && !els[k].is_empty()) {
    // A tick neither allocates nor runs script, so the elements stay where they are.
    TRY(in.tick());
    return std::optional<JsValue>(els[k]);
  }
  return std::optional<JsValue>();
}
/// The direct paths of set_index alone (overwriting a present element, or appending to a
/// plain Array whose chain holds no index): whether the write was done, with the step the
/// generic write charges. `v` is taken only when done.
JsResult<bool> set_index_direct(Interpreter& in, const JsValue& o, uint64_t k, JsValue& v);
/// Array.prototype.push done in place: on a plain, extensible Array with a writable length
/// whose chain can hold no index, appends `items` and gives the new length, with the steps
/// of the generic path; none (nothing done) when the generic path must run.
JsResult<std::optional<uint64_t>> push_direct(Interpreter& in, const JsValue& o,
                                              std::span<const JsValue> items);
/// Array.prototype.shift and unshift done in place on a plain, open, extensible Array with a
/// writable length, no element overrides and no index on its chain, where moving every
/// element down or up one by one comes to moving the whole block, holes included: the first
/// element leaves (or `items` come in front) without the others moving, in a time and for
/// steps that do not depend on the length, those the generic path charges for an array
/// of one element (shift) or of none (unshift). Shift gives the element taken (undefined
/// for a hole), unshift the new length; none (nothing done) when the generic path must
/// run (an empty array for shift, no items for unshift).
JsResult<std::optional<JsValue>> shift_direct(Interpreter& in, const JsValue& o);
JsResult<std::optional<uint64_t>> unshift_direct(Interpreter& in, const JsValue& o,
                                                 std::span<const JsValue> items);
/// [[HasProperty]](o, k).
JsResult<bool> has_index(Interpreter& in, const JsValue& o, uint64_t k);
/// Set(o, k, v, true).
JsResult<void> set_index(Interpreter& in, const JsValue& o, uint64_t k, JsValue v);
/// DeletePropertyOrThrow(o, k).
JsResult<void> delete_index(Interpreter& in, const JsValue& o, uint64_t k);
/// CreateDataPropertyOrThrow(a, k, v): a refusal is TypeError "Cannot create property 'k'".
JsResult<void> create_index(Interpreter& in, const JsValue& a, uint64_t k, JsValue v);
/// Set(o, "length", n, true).
JsResult<void> set_length(Interpreter& in, const JsValue& o, uint64_t n);

/// ArrayCreate(len) with %Array.prototype%.
JsResult<JsValue> array_create(Interpreter& in, uint64_t len);
/// A new Array holding `values` (all present), taking the vector without a copy; no
/// dense-limit check.
JsValue array_from_values(Interpreter& in, ValueVec values);
/// ArraySpeciesCreate(source, len).
JsResult<JsValue> array_species_create(Interpreter& in, const JsValue& source, uint64_t len);
/// IsConcatSpreadable(v).
JsResult<bool> is_concat_spreadable(Interpreter& in, const JsValue& v);

/// SortCompare(comparator, x, y): -1, 0 or +1; one step per call.
JsResult<int> sort_compare(Interpreter& in, const JsValue& comparator, const JsValue& x,
                           const JsValue& y);
/// Sorts `values` stably by SortCompare (`stable_sort`). Without a comparator and with
/// primitives only (no symbol), a merge sort over strings computed once gives the same
/// order.
JsResult<void> sort_values(Interpreter& in, const JsValue& comparator, ValueVec& values);

/// A stable merge sort of `items`. `after(a, b)` gives whether `b`, which stands after `a`
/// in the input, goes before it (or an error); every comparison passes the earlier item
/// first, so a consistent comparator orders the items as a stable insertion sort would.
/// Short runs are sorted by insertion and two neighbouring runs already in order are not
/// merged, so input already in order costs n - 1 comparisons; n log n is the most. An error
/// ends the sort at once and leaves `items` fit only to be dropped.
template <class Vec, class After>
JsResult<void> stable_sort(Vec& items, After&& after) {
  using T = typename Vec::value_type;
  constexpr size_t kRun = 8;
  const size_t n = items.size();
  for (size_t lo = 0; lo < n; lo += kRun) {
    const size_t hi = std::min(lo + kRun, n);
    for (size_t i = lo + 1; i < hi; ++i) {
      for (size_t j = i; j > lo; --j) {
        if (!TRY(after(items[j - 1], items[j]))) break;
        std::swap(items[j - 1], items[j]);
      }
    }
  }
  if (n <= kRun) return {};
  // The left run of each merge moves out; the right run and the result share `items`.
  std::pmr::vector<T> left(items.get_allocator());
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t lo = 0; lo + width < n; lo += 2 * width) {
      const size_t mid = lo + width;
      const size_t hi = std::min(mid + width, n);
      if (!TRY(after(items[mid - 1], items[mid]))) continue;
      left.assign(std::make_move_iterator(items.begin() + static_cast<ptrdiff_t>(lo)),
                  std::make_move_iterator(items.begin() + static_cast<ptrdiff_t>(mid)));
      size_t i = 0, j = mid, out = lo;
      while (i < left.size() && j < hi) {
        if (TRY(after(left[i], items[j]))) {
          items[out++] = std::move(items[j++]);
        } else {
          items[out++] = std::move(left[i++]);
        }
      }
      while (i < left.size()) items[out++] = std::move(left[i++]);
    }
  }
  return {};
}

/// TypeError "{name} requires a callback function" unless `v` is a function.
JsResult<uint32_t> require_callback(const JsValue& v, std::string_view name);

/// Appends `piece` to `out`, refusing a result above the per-string ceiling first.
JsResult<void> append_checked(std::pmr::string& out, std::string_view piece);

/// Text a join writes between two charges: the step ceiling and the cancel flag are
/// answered as the text grows, not only once it is whole.
inline constexpr uint64_t kJoinChargeBytes = 64 * 1024;

/// Charges the text written to `out` since `charged` once it reaches kJoinChargeBytes (or
/// whatever there is, when `all`), and moves `charged` up to it.
JsResult<void> charge_joined(Interpreter& in, const std::pmr::string& out, uint64_t& charged,
                             bool all = false);

}  // namespace fenk_js_engine::interpreter::array

namespace fenk_js_engine::interpreter {

/// `Array(...args)` and `new Array(...args)` with the given prototype: one Number argument
/// gives that many holes (RangeError "Invalid array length" unless it is an exact length
/// of at most 1,048,576), anything else an Array of the arguments.
JsResult<JsValue> array_construct(Interpreter& in, std::span<const JsValue> args, ObjId proto);

}  // namespace fenk_js_engine::interpreter
