/*
 * Gives the built-in array functions one common C++ signature, so that they can all be stored and
 * called through the same kind of function pointer. Each takes the interpreter, the receiver as
 * `self` and a borrowed view of the arguments, and gives back either a value or an error in
 * JsResult. The view does not own its values, so they must outlive the call. A short argument list
 * is legal in JavaScript, so an implementation has to allow for missing arguments before it
 * indexes the span.
 */
#pragma once
// The natives of Array, Array.prototype and the array iterators, as the realm registers them.

#include <span>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

JsResult<JsValue> native_array_ctor(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_is_array(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args);
JsResult<JsValue> native_array_of(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_from(Interpreter& in, JsValue self, std::span<const JsValue> args);
// The address of this function is significant: array_species_create compares the getter on %Array%
// with it to decide whether the species lookup can be skipped. Registering a wrapper in its place
// would send such calls down the general path.
JsResult<JsValue> native_array_species(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args);
JsResult<JsValue> native_array_keys(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_values(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_entries(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args);
// Returns the new length, not the array; unshift does the same.
JsResult<JsValue> native_array_push(Interpreter& in, JsValue self, std::span<const JsValue> args);
// Returns the removed element, or undefined when the length is 0.
JsResult<JsValue> native_array_pop(Interpreter& in, JsValue self, std::span<const JsValue> args);
// Moves every later element down by one on the generic path, so its cost grows with the length;
// plain open Arrays take a block path instead.
JsResult<JsValue> native_array_shift(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_unshift(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args);
// Returns the removed elements in an object made by the receiver's species, while the receiver
// itself is changed in place.
JsResult<JsValue> native_array_splice(Interpreter& in, JsValue self, std::span<const JsValue> args);
// Stores the same value at each index of the range, so an object argument ends up shared by all of
// them. Returns the receiver as an object.
JsResult<JsValue> native_array_fill(Interpreter& in, JsValue self, std::span<const JsValue> args);
// Works within the existing length and returns the receiver as an object, not a copy.
JsResult<JsValue> native_array_copy_within(Interpreter& in, JsValue self,
                                           std::span<const JsValue> args);
// Swaps in place and returns the receiver as an object, with holes mirrored along with the
// elements.
JsResult<JsValue> native_array_reverse(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args);
JsResult<JsValue> native_array_for_each(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args);
JsResult<JsValue> native_array_map(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_filter(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_some(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_every(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_find(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_find_index(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args);
JsResult<JsValue> native_array_find_last(Interpreter& in, JsValue self,
                                         std::span<const JsValue> args);
JsResult<JsValue> native_array_find_last_index(Interpreter& in, JsValue self,
                                               std::span<const JsValue> args);
JsResult<JsValue> native_array_reduce(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_reduce_right(Interpreter& in, JsValue self,
                                            std::span<const JsValue> args);
// A negative index counts back from the end; an index outside the range gives undefined, not an
// error.
JsResult<JsValue> native_array_at(Interpreter& in, JsValue self, std::span<const JsValue> args);
// Differs from indexOf in two ways: it finds NaN, and it reads a hole as a value instead of
// skipping it.
JsResult<JsValue> native_array_includes(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args);
JsResult<JsValue> native_array_index_of(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args);
// Searches downwards, yet the index it returns still counts from the front.
JsResult<JsValue> native_array_last_index_of(Interpreter& in, JsValue self,
                                             std::span<const JsValue> args);
JsResult<JsValue> native_array_sort(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_to_sorted(Interpreter& in, JsValue self,
                                         std::span<const JsValue> args);
JsResult<JsValue> native_array_to_reversed(Interpreter& in, JsValue self,
                                           std::span<const JsValue> args);
JsResult<JsValue> native_array_with(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_to_spliced(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args);
JsResult<JsValue> native_array_join(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_to_string(Interpreter& in, JsValue self,
                                         std::span<const JsValue> args);
JsResult<JsValue> native_array_concat(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_slice(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_flat(Interpreter& in, JsValue self, std::span<const JsValue> args);
JsResult<JsValue> native_array_flat_map(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args);

}  // namespace fenk_js_engine::interpreter
