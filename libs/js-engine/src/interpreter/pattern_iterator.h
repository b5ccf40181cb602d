#pragma once
// The iterator of an array pattern (destructuring binding and assignment). Over a value
// whose Symbol.iterator is the built-in Array.prototype.values, the array iterator that
// GetIterator would make is never seen by script code while %ArrayIteratorPrototype%.next
// is the built-in one and closing it finds no `return`: its cursor then lives here, and each
// operation charges what reading `next`, calling it and reading its result would. The
// moment script code could see the iterator, it is made, with the cursor as it stands, and
// the protocol goes on through it. Patterns over other values use the protocol throughout.

#include <optional>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

class PatternIterator {
 public:
  explicit PatternIterator(Interpreter& in) : in_(in) {}
  PatternIterator(const PatternIterator&) = delete;
  PatternIterator& operator=(const PatternIterator&) = delete;

  /// GetIterator(value, sync).
  JsResult<void> open(const JsValue& value);
  /// GetIterator of the array [first, second] that an entries step of a built-in iterator
  /// would have made for this pattern alone: the array is made only when script code could
  /// see it.
  JsResult<void> open_entry(JsValue first, JsValue second);
  /// IteratorStepValue: the next value, or none once done.
  JsResult<std::optional<JsValue>> step();
  /// IteratorClose with `completion`, as iterator_close_completion.
  JsResult<void> close(JsResult<void> completion);

 private:
  enum class Mode : uint8_t { Protocol, Array, Entry };
  /// Whether %ArrayIteratorPrototype% still holds the built-in `next` as a data property.
  bool builtin_next() const;
  /// Makes the iterator (and the entry array) that the cursor stands for; the protocol
  /// takes over.
  JsResult<void> materialize();
  JsResult<std::optional<JsValue>> step_cursor();

  Interpreter& in_;
  Mode mode_ = Mode::Protocol;
  JsValue iterator_;  ///< Protocol: the iterator
  JsValue object_;    ///< Array: the object iterated, undefined once done
  JsValue entry_[2];  ///< Entry: the array's two elements
  bool entry_done_ = false;
  uint64_t next_ = 0;
};

}  // namespace fenk_js_engine::interpreter
