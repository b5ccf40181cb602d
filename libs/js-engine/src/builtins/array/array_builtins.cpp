// The registered paths of the Array natives and of the built-in iterators' shared `next`.

#include "builtins/array/array_natives.h"
#include "builtins/builtins.h"
#include "builtins/iterator/iterator_slots.h"

namespace fenk_js_engine::interpreter {

// Hands the engine the list that ties each registered path of the Array natives, and of the
// iterators' `next`, to the C++ function that runs it. The rows hold no behaviour of their own:
// the same function may stand under several paths, and a native that has no row here is not
// offered through this list. The table is built once, on the first call, and later calls give a
// view of the same rows.
std::span<const BuiltinNative> array_builtins() {
  // Shared rows are deliberate. `values` also serves `Array.prototype[Symbol.iterator]`, and one
  // `next` serves the array, string, map and set iterators. `native_array_species` only returns
  // its receiver, which is also what `Iterator.prototype[Symbol.iterator]` has to do, so a change
  // to that function reaches both paths.
  static const BuiltinNative kTable[] = {
      {"Array", native_array_ctor, 1},
      {"Array.isArray", native_array_is_array, 1},
      {"Array.of", native_array_of, 0},
      {"Array.from", native_array_from, 1},
      {"get Array[Symbol.species]", native_array_species, 0},
      {"Array.prototype.push", native_array_push, 1},
      {"Array.prototype.pop", native_array_pop, 0},
      {"Array.prototype.forEach", native_array_for_each, 1},
      {"Array.prototype.map", native_array_map, 1},
      {"Array.prototype.filter", native_array_filter, 1},
      {"Array.prototype.reduce", native_array_reduce, 1},
      {"Array.prototype.reduceRight", native_array_reduce_right, 1},
      {"Array.prototype.indexOf", native_array_index_of, 1},
      {"Array.prototype.includes", native_array_includes, 1},
      {"Array.prototype.join", native_array_join, 1},
      {"Array.prototype.slice", native_array_slice, 2},
      {"Array.prototype.splice", native_array_splice, 2},
      {"Array.prototype.concat", native_array_concat, 1},
      {"Array.prototype.reverse", native_array_reverse, 0},
      {"Array.prototype.find", native_array_find, 1},
      {"Array.prototype.findIndex", native_array_find_index, 1},
      {"Array.prototype.findLast", native_array_find_last, 1},
      {"Array.prototype.findLastIndex", native_array_find_last_index, 1},
      {"Array.prototype.some", native_array_some, 1},
      {"Array.prototype.every", native_array_every, 1},
      {"Array.prototype.at", native_array_at, 1},
      {"Array.prototype.sort", native_array_sort, 1},
      {"Array.prototype.fill", native_array_fill, 1},
      {"Array.prototype.lastIndexOf", native_array_last_index_of, 1},
      {"Array.prototype.shift", native_array_shift, 0},
      {"Array.prototype.unshift", native_array_unshift, 1},
      {"Array.prototype.flat", native_array_flat, 0},
      {"Array.prototype.flatMap", native_array_flat_map, 1},
      {"Array.prototype.copyWithin", native_array_copy_within, 2},
      {"Array.prototype.values", native_array_values, 0},
      {"Array.prototype.keys", native_array_keys, 0},
      {"Array.prototype.entries", native_array_entries, 0},
      {"Array.prototype.toReversed", native_array_to_reversed, 0},
      {"Array.prototype.toSorted", native_array_to_sorted, 1},
      {"Array.prototype.toSpliced", native_array_to_spliced, 2},
      {"Array.prototype.with", native_array_with, 2},
      {"Array.prototype.toString", native_array_to_string, 0},
      {"Array.prototype[Symbol.iterator]", native_array_values, 0},
      {"Iterator.prototype.next", native_list_iterator_next, 0},
      {"Iterator.prototype[Symbol.iterator]", native_array_species, 0},
      {"%ArrayIteratorPrototype%.next", native_list_iterator_next, 0},
      {"%StringIteratorPrototype%.next", native_list_iterator_next, 0},
      {"%MapIteratorPrototype%.next", native_list_iterator_next, 0},
      {"%SetIteratorPrototype%.next", native_list_iterator_next, 0},
  };
  // The span does not own the rows. It stays valid after the return because the table is static;
  // with an ordinary local array it would dangle.
  return kTable;
}

}  // namespace fenk_js_engine::interpreter
