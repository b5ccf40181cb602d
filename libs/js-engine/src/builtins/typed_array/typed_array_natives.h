/*
 * Turns one macro into a free-function declaration for each built-in, so every native here has the
 * same shape: the interpreter, the receiver, the arguments, and a result that is either a value or
 * an error. Control comes in from a script call through that shape, and a failure goes back as the
 * error side of JsResult. No state is declared here, so whatever a native must remember between
 * calls has to live in the interpreter or its heap. The macro is undefined at the end and does not
 * leak into files that include this one.
 */
#pragma once
// The natives of ArrayBuffer, DataView, %TypedArray% and the twelve typed-array
// constructors, as the realm registers them.

#include <span>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

// The span does not own its values, so a native must not keep it beyond the call. It may be
// shorter than the parameter list a script author expects, even empty, so check its size before
// indexing. A definition must repeat this signature exactly: a changed parameter type makes a
// separate overload and leaves the declared function undefined at link time.
#define FENK_TYPED_NATIVE(name) \
  JsResult<JsValue> name(Interpreter& in, JsValue self, std::span<const JsValue> args)

// ArrayBuffer.
FENK_TYPED_NATIVE(native_array_buffer_ctor);
FENK_TYPED_NATIVE(native_array_buffer_is_view);
FENK_TYPED_NATIVE(native_array_buffer_slice);
FENK_TYPED_NATIVE(native_array_buffer_resize);
FENK_TYPED_NATIVE(native_array_buffer_transfer);
FENK_TYPED_NATIVE(native_array_buffer_transfer_to_fixed_length);
FENK_TYPED_NATIVE(native_array_buffer_byte_length);
FENK_TYPED_NATIVE(native_array_buffer_max_byte_length);
FENK_TYPED_NATIVE(native_array_buffer_resizable);
FENK_TYPED_NATIVE(native_array_buffer_detached);

// DataView.
FENK_TYPED_NATIVE(native_data_view_ctor);
FENK_TYPED_NATIVE(native_data_view_buffer);
FENK_TYPED_NATIVE(native_data_view_byte_length);
FENK_TYPED_NATIVE(native_data_view_byte_offset);
// The signature has no place for an element type, so each DataView accessor has its own entry
// point that fixes the type it reads or writes.
FENK_TYPED_NATIVE(native_dv_get_int8);
FENK_TYPED_NATIVE(native_dv_get_uint8);
FENK_TYPED_NATIVE(native_dv_get_int16);
FENK_TYPED_NATIVE(native_dv_get_uint16);
FENK_TYPED_NATIVE(native_dv_get_int32);
FENK_TYPED_NATIVE(native_dv_get_uint32);
FENK_TYPED_NATIVE(native_dv_get_float16);
FENK_TYPED_NATIVE(native_dv_get_float32);
FENK_TYPED_NATIVE(native_dv_get_float64);
FENK_TYPED_NATIVE(native_dv_get_big_int64);
FENK_TYPED_NATIVE(native_dv_get_big_uint64);
FENK_TYPED_NATIVE(native_dv_set_int8);
FENK_TYPED_NATIVE(native_dv_set_uint8);
FENK_TYPED_NATIVE(native_dv_set_int16);
FENK_TYPED_NATIVE(native_dv_set_uint16);
FENK_TYPED_NATIVE(native_dv_set_int32);
FENK_TYPED_NATIVE(native_dv_set_uint32);
FENK_TYPED_NATIVE(native_dv_set_float16);
FENK_TYPED_NATIVE(native_dv_set_float32);
FENK_TYPED_NATIVE(native_dv_set_float64);
FENK_TYPED_NATIVE(native_dv_set_big_int64);
FENK_TYPED_NATIVE(native_dv_set_big_uint64);

// %TypedArray% and the constructors.
FENK_TYPED_NATIVE(native_typed_array_abstract_ctor);
// One entry point for the concrete constructors. Nothing in the parameters names the element kind
// directly.
FENK_TYPED_NATIVE(native_typed_array_subclass_ctor);
FENK_TYPED_NATIVE(native_typed_array_from);
FENK_TYPED_NATIVE(native_typed_array_of);

// %TypedArray%.prototype.
FENK_TYPED_NATIVE(native_typed_array_buffer);
FENK_TYPED_NATIVE(native_typed_array_length);
FENK_TYPED_NATIVE(native_typed_array_byte_length);
FENK_TYPED_NATIVE(native_typed_array_byte_offset);
FENK_TYPED_NATIVE(native_typed_array_to_string_tag);
FENK_TYPED_NATIVE(native_typed_array_fill);
FENK_TYPED_NATIVE(native_typed_array_copy_within);
FENK_TYPED_NATIVE(native_typed_array_slice);
FENK_TYPED_NATIVE(native_typed_array_subarray);
FENK_TYPED_NATIVE(native_typed_array_set);
FENK_TYPED_NATIVE(native_typed_array_at);
FENK_TYPED_NATIVE(native_typed_array_index_of);
FENK_TYPED_NATIVE(native_typed_array_last_index_of);
FENK_TYPED_NATIVE(native_typed_array_includes);
FENK_TYPED_NATIVE(native_typed_array_join);
FENK_TYPED_NATIVE(native_typed_array_to_string);
FENK_TYPED_NATIVE(native_typed_array_to_locale_string);
FENK_TYPED_NATIVE(native_typed_array_with);
FENK_TYPED_NATIVE(native_typed_array_reverse);
FENK_TYPED_NATIVE(native_typed_array_to_reversed);
FENK_TYPED_NATIVE(native_typed_array_sort);
FENK_TYPED_NATIVE(native_typed_array_to_sorted);
// From here on several methods call back into script, which may shrink or detach the buffer, so a
// length taken before a callback can be stale after it.
FENK_TYPED_NATIVE(native_typed_array_for_each);
FENK_TYPED_NATIVE(native_typed_array_map);
FENK_TYPED_NATIVE(native_typed_array_filter);
FENK_TYPED_NATIVE(native_typed_array_some);
FENK_TYPED_NATIVE(native_typed_array_every);
FENK_TYPED_NATIVE(native_typed_array_find);
FENK_TYPED_NATIVE(native_typed_array_find_index);
FENK_TYPED_NATIVE(native_typed_array_find_last);
FENK_TYPED_NATIVE(native_typed_array_find_last_index);
FENK_TYPED_NATIVE(native_typed_array_reduce);
FENK_TYPED_NATIVE(native_typed_array_reduce_right);
FENK_TYPED_NATIVE(native_typed_array_keys);
FENK_TYPED_NATIVE(native_typed_array_entries);
FENK_TYPED_NATIVE(native_typed_array_values);

#undef FENK_TYPED_NATIVE

}  // namespace fenk_js_engine::interpreter
