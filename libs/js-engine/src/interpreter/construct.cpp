// Construction: [[Construct]] of every function record, the derived-class protocol,
// IsConstructor, GetPrototypeFromConstructor and SpeciesConstructor.

#include <algorithm>
#include <string>

#include "builtins/string/text.h"
#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

namespace {

/// The constructors whose objects are built by their own construction (not by running the
/// native on an ordinary object).
constexpr Intrinsic kBuiltinConstructors[] = {
    Intrinsic::Boolean,
    Intrinsic::Number,
    Intrinsic::String,
    Intrinsic::Iterator,
    Intrinsic::RegExp,
    Intrinsic::Date,
    Intrinsic::TemporalPlainDate,
    Intrinsic::TemporalDuration,
    Intrinsic::TemporalPlainTime,
    Intrinsic::TemporalPlainDateTime,
    Intrinsic::TemporalPlainYearMonth,
    Intrinsic::TemporalPlainMonthDay,
    Intrinsic::TemporalInstant,
    Intrinsic::TemporalZonedDateTime,
    Intrinsic::BigInt,
    Intrinsic::Symbol,
    Intrinsic::Proxy,
    Intrinsic::ArrayBuffer,
    Intrinsic::TypedArray,
    Intrinsic::DataView,
    Intrinsic::Array,
    Intrinsic::Object,
    Intrinsic::Error,
    Intrinsic::TypeError,
    Intrinsic::RangeError,
    Intrinsic::ReferenceError,
    Intrinsic::SyntaxError,
    Intrinsic::AggregateError,
    Intrinsic::URIError,
    Intrinsic::SuppressedError,
    Intrinsic::EvalError,
};

/// Constructors that make their own exotic object when a derived class extends them.
constexpr Intrinsic kDelegating[] = {
    Intrinsic::Boolean,
    Intrinsic::Number,
    Intrinsic::String,
    Intrinsic::RegExp,
    Intrinsic::Date,
    Intrinsic::Array,
    Intrinsic::Object,
    Intrinsic::Iterator,
    Intrinsic::ArrayBuffer,
    Intrinsic::DataView,
    Intrinsic::TemporalPlainDate,
    Intrinsic::TemporalDuration,
    Intrinsic::TemporalPlainTime,
    Intrinsic::TemporalPlainDateTime,
    Intrinsic::TemporalPlainYearMonth,
    Intrinsic::TemporalPlainMonthDay,
    Intrinsic::TemporalInstant,
    Intrinsic::TemporalZonedDateTime,
    Intrinsic::Error,
    Intrinsic::TypeError,
    Intrinsic::RangeError,
    Intrinsic::ReferenceError,
    Intrinsic::SyntaxError,
    Intrinsic::AggregateError,
    Intrinsic::URIError,
    Intrinsic::SuppressedError,
    Intrinsic::EvalError,
};

}  // namespace

bool Interpreter::parent_delegates_construct(uint32_t f) const {
  // A proxy constructs through its trap or its target, which makes the object itself.
  if (functions[f].kind == FuncKind::CallableProxy) return true;
  for (const TypedArrayCtor& t : typed_array_ctors) {
    if (t.constructor == f) return true;
  }
  for (Intrinsic i : kDelegating) {
    if (intrinsics.is(i, f)) return true;
  }
  return false;
}

bool Interpreter::is_constructor(const JsValue& v) {
  JsValue cur = v;
  // Bound and proxy chains are followed in a loop, so a long chain needs no native stack.
  for (uint64_t links = 0;; ++links) {
    if (!cur.is_function()) return false;
    if (links > 0 && (links & 15) == 0 && !charge(1)) return false;
    const FuncRecord& rec = functions[cur.as_function()];
    switch (rec.kind) {
      case FuncKind::Closure: {
        const auto* cd = static_cast<const ClosureData*>(rec.data);
        return cd->kind == ast::FunctionKind::Normal && !cd->is_generator && !cd->is_async;
      }
      case FuncKind::Native:
        return rec.is_ctor;
      case FuncKind::Bound:
        cur = JsValue::function(static_cast<const BoundData*>(rec.data)->target);
        continue;
      case FuncKind::CallableProxy: {
        auto parts = proxy_parts(static_cast<ObjId>(reinterpret_cast<uintptr_t>(rec.data)));
        if (!parts || parts->first.is_undefined()) return false;
        cur = std::move(parts->first);
        continue;
      }
      default:
        return false;
    }
  }
}

