// The iterator of an array pattern, without an iterator object while no script code could
// see it. Each operation over the cursor takes the steps, depth checks and allocation checks
// of the protocol operation it replaces, in the same order, so a run cannot tell the two
// apart by its results or its step count.

#include "interpreter/pattern_iterator.h"

#include "builtins/array/array_natives.h"
#include "builtins/array/array_support.h"
#include "builtins/iterator/iterator_slots.h"

namespace fenk_js_engine::interpreter {

namespace {

bool is_native(const Interpreter& in, const JsValue& f, NativeFn native) {
  if (!f.is_function()) return false;
  const FuncRecord& rec = in.functions[f.as_function()];
  return rec.kind == FuncKind::Native && rec.native == native;
}

/// What calling the built-in Array.prototype.values on an object checks besides making the
/// iterator: the call's depth, then the allocation ceiling.
JsResult<void> values_call_checks(Interpreter& in) {
  TRY(in.enter_depth());
  JsResult<void> r = in.check_allocation();
  in.leave_depth();
  return r;
}

}  // namespace

JsResult<void> PatternIterator::open(const JsValue& value) {
  if (!in_.iteration_fast_paths || !value.is_object()) {
    iterator_ = TRY(in_.get_iterator(value));
    return {};
  }
  JsValue method = TRY(in_.get_property_sym(value, in_.well_known(WellKnown::Iterator)));
  if (!is_native(in_, method, native_array_values)) {
    iterator_ = TRY(in_.iterator_from_method(value, method));
    return {};
  }
  TRY(values_call_checks(in_));
  mode_ = Mode::Array;
  object_ = value;
  return {};
}

JsResult<void> PatternIterator::open_entry(JsValue first, JsValue second) {
  // The entry would be a fresh Array with no own symbol: its Symbol.iterator is the one of
  // %Array.prototype%, found there unless a proxy stands on the chain.
  std::optional<ObjId> ap = in_.intrinsics.get(Intrinsic::ArrayPrototype);
  if (in_.iteration_fast_paths && ap && !in_.heap.exotic_protos()) {
    object::PropLookup found = in_.heap.lookup_sym(*ap, in_.well_known(WellKnown::Iterator));
    if (found.kind == object::PropLookup::Kind::Data &&
        is_native(in_, found.value, native_array_values)) {
      TRY(values_call_checks(in_));
      mode_ = Mode::Entry;
      entry_[0] = std::move(first);
      entry_[1] = std::move(second);
      return {};
    }
  }
  array::ValueVec pair = array::value_vec(in_);
  pair.push_back(std::move(first));
  pair.push_back(std::move(second));
  JsValue entry = array::array_from_values(in_, std::move(pair));
  TRY(in_.check_allocation());
  return open(entry);
}

bool PatternIterator::builtin_next() const {
  std::optional<ObjId> aip = in_.intrinsics.get(Intrinsic::ArrayIteratorPrototype);
  if (!aip) return false;
  std::optional<Property> next = in_.heap.get_own_property(*aip, "next");
  return next && !next->is_accessor() && is_native(in_, next->value, native_list_iterator_next);
}

JsResult<void> PatternIterator::materialize() {
  if (mode_ == Mode::Entry) {
    object_ = JsValue();
    if (!entry_done_) {
      array::ValueVec pair = array::value_vec(in_);
      pair.push_back(entry_[0]);
      pair.push_back(entry_[1]);
      object_ = array::array_from_values(in_, std::move(pair));
    }
  }
  ObjId it = in_.heap.alloc(
      in_.intrinsics.get(Intrinsic::ArrayIteratorPrototype).value_or(object::kNoProto));
  auto* slot = in_.heap.make_internal<ArrayIteratorSlot>(object_, IterationKind::Values);
  slot->next = next_;
  in_.heap.set_internal(it, slot);
  iterator_ = JsValue::object(it);
  object_ = JsValue();
  mode_ = Mode::Protocol;
  return in_.check_allocation();
}

JsResult<std::optional<JsValue>> PatternIterator::step_cursor() {
  using Step = std::optional<JsValue>;
  // The read of `next`, then its call.
  TRY(in_.tick());
  TRY(in_.enter_depth());
  JsResult<Step> step = [&]() -> JsResult<Step> {
    if (mode_ == Mode::Array) return array_cursor_step(in_, object_, next_, IterationKind::Values);
    // A fresh Array of two present elements: its length, then the element.
    if (entry_done_) return Step();
    TRY(in_.tick());
    if (next_ >= 2) {
      entry_done_ = true;
      return Step();
    }
    TRY(in_.tick());
    return Step(entry_[next_++]);
  }();
  in_.leave_depth();
  if (!step) return step;
  // What making the result object checks, then the reads of its "done" and "value".
  TRY(in_.check_allocation());
  TRY(in_.tick());
  if (!*step) return step;
  TRY(in_.tick());
  return step;
}

JsResult<std::optional<JsValue>> PatternIterator::step() {
  if (mode_ != Mode::Protocol) {
    if (builtin_next()) return step_cursor();
    TRY(materialize());
  }
  return in_.iterator_step(iterator_);
}

JsResult<void> PatternIterator::close(JsResult<void> completion) {
  if (mode_ != Mode::Protocol) {
    if (!completion && !completion.error().is_thrown()) return completion;
    std::optional<ObjId> aip = in_.intrinsics.get(Intrinsic::ArrayIteratorPrototype);
    // Without a `return` anywhere on the iterator's chain, closing reads it and stops.
    if (aip && !in_.heap.exotic_protos() &&
        in_.heap.lookup(*aip, "return").kind == object::PropLookup::Kind::Absent) {
      JsResult<void> read = in_.tick();
      if (!read && !(!completion && read.error().is_thrown())) return read;
      return completion;
    }
    TRY(materialize());
  }
  return in_.iterator_close_completion(iterator_, std::move(completion));
}

}  // namespace fenk_js_engine::interpreter
