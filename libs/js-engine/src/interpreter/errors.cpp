// Error objects: native errors become objects only when script code sees them.

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

namespace {

/// Steps that a native error seen by script costs besides the step that raised it.
constexpr uint64_t kNativeErrorSteps = 16;

constexpr const char* kIndexDescriptorLimitText =
    "array index-descriptor limit exceeded — execution aborted (excessive per-index "
    "descriptors)";

}  // namespace

JsError heap_error(HeapError e) {
  switch (e) {
    case HeapError::InvalidArrayLength:
      return JsError::range_error("Invalid array length");
    case HeapError::InvalidArrayBufferLength:
      return JsError::range_error("Invalid ArrayBuffer length");
    case HeapError::KeyLimit:
      return JsError::fatal(interner::kKeyLimitText);
    case HeapError::IndexDescriptorLimit:
      return JsError::fatal(kIndexDescriptorLimitText);
  }
  return JsError::fatal(kIndexDescriptorLimitText);
}

ObjId Interpreter::make_error(NativeErrorKind kind, std::optional<std::string_view> message) {
  auto proto = intrinsics.get(Intrinsics::error_prototype(kind));
  ObjId id = heap.alloc(proto.value_or(object::kNoProto));
  heap.set_internal(id, heap.make_internal<object::BrandSlot>(object::InternalKind::Error));
  if (message) {
    // The message is copied (and counted) into a string of its own: text copied, charged
    // as such; the next step's check answers the ceiling.
    if (message->size() > kUnchargedTextBytes) steps += message->size() / kTextBytesPerStep;
    (void)heap.define(id, "message", Property::data(make_string(*message), true, false, true));
  }
  return id;
}

JsValue Interpreter::reify_thrown(JsError error) {
  if (!error.is_thrown()) return JsValue();
  if (error.is_thrown_value()) return error.thrown_value();
  // A native error costs its message's formatting and an object with a property, many
  // times an evaluation step: a loop of failing calls pays for them as it goes. The next
  // step's check answers the ceiling.
  steps += kNativeErrorSteps;
  return JsValue::object(make_error(error.native_kind(), error.message()));
}

JsResult<void> Interpreter::install_error_cause(ObjId error, const JsValue* options) {
  if (options == nullptr || !options->is_object()) return {};
  ObjId o = options->as_object();
  // The store is read directly, so no proxy trap runs while looking for "cause".
  bool found = false;
  auto atom = heap.interner().find("cause");
  if (atom) {
    ObjId cur = o;
    for (uint32_t visited = 1; visited <= object::kMaxChainObjects; ++visited) {
      if (object::table::find(heap.obj(cur).props, object::atom_key(*atom), heap.table_seed()) !=
          object::table::kNotFound) {
        found = true;
        break;
      }
      ObjId next = heap.obj(cur).proto;
      if (next == object::kNoProto) break;
      cur = next;
    }
  }
  if (!found) return {};
  JsValue cause = TRY(get_property(*options, "cause"));
  (void)heap.define(error, "cause", Property::data(std::move(cause), true, false, true));
  return {};
}

ObjId Interpreter::make_aggregate_error(std::vector<JsValue> errors,
                                        std::optional<std::string_view> message) {
  ObjId id = make_error(NativeErrorKind::AggregateError, message);
  ObjId arr = heap.alloc_array(intrinsics.get(Intrinsic::ArrayPrototype).value_or(object::kNoProto),
                               std::move(errors));
  (void)heap.define(id, "errors", Property::data(JsValue::object(arr), true, false, true));
  return id;
}

ObjId Interpreter::make_suppressed_error(JsValue error, JsValue suppressed,
                                         std::optional<std::string_view> message) {
  ObjId id = make_error(NativeErrorKind::SuppressedError, message);
  (void)heap.define(id, "error", Property::data(std::move(error), true, false, true));
  (void)heap.define(id, "suppressed", Property::data(std::move(suppressed), true, false, true));
  return id;
}

}  // namespace fenk_js_engine::interpreter