JsValue Interpreter::own_prototype_value(ObjId fn_props) {
  if (prototype_atom_ == interner::kNotIndex) {
    if (auto atom = heap.interner().find("prototype")) prototype_atom_ = *atom;
  }
  // A function's "prototype" is its own data property unless a script removed or replaced
  // it; the own slot answers as the walk would (an own hit walks no links).
  if (prototype_atom_ != interner::kNotIndex) {
    const object::PropTable* t = heap.obj(fn_props).props;
    uint32_t pos =
        object::table::find_small(t, object::atom_key(prototype_atom_), heap.table_seed());
    if (pos != object::table::kNotFound) {
      const object::PropSlot& s = t->slots()[pos];
      if ((s.attrs() & object::kAccessor) == 0) return s.value;
    }
  }
  return heap.get(fn_props, "prototype");
}

JsResult<JsValue> Interpreter::construct_with_target(uint32_t f, std::span<const JsValue> args,
                                                     uint32_t new_target) {
  FuncRecord rec = functions[f];
  if (rec.kind == FuncKind::CallableProxy) {
    TRY(enter_depth());
    auto proxy = static_cast<ObjId>(reinterpret_cast<uintptr_t>(rec.data));
    JsResult<JsValue> result = [&]() -> JsResult<JsValue> {
      auto [target, handler] = TRY(proxy_parts(proxy));
      if (target.is_undefined() && handler.is_undefined()) {
        return std::unexpected(
            JsError::type_error("Cannot perform 'construct' on a proxy that has been revoked"));
      }
      std::optional<uint32_t> trap = TRY(get_method(handler, "construct"));
      if (!trap) {
        if (!target.is_function()) {
          return std::unexpected(JsError::type_error("proxy target is not a constructor"));
        }
        return construct_with_target(target.as_function(), args, new_target);
      }
      ObjId array =
          heap.alloc_array(intrinsics.get(Intrinsic::ArrayPrototype).value_or(object::kNoProto),
                           std::vector<JsValue>(args.begin(), args.end()));
      JsValue trap_args[3] = {target, JsValue::object(array), JsValue::function(new_target)};
      JsValue r = TRY(call_function(*trap, handler, trap_args));
      if (!r.is_object_like()) {
        return std::unexpected(
            JsError::type_error("'construct' on proxy: trap must return an object"));
      }
      return r;
    }();
    leave_depth();
    return result;
  }
  if (rec.kind == FuncKind::Bound) {
    // One depth step per bound level, so a long chain of bound functions ends with the
    // catchable RangeError instead of exhausting the native stack.
    const auto* bd = static_cast<const BoundData*>(rec.data);
    TRY(charge(bd->args.size() / 4));
    TRY(enter_depth());
    std::vector<JsValue> all(bd->args.begin(), bd->args.end());
    all.insert(all.end(), args.begin(), args.end());
    uint32_t target = bd->target;
    uint32_t nt = new_target == f ? target : new_target;
    auto r = construct_with_target(target, all, nt);
    leave_depth();
    return r;
  }
  auto* cd = rec.kind == FuncKind::Closure ? static_cast<ClosureData*>(rec.data) : nullptr;
  if (cd != nullptr && cd->kind != ast::FunctionKind::Normal) {
    return std::unexpected(JsError::type_error("bound target is not a constructor"));
  }
  // Date ahead of the table walk: scripts construct it in loops.
  if (intrinsics.is(Intrinsic::Date, f)) return construct_builtin(f, args, new_target);
  // Every built-in constructor is a native, so a closure skips the table walk.
  bool builtin = false;
  if (cd == nullptr) {
    for (Intrinsic i : kBuiltinConstructors) {
      if (intrinsics.is(i, f)) builtin = true;
    }
    for (const TypedArrayCtor& t : typed_array_ctors) {
      if (t.constructor == f) builtin = true;
    }
  }
  if (builtin) {
    // The rows whose natives are built; every other built-in constructor is its service's.
    if (intrinsics.is(Intrinsic::String, f)) {
      std::optional<ObjId> proto = TRY(
          get_prototype_from_constructor(new_target, intrinsics.get(Intrinsic::StringPrototype)));
      return string_construct(*this, args, *proto);
    }
    if (intrinsics.is(Intrinsic::RegExp, f)) {
      std::optional<ObjId> proto = TRY(
          get_prototype_from_constructor(new_target, intrinsics.get(Intrinsic::RegExpPrototype)));
      return regexp_construct(*this, args, proto);
    }
    return construct_builtin(f, args, new_target);
  }
  // A closure of a normal function got here: it constructs unless it is a generator or
  // async (what is_constructor asks of closures).
  if (cd != nullptr ? cd->is_generator || cd->is_async : !is_constructor(JsValue::function(f))) {
    JsValue name = heap.get(rec.props, "name");
    std::string text =
        name.is_string() && !name.as_string().empty() ? std::string(name.as_string()) : "value";
    return std::unexpected(JsError::type_error(text + " is not a constructor"));
  }
  JsValue proto_v = own_prototype_value(func_props(new_target));
  ObjId proto = proto_v.is_object_like()
                    ? *object_props_of(proto_v)
                    : intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto);
  ObjId o = heap.alloc(proto);
  TRY(check_allocation());
  // The object starts with a table as large as the constructor's last objects needed.
  if (cd != nullptr && cd->ctor_props != 0) heap.reserve_props(o, cd->ctor_props);
  std::optional<ObjId> saved_marker = construction_marker;
  construction_marker = o;
  auto r = run_constructor(f, o, args, JsValue::function(new_target));
  construction_marker = saved_marker;
  if (!r) return std::unexpected(std::move(r).error());
  if (cd != nullptr) {
    const object::PropTable* t = heap.obj(o).props;
    uint32_t n = t == nullptr ? 0 : std::min<uint32_t>(t->used, kMaxCtorProps);
    if (n > cd->ctor_props) cd->ctor_props = static_cast<uint8_t>(n);
  }
  // A function that a constructor returns is ignored like a primitive; a derived class's
  // result is its this value, which a proxy parent's construct trap may have made a function.
  bool derived = cd != nullptr && cd->parent_ctor.has_value();
  if (derived ? r->is_object_like() : r->is_object()) return std::move(*r);
  return JsValue::object(o);
}

