// The built-in iterators' one `next`: array iterators (live: the length and each element
// are read through the property operations at every call, as ECMA-262's
// CreateArrayIterator does), String Iterators (a byte cursor over the shared string) and
// Map and Set iterators (a position in the never-compacted entry vector).

#include <string>

#include "builtins/array/array_support.h"
#include "builtins/iterator/iterator_slots.h"
#include "builtins/typed_array/typed_array_support.h"
#include "interpreter/generator.h"
#include "typed_array/typed_array.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {

using object::InternalKind;

JsResult<IterResultAtoms> iter_result_atoms(Interpreter& in) {
  GeneratorTables& t = generator_tables_of(in);
  if (!t.result_atoms) {
    uint32_t v = TRY(in.heap.interner().intern("value"));
    uint32_t d = TRY(in.heap.interner().intern("done"));
    t.result_atoms = IterResultAtoms{v, d};
  }
  return *t.result_atoms;
}

JsResult<JsValue> iter_result_field(Interpreter& in, const JsValue& result, bool done) {
  GeneratorTables& t = generator_tables_of(in);
  if (!t.result_atoms) {
    // Reading never interns: without both atoms no object has both keys yet.
    auto v = in.heap.interner().find("value");
    auto d = in.heap.interner().find("done");
    if (v && d) t.result_atoms = IterResultAtoms{*v, *d};
  }
  if (t.result_atoms && result.is_object() && !in.heap.obj(result.as_object()).has_internal()) {
    const IterResultAtoms atoms = *t.result_atoms;
    const object::PropSlot* s =
        in.heap.own_slot_atom(result.as_object(), done ? atoms.done : atoms.value);
    if (s != nullptr && (s->attrs() & object::kAccessor) == 0) {
      // The step the full read would have charged.
      TRY(in.tick());
      return s->value;
    }
  }
  return in.get_property(result, done ? "done" : "value");
}

JsResult<JsValue> make_iter_result(Interpreter& in, JsValue value, bool done) {
  IterResultAtoms atoms = TRY(iter_result_atoms(in));
  ObjId o = in.heap.alloc(in.intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto));
  in.heap.reserve_props(o, 2);
  in.heap.define_atom(o, atoms.value, Property::data_attrs(std::move(value), object::kWEC));
  in.heap.define_atom(o, atoms.done, Property::data_attrs(JsValue::boolean(done), object::kWEC));
  TRY(in.check_allocation());
  return JsValue::object(o);
}

namespace {

// The current length of a typed array, or the TypeError of one out of bounds (a detached
// buffer, or a fixed-length view its buffer no longer covers).
JsResult<uint64_t> typed_array_length(Interpreter& in, ObjId ta) {
  auto* t = in.heap.internal_as<object::TypedArraySlot>(ta, InternalKind::TypedArray);
  auto bytes = in.heap.array_buffer_bytes(t->buffer);
  auto out_of_bounds = [] {
    return std::unexpected(JsError::type_error("TypedArray iterator's buffer is out of bounds"));
  };
  if (!bytes) return out_of_bounds();
  uint64_t size = bytes->size();
  unsigned shift = typed_array::kElementSizeShift[t->kind];
  if (t->byte_offset > size) return out_of_bounds();
  uint64_t fits = (size - t->byte_offset) >> shift;
  if (t->fixed_length) {
    if (*t->fixed_length > fits) return out_of_bounds();
    return *t->fixed_length;
  }
  return fits;
}

}  // namespace

JsResult<std::optional<JsValue>> array_cursor_step(Interpreter& in, JsValue& object, uint64_t& next,
                                                   IterationKind kind, JsValue* entry) {
  using Step = std::optional<JsValue>;
  if (object.is_undefined()) return Step();
  JsValue o = object;
  uint64_t len;
  if (o.is_object() &&
      in.heap.internal_as<object::TypedArraySlot>(o.as_object(), InternalKind::TypedArray)) {
    len = TRY(typed_array_length(in, o.as_object()));
  } else {
    len = TRY(array::length_of(in, o));
  }
  // Script code may have run: the cursor is read again.
  uint64_t index = next;
  if (index >= len) {
    object = JsValue();
    return Step();
  }
  next = index + 1;
  JsValue key = JsValue::number(static_cast<double>(index));
  if (kind == IterationKind::Keys) return Step(std::move(key));
  JsValue value = TRY(array::get_index(in, o, index));
  if (kind == IterationKind::Values) return Step(std::move(value));
  if (entry != nullptr) {
    entry[0] = std::move(key);
    entry[1] = std::move(value);
    return Step(JsValue());
  }
  array::ValueVec pair = array::value_vec(in);
  pair.push_back(key);
  pair.push_back(std::move(value));
  JsValue made = array::array_from_values(in, std::move(pair));
  TRY(in.check_allocation());
  return Step(std::move(made));
}

namespace {

/// One step of an array iterator: its value, or none once it is done.
JsResult<std::optional<JsValue>> array_iterator_step(Interpreter& in, ObjId self) {
  auto* it = in.heap.internal_as<ArrayIteratorSlot>(self, InternalKind::ListIterator);
  return array_cursor_step(in, it->object, it->next, it->kind);
}

/// One step of a String Iterator: the next code point's string, or none at the end.
std::optional<JsValue> string_iterator_step(Interpreter& in, StringIteratorSlot* it) {
  std::string_view text = it->text.as_string();
  if (it->done || it->byte >= text.size()) {
    it->done = true;
    return std::nullopt;
  }
  const char* p = text.data() + it->byte;
  const char* q = p;
  (void)value::decode_utf8(q);
  it->byte += static_cast<uint32_t>(q - p);
  return in.make_string(std::string_view(p, q - p));
}

JsResult<JsValue> result_of_step(Interpreter& in, std::optional<JsValue> step) {
  if (!step) return make_iter_result(in, JsValue(), true);
  return make_iter_result(in, std::move(*step), false);
}

}  // namespace

