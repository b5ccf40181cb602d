// Function records: native registration, backing objects and [[Call]].

#include <cstdio>
#include <cstdlib>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

uint32_t Interpreter::add_function(FuncRecord rec) {
  auto index = static_cast<uint32_t>(functions.size());
  ObjId props = rec.props;
  functions.push_back(rec);
  function_by_object.emplace(props, index);
  return index;
}

uint32_t Interpreter::alloc_native_direct(NativeFn fn) {
  ObjId props = heap.alloc(intrinsics.get(Intrinsic::FunctionPrototype).value_or(object::kNoProto));
  return add_function(FuncRecord{FuncKind::Native, false, props, fn, nullptr});
}

uint32_t Interpreter::alloc_native_meta(NativeFn fn, std::string_view name, uint32_t length) {
  uint32_t f = alloc_native_direct(fn);
  ObjId props = functions[f].props;
  (void)heap.define(props, "length", Property::data(JsValue::number(length), false, false, true));
  (void)heap.define(props, "name", Property::data(make_string(name), false, false, true));
  return f;
}

std::optional<ObjId> Interpreter::object_props_of(const JsValue& v) const {
  if (v.is_object()) return v.as_object();
  if (v.is_function()) return functions[v.as_function()].props;
  return std::nullopt;
}

std::optional<uint32_t> Interpreter::function_of_object(ObjId id) const {
  auto it = function_by_object.find(id);
  if (it == function_by_object.end()) return std::nullopt;
  return it->second;
}

std::optional<ObjId> Interpreter::as_proxy(const JsValue& v) const {
  if (v.is_object()) {
    object::Internal* slot = heap.internal(v.as_object());
    if (slot != nullptr && slot->kind == object::InternalKind::Proxy) return v.as_object();
    return std::nullopt;
  }
  if (v.is_function()) {
    const FuncRecord& rec = functions[v.as_function()];
    if (rec.kind == FuncKind::CallableProxy)
      return static_cast<ObjId>(reinterpret_cast<uintptr_t>(rec.data));
  }
  return std::nullopt;
}

JsResult<JsValue> Interpreter::call_function_with_new_target(uint32_t f, JsValue this_value,
                                                             std::span<const JsValue> args,
                                                             std::optional<JsValue> new_target) {
  (void)new_target;
  TRY(enter_depth());
  const FuncRecord& rec = functions[f];
  JsResult<JsValue> result;
  switch (rec.kind) {
    case FuncKind::Native:
      result = rec.native(*this, std::move(this_value), args);
      break;
    default:
      // The other kinds are made by later parts of the engine, which add their branches.
      std::fprintf(stderr, "fenk_js_engine: call of a function kind %d without a call path\n",
                   static_cast<int>(rec.kind));
      std::abort();
  }
  leave_depth();
  return result;
}

}  // namespace fenk_js_engine::interpreter