JsResult<JsValue> Interpreter::run_constructor(uint32_t f, ObjId this_object,
                                               std::span<const JsValue> args, JsValue new_target) {
  ClosureData* cd = closure_of(f);
  if (cd == nullptr || !cd->parent_ctor) {
    if (cd != nullptr && cd->class_elements != nullptr) TRY(run_instance_fields(f, this_object));
    // A closure with a plan is entered directly, as calls enter it; a class constructor
    // too, since it is constructed here.
    if (cd != nullptr && cd->plan != nullptr && direct_calls) {
      JsValue this_value = JsValue::object(this_object);
      return call_planned(*cd, this_value, args, &new_target);
    }
    return call_function_with_new_target(f, JsValue::object(this_object), args,
                                         std::move(new_target));
  }
  if (!cd->default_ctor) {
    constructor_frames.push_back(ConstructorFrame{});
    auto r =
        call_function_with_new_target(f, JsValue::object(this_object), args, std::move(new_target));
    ConstructorFrame frame = constructor_frames.back();
    constructor_frames.pop_back();
    if (!r) return r;
    if (r->is_object()) return r;
    if (frame.this_object) return proto_value_from_id(frame.this_object);
    return std::unexpected(JsError::reference_error(
        "Must call super constructor in derived class before returning from derived "
        "constructor"));
  }
  uint32_t parent = *cd->parent_ctor;
  TRY(enter_depth());
  JsValue instance = JsValue::object(this_object);
  JsResult<JsValue> r;
  if (parent_delegates_construct(parent)) {
    uint32_t nt = new_target.is_function() ? new_target.as_function() : parent;
    r = construct_with_target(parent, args, nt);
    // A proxy's construct trap may answer with a function: it is the instance as it is.
    if (r && r->is_object_like()) instance = *r;
  } else {
    r = run_constructor(parent, this_object, args, new_target);
    if (r && r->is_object() && functions[parent].kind == FuncKind::Closure) instance = *r;
  }
  leave_depth();
  if (!r) return r;
  if (closure_of(f)->class_elements != nullptr)
    TRY(run_instance_fields(f, *object_props_of(instance)));
  return instance;
}

JsResult<std::optional<ObjId>> Interpreter::get_prototype_from_constructor(
    uint32_t new_target, std::optional<ObjId> fallback) {
  JsValue v = TRY(get_property(JsValue::function(new_target), "prototype"));
  // A function's backing object serves as a prototype like any object.
  if (v.is_object_like()) return object_props_of(v);
  return fallback;
}

JsResult<uint32_t> Interpreter::species_constructor(const JsValue& o, uint32_t fallback) {
  JsValue c = TRY(get_property(o, "constructor"));
  if (c.is_undefined()) return fallback;
  if (!c.is_object_like()) {
    return std::unexpected(JsError::type_error("constructor property is not an object"));
  }
  JsValue s = TRY(get_property_sym(c, sym(WellKnown::Species)));
  if (s.is_nullish()) return fallback;
  if (s.is_function() && is_constructor(s)) return s.as_function();
  return std::unexpected(JsError::type_error("Symbol.species is not a constructor"));
}

}  // namespace fenk_js_engine::interpreter
