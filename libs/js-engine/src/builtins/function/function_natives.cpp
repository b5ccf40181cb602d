// Function.prototype's call, apply and toString, the %ThrowTypeError% thrower, the
// code-generation denial behind eval, Function and the function-kind constructors, and
// Object.prototype.toString.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "realm/core_natives.h"

namespace fenk_js_engine::interpreter {

namespace {

constexpr double kMaxSafeInteger = 9007199254740991.0;

}  // namespace

JsResult<JsValue> native_function_call(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args) {
  if (!self.is_function())
    return std::unexpected(JsError::type_error("Function.prototype.call called on a non-function"));
  std::span<const JsValue> rest = args.size() > 1 ? args.subspan(1) : std::span<const JsValue>();
  return in.call_function(self.as_function(), arg(args, 0), rest);
}

JsResult<JsValue> native_function_apply(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  if (!self.is_function())
    return std::unexpected(
        JsError::type_error("Function.prototype.apply called on a non-function"));
  const JsValue& this_arg = arg(args, 0);
  std::vector<JsValue> list;
  const JsValue& array_like = arg(args, 1);
  if (args.size() >= 2 && !array_like.is_undefined() && !array_like.is_null()) {
    if (!array_like.is_object() && !array_like.is_function())
      return std::unexpected(
          JsError::type_error("Function.prototype.apply: argument list is not an object"));
    if (array_like.is_object() && in.heap.obj(array_like.as_object()).is_array()) {
      // Dense storage: the elements as the store holds them, no getter runs.
      ObjId id = array_like.as_object();
      size_t n = in.heap.obj(id).side()->elements.size();
      // One step per argument, as a spread of the list would take: the callee's work over
      // its arguments grows with them too.
      TRY(in.charge(n));
      list.reserve(n);  // the elements already exist: the copy is no larger than they are
      for (size_t i = 0; i < n; ++i) {
        // A hole reads the first data property of the chain at the index.
        const JsValue& e = in.heap.obj(id).side()->elements[i];
        list.push_back(e.is_empty() ? in.heap.get(id, std::to_string(i)) : e);
      }
    } else {
      JsValue len_value = TRY(in.get_property(array_like, "length"));
      double len = TRY(in.coerce_to_number(len_value));
      double n = len > 0 ? std::min(std::floor(len), kMaxSafeInteger) : 0;
      // The list grows with each successful read; the reads' steps bound it.
      for (double i = 0; i < n; ++i) {
        JsValue v = TRY(in.get_property(array_like, std::to_string(static_cast<uint64_t>(i))));
        list.push_back(std::move(v));
      }
    }
  }
  return in.call_function(self.as_function(), this_arg, list);
}

JsResult<JsValue> native_function_bind(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args) {
  if (!self.is_function())
    return std::unexpected(JsError::type_error("Function.prototype.bind called on a non-function"));
  std::vector<JsValue> bound_args;
  if (args.size() > 1) bound_args.assign(args.begin() + 1, args.end());
  double m = static_cast<double>(bound_args.size());
  uint32_t bound = in.alloc_bound(self.as_function(), arg(args, 0), std::move(bound_args));
  // The target's own "length" and "name" as script code sees them: getters and proxy
  // traps run, and their errors end the call.
  double length = 0;
  auto own = TRY(in.own_property_by_key(self, MemberKey::str(in.make_string("length"))));
  if (own) {
    JsValue l = TRY(in.get_property(self, "length"));
    if (l.is_number()) {
      double x = l.as_number();
      if (x == std::numeric_limits<double>::infinity()) {
        length = x;
      } else if (x == -std::numeric_limits<double>::infinity() || std::isnan(x)) {
        length = 0;
      } else {
        length = std::max(0.0, std::trunc(x) - m);
      }
    }
  }
  JsValue name = TRY(in.get_property(self, "name"));
  std::string text = "bound ";
  if (name.is_string()) text += name.as_string();
  ObjId props = in.func_props(bound);
  constexpr uint8_t kAttrs = object::kConfigurable;
  (void)in.heap.define(props, "length", Property::data_attrs(JsValue::number(length), kAttrs));
  (void)in.heap.define(props, "name", Property::data_attrs(in.make_string(text), kAttrs));
  return JsValue::function(bound);
}

JsResult<JsValue> native_function_to_string(Interpreter& in, JsValue self,
                                            std::span<const JsValue>) {
  if (!self.is_function())
    return std::unexpected(
        JsError::type_error("Function.prototype.toString called on a non-callable object"));
  std::string name;
  auto prop = in.heap.get_own_property(in.func_props(self.as_function()), "name");
  if (prop && !prop->is_accessor() && prop->value.is_string()) name = prop->value.as_string();
  return in.make_string("function " + name + "() { [native code] }");
}

JsResult<JsValue> native_throw_type_error(Interpreter&, JsValue, std::span<const JsValue>) {
  return std::unexpected(
      JsError::type_error("'caller' and 'arguments' may not be accessed on a function"));
}

JsResult<JsValue> native_codegen_denied(Interpreter&, JsValue, std::span<const JsValue>) {
  return std::unexpected(JsError::type_error(
      "dynamic code generation (eval / Function) is denied by the security policy (C2)"));
}

JsResult<JsValue> native_return_undefined(Interpreter&, JsValue, std::span<const JsValue>) {
  return JsValue();
}

namespace {

// The built-in tag of a value that is not an array.
std::string_view builtin_tag(Interpreter& in, const JsValue& v) {
  if (v.is_bool()) return "Boolean";
  if (v.is_number()) return "Number";
  if (v.is_string()) return "String";
  if (v.is_function()) return "Function";
  if (!v.is_object()) return "Object";
  object::Internal* slot = in.heap.internal(v.as_object());
  if (slot == nullptr) return "Object";
  switch (slot->kind) {
    case object::InternalKind::PrimitiveWrapper: {
      const JsValue& p = static_cast<object::PrimitiveWrapperSlot*>(slot)->value;
      if (p.is_bool()) return "Boolean";
      if (p.is_number()) return "Number";
      if (p.is_string()) return "String";
      return "Object";
    }
    case object::InternalKind::RegExp:
      return "RegExp";
    case object::InternalKind::Date:
      return "Date";
    case object::InternalKind::Error:
      return "Error";
    case object::InternalKind::Arguments:
      return "Arguments";
    default:
      return "Object";
  }
}

// The object a value's properties are read from: its own record, or its realm prototype.
std::optional<ObjId> property_holder(Interpreter& in, const JsValue& v) {
  if (auto props = in.object_props_of(v)) return props;
  std::optional<Intrinsic> slot;
  if (v.is_bool()) slot = Intrinsic::BooleanPrototype;
  if (v.is_number()) slot = Intrinsic::NumberPrototype;
  if (v.is_string()) slot = Intrinsic::StringPrototype;
  if (v.is_symbol()) slot = Intrinsic::SymbolPrototype;
  if (v.is_bigint()) slot = Intrinsic::BigIntPrototype;
  if (!slot) return std::nullopt;
  return in.intrinsics.get(*slot);
}

// [[Get]] of Symbol.toStringTag with `v` as the receiver. Proxies answer through their
// traps; ordinary chains are read from the store, running a getter when one is found.
JsResult<JsValue> read_to_string_tag(Interpreter& in, const JsValue& v) {
  uint32_t tag = sym(WellKnown::ToStringTag);
  if (in.as_proxy(v)) return in.get_property_sym(v, tag);
  auto holder = property_holder(in, v);
  if (!holder) return JsValue();
  object::PropLookup found = in.heap.lookup_sym(*holder, tag);
  if (found.kind == object::PropLookup::Kind::Data) return found.value;
  if (found.kind == object::PropLookup::Kind::Accessor && found.getter.is_function())
    return in.call_function(found.getter.as_function(), v, {});
  return JsValue();
}

}  // namespace

JsResult<JsValue> native_object_to_string(Interpreter& in, JsValue self, std::span<const JsValue>) {
  if (self.is_undefined()) return in.make_string("[object Undefined]");
  if (self.is_null()) return in.make_string("[object Null]");
  // IsArray sees through proxies to their targets and refuses a revoked one.
  bool array = TRY(in.is_array(self));
  std::string_view builtin = array ? std::string_view("Array") : builtin_tag(in, self);
  JsValue tag = TRY(read_to_string_tag(in, self));
  std::string text = "[object ";
  text += tag.is_string() ? tag.as_string() : builtin;
  text += "]";
  return in.make_string(text);
}

}  // namespace fenk_js_engine::interpreter