JsResult<JsValue> native_list_iterator_next(Interpreter& in, JsValue self,
                                            std::span<const JsValue>) {
  object::Internal* slot = self.is_object() ? in.heap.internal(self.as_object()) : nullptr;
  if (slot != nullptr) {
    switch (slot->kind) {
      case InternalKind::ListIterator:
        return result_of_step(in, TRY(array_iterator_step(in, self.as_object())));
      case InternalKind::StringIterator:
        return result_of_step(in, string_iterator_step(in, static_cast<StringIteratorSlot*>(slot)));
      case InternalKind::MapSetIterator:
        return map_set_iterator_next(in, self.as_object());
      case InternalKind::TypedArrayIterator:
        return typed::typed_array_iterator_next(in, self.as_object());
      default:
        break;
    }
  }
  return std::unexpected(
      JsError::type_error("Iterator.prototype.next called on incompatible receiver"));
}

}  // namespace fenk_js_engine::interpreter

namespace fenk_js_engine::interpreter {

std::optional<JsResult<std::optional<JsValue>>> builtin_iterator_step(Interpreter& in,
                                                                      const JsValue& self) {
  object::Internal* slot = self.is_object() ? in.heap.internal(self.as_object()) : nullptr;
  if (slot == nullptr) return std::nullopt;
  switch (slot->kind) {
    case InternalKind::ListIterator:
      return array_iterator_step(in, self.as_object());
    case InternalKind::StringIterator:
      return JsResult<std::optional<JsValue>>(
          string_iterator_step(in, static_cast<StringIteratorSlot*>(slot)));
    default:
      return std::nullopt;
  }
}

}  // namespace fenk_js_engine::interpreter

namespace fenk_js_engine::interpreter {

namespace {

/// The slot of a built-in array, String, Map or Set iterator stepped through the built-in
/// `next`, while the direct paths are on; null otherwise.
object::Internal* builtin_iterator_slot(Interpreter& in, const JsValue& iterator,
                                        const JsValue& next) {
  if (!in.iteration_fast_paths || !next.is_function() || !iterator.is_object()) return nullptr;
  const FuncRecord& rec = in.functions[next.as_function()];
  if (rec.kind != FuncKind::Native || rec.native != native_list_iterator_next) return nullptr;
  object::Internal* slot = in.heap.internal(iterator.as_object());
  if (slot == nullptr) return nullptr;
  const InternalKind kind = slot->kind;
  if (kind != InternalKind::ListIterator && kind != InternalKind::StringIterator &&
      kind != InternalKind::MapSetIterator) {
    return nullptr;
  }
  return slot;
}

/// What the consumer of a result object charges after `next` has stepped: the allocation
/// check of making it, then the reads of its "done" and (unless done) "value".
template <class Step>
JsResult<Step> charge_result_reads(Interpreter& in, JsResult<Step> step, bool done) {
  if (!step) return step;
  TRY(in.check_allocation());
  TRY(in.tick());
  if (done) return step;
  TRY(in.tick());
  return step;
}

}  // namespace

std::optional<JsResult<bool>> step_builtin_entry(Interpreter& in, const JsValue& iterator,
                                                 const JsValue& next, JsValue* entry) {
  object::Internal* slot = builtin_iterator_slot(in, iterator, next);
  if (slot == nullptr) return std::nullopt;
  if (slot->kind == InternalKind::ListIterator) {
    auto* it = static_cast<ArrayIteratorSlot*>(slot);
    if (it->kind != IterationKind::Entries) return std::nullopt;
    JsResult<bool> more = in.with_depth([&]() -> JsResult<bool> {
      std::optional<JsValue> step =
          TRY(array_cursor_step(in, it->object, it->next, it->kind, entry));
      return step.has_value();
    });
    return charge_result_reads(in, std::move(more), more && !*more);
  }
  if (slot->kind != InternalKind::MapSetIterator ||
      static_cast<MapSetIteratorSlot*>(slot)->kind != IterationKind::Entries) {
    return std::nullopt;
  }
  JsResult<bool> more = in.with_depth(
      [&] { return map_set_iterator_advance(in, iterator.as_object(), entry[0], entry[1]); });
  return charge_result_reads(in, std::move(more), more && !*more);
}

std::optional<JsResult<std::optional<JsValue>>> step_builtin_iterator(Interpreter& in,
                                                                      const JsValue& iterator,
                                                                      const JsValue& next) {
  using Step = std::optional<JsValue>;
  object::Internal* slot = builtin_iterator_slot(in, iterator, next);
  if (slot == nullptr) return std::nullopt;
  const InternalKind kind = slot->kind;
  return [&]() -> JsResult<Step> {
    // The call of `next`: its depth, then its step.
    TRY(in.enter_depth());
    JsResult<Step> step;
    switch (kind) {
      case InternalKind::ListIterator:
        step = array_iterator_step(in, iterator.as_object());
        break;
      case InternalKind::StringIterator:
        step = string_iterator_step(in, static_cast<StringIteratorSlot*>(slot));
        break;
      default:
        step = map_set_iterator_step(in, iterator.as_object());
        break;
    }
    in.leave_depth();
    const bool done = step && !*step;
    return charge_result_reads(in, std::move(step), done);
  }();
}

}  // namespace fenk_js_engine::interpreter
