// Array.prototype sort, toSorted, toReversed, toSpliced and with. The copying methods
// collect into a working vector on the run's meter and hand it to a new Array without a
// second copy; a result length above 2^32 - 1 is refused before any element is read.

#include <algorithm>
#include <cmath>
#include <string>

#include "builtins/array/array_natives.h"
#include "builtins/array/array_support.h"

namespace fenk_js_engine::interpreter {

namespace {

// Sorts an array in place and builds changed copies of one without touching the source. Each
// method reads the receiver's length once and collects elements into a metered vector. `sort` then
// writes the vector back to the same object, while the other methods hand it over to a new Array.
// Arguments and result lengths are checked before collecting starts, so a refused call has read no
// element. Script can run during reads, coercions and comparisons, which is why the vector and not
// the live object is the working copy.
constexpr uint64_t kMaxArrayCreateLength = 4294967295ull;

// The limit is inclusive: 4294967295 passes and 4294967296 fails. The receiver can be any object
// with a `length`, so larger values do arrive. Call it before the collecting loop.
JsResult<void> check_result_length(uint64_t len) {
  if (len > kMaxArrayCreateLength)
    return std::unexpected(heap_error(HeapError::InvalidArrayLength));
  return {};
}

// `null` is refused like any other non-function. The callers run this before they touch the
// receiver, so a bad comparator fails before a `length` getter can run.
JsResult<JsValue> comparator_of(std::span<const JsValue> args, std::string_view method) {
  JsValue c = arg(args, 0);
  if (!c.is_undefined() && !c.is_function()) {
    return std::unexpected(
        JsError::type_error(std::string(method) + " comparator must be undefined or a function"));
  }
  return c;
}

}  // namespace

JsResult<JsValue> native_array_sort(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  JsValue comparator = TRY(comparator_of(args, "Array.prototype.sort"));
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  array::ValueVec values = array::value_vec(in);
  for (uint64_t k = 0; k < len; ++k) {
    // Holes are left out of the vector, so it may end up shorter than `len`.
    if (!TRY(array::has_index(in, o, k))) continue;
    values.push_back(TRY(array::get_index(in, o, k)));
  }
  // The comparator may alter the object, but the vector being sorted is separate. If it throws,
  // the method returns before its first write.
  TRY(array::sort_values(in, comparator, values));
  uint64_t n = values.size();
  for (uint64_t j = 0; j < n; ++j) TRY(array::set_index(in, o, j, std::move(values[j])));
  // The holes move to the end as absent indices. For [3, hole, 1], `len` is 3 and the vector
  // becomes [1, 3]; indices 0 and 1 are written and index 2 is deleted.
  for (uint64_t j = n; j < len; ++j) TRY(array::delete_index(in, o, j));
  return o;
}

JsResult<JsValue> native_array_to_sorted(Interpreter& in, JsValue self,
                                         std::span<const JsValue> args) {
  JsValue comparator = TRY(comparator_of(args, "Array.prototype.toSorted"));
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  TRY(check_result_length(len));
  array::ValueVec values = array::value_vec(in);
  // Unlike `sort`, this reads holes too, as `undefined`, so the copy has exactly `len` elements.
  for (uint64_t k = 0; k < len; ++k) values.push_back(TRY(array::get_index(in, o, k)));
  TRY(array::sort_values(in, comparator, values));
  return array::array_from_values(in, std::move(values));
}

JsResult<JsValue> native_array_to_reversed(Interpreter& in, JsValue self,
                                           std::span<const JsValue>) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  TRY(check_result_length(len));
  array::ValueVec values = array::value_vec(in);
  // `k` stays one above the index read because an unsigned counter cannot go below zero to end the
  // loop. A length of 3 reads 2, 1, 0; a length of 0 reads nothing.
  for (uint64_t k = len; k > 0; --k) values.push_back(TRY(array::get_index(in, o, k - 1)));
  return array::array_from_values(in, std::move(values));
}

JsResult<JsValue> native_array_with(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  double rel = TRY(in.coerce_to_integer_or_infinity(&arg(args, 0)));
  double actual = rel >= 0 ? rel : static_cast<double>(len) + rel;
  // With length 3, -1 becomes 2 and is accepted, while -4 becomes -1 and is refused. Infinities
  // are refused as well, so the later cast to an integer sees only a value in range.
  if (actual < 0 || actual >= static_cast<double>(len)) {
    return std::unexpected(JsError::range_error("Invalid index"));
  }
  TRY(check_result_length(len));
  auto at = static_cast<uint64_t>(actual);
  array::ValueVec values = array::value_vec(in);
  for (uint64_t k = 0; k < len; ++k) {
    // The replaced index is not read from the source, so a getter there does not run.
    values.push_back(k == at ? arg(args, 1) : TRY(array::get_index(in, o, k)));
  }
  return array::array_from_values(in, std::move(values));
}

JsResult<JsValue> native_array_to_spliced(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args) {
  JsValue o = TRY(in.coerce_to_object(self));
  uint64_t len = TRY(array::length_of(in, o));
  uint64_t start = TRY(array::relative_index(in, arg(args, 0), len));
  uint64_t insert = args.size() > 2 ? args.size() - 2 : 0;
  uint64_t skip = 0;
  // The argument count matters, not the value. With no arguments nothing is skipped, with one
  // everything from `start` on is, and an explicit `undefined` as the second converts to 0.
  if (args.size() == 1) {
    skip = len - start;
  } else if (args.size() >= 2) {
    double sc = TRY(in.coerce_to_integer_or_infinity(&args[1]));
    // The clamp happens in floating point, which turns an infinite count into a finite one before
    // the cast.
    skip = static_cast<uint64_t>(std::clamp(sc, 0.0, static_cast<double>(len - start)));
  }
  // With length 5, start 1, skip 2 and three inserted values this gives 6. `skip` is at most `len
  // - start`, so the unsigned subtraction cannot wrap.
  uint64_t new_len = len + insert - skip;
  // This wider limit goes first because it raises a different error from the array length check
  // after it.
  if (static_cast<double>(new_len) > array::kMaxSafeLength) {
    return std::unexpected(
        JsError::type_error("The spliced array would exceed the maximum array length"));
  }
  TRY(check_result_length(new_len));
  array::ValueVec values = array::value_vec(in);
  for (uint64_t i = 0; i < start; ++i) values.push_back(TRY(array::get_index(in, o, i)));
  for (uint64_t j = 0; j < insert; ++j) values.push_back(args[j + 2]);
  // Continues after the skipped range, whose elements are never read. In the example above it
  // copies indices 3 and 4.
  for (uint64_t r = start + skip; r < len; ++r) values.push_back(TRY(array::get_index(in, o, r)));
  return array::array_from_values(in, std::move(values));
}

}  // namespace fenk_js_engine::interpreter
