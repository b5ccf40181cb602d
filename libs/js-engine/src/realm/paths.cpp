/*
 * Splits the textual path of a built-in into accessor kind, object path and key, then uses the
 * parts either to compute a function's name or to walk a live realm to the function itself.
 * parse_path only slices text, so its results are views into the caller's string and must not
 * outlive it. resolve_function hands the base to resolve_object, which starts at a global binding
 * or a kNamed entry and follows own properties, and then reads the key from the object found. A
 * missing binding, intrinsic or property comes back as nullopt.
 */
#include <string>
#include <string_view>

#include "realm/realm.h"

namespace fenk_js_engine::interpreter::realm {

namespace {

// is_function says what the slot's number means: a function id, which needs func_props to reach
// its properties, or an object id that can be used directly.
struct NamedIntrinsic {
  std::string_view name;
  Intrinsic slot;
  bool is_function;
};

constexpr NamedIntrinsic kNamed[] = {
    {"%TypedArray%", Intrinsic::TypedArray, true},
    {"%IteratorHelperPrototype%", Intrinsic::IteratorHelperPrototype, false},
    {"%WrapForValidIteratorPrototype%", Intrinsic::WrapForValidIteratorPrototype, false},
    {"%ArrayIteratorPrototype%", Intrinsic::ArrayIteratorPrototype, false},
    {"%MapIteratorPrototype%", Intrinsic::MapIteratorPrototype, false},
    {"%SetIteratorPrototype%", Intrinsic::SetIteratorPrototype, false},
    {"%StringIteratorPrototype%", Intrinsic::StringIteratorPrototype, false},
    {"%GeneratorPrototype%", Intrinsic::GeneratorPrototype, false},
    {"%AsyncIteratorPrototype%", Intrinsic::AsyncIteratorPrototype, false},
    {"%AsyncGeneratorPrototype%", Intrinsic::AsyncGeneratorPrototype, false},
    {"%RegExpStringIteratorPrototype%", Intrinsic::RegExpStringIteratorPrototype, false},
    {"%GeneratorFunction.prototype%", Intrinsic::GeneratorFunctionPrototype, false},
    {"%AsyncGeneratorFunction.prototype%", Intrinsic::AsyncGeneratorFunctionPrototype, false},
    {"%AsyncFunction.prototype%", Intrinsic::AsyncFunctionPrototype, false},
};

// The position in this array is the symbol id that resolve_function passes to the heap ("iterator"
// is 0, "asyncIterator" is 1), so the order must match the heap's numbering.
constexpr std::string_view kWellKnownNames[] = {"iterator",    "asyncIterator",
                                                "toStringTag", "toPrimitive",
                                                "hasInstance", "match",
                                                "matchAll",    "replace",
                                                "split",       "search",
                                                "dispose",     "asyncDispose",
                                                "species",     "isConcatSpreadable",
                                                "unscopables"};

// One step of the walk in resolve_object; an absent key ends the walk with nullopt.
std::optional<ObjId> own_object(Interpreter& in, ObjId holder, std::string_view key) {
  auto v = in.heap.get_own(holder, key);
  if (!v) return std::nullopt;
  return in.object_props_of(*v);
}

}  // namespace

NativePath parse_path(std::string_view path) {
  NativePath p;
  if (path.starts_with("get ")) {
    p.kind = NativePath::Kind::Getter;
    path.remove_prefix(4);
  } else if (path.starts_with("set ")) {
    p.kind = NativePath::Kind::Setter;
    path.remove_prefix(4);
  }
  // Symbol keys are handled before the dot search, because the dot inside "[Symbol." would
  // otherwise be taken as the separator.
  if (path.ends_with("]")) {
    size_t open = path.rfind("[Symbol.");
    p.base = path.substr(0, open);
    // The prefix has 8 characters and the closing bracket 1, hence the 9:
    // "Array.prototype[Symbol.iterator]" has open 15 and size 32, which leaves 8 characters,
    // "iterator".
    p.key = path.substr(open + 8, path.size() - open - 9);
    p.is_symbol = true;
    return p;
  }
  // The last dot splits, so the base may hold dots of its own: "Array.prototype.push" gives
  // "Array.prototype" and "push".
  size_t dot = path.rfind('.');
  // "%GeneratorFunction.prototype%" style names hold dots inside the percent signs.
  if (path.starts_with("%") && path.ends_with("%")) dot = std::string_view::npos;
  if (dot == std::string_view::npos) {
    p.key = path;
    return p;
  }
  p.base = path.substr(0, dot);
  p.key = path.substr(dot + 1);
  return p;
}

std::string function_name(std::string_view path) {
  if (path == "%ThrowTypeError%") return {};
  NativePath p = parse_path(path);
  std::string name;
  if (p.kind == NativePath::Kind::Getter) name = "get ";
  if (p.kind == NativePath::Kind::Setter) name = "set ";
  if (p.is_symbol) {
    name += "[Symbol.";
    name += p.key;
    name += "]";
  } else if (p.base.empty() && p.key.size() > 2 && p.key.starts_with("%") && p.key.ends_with("%")) {
    // The size test in the condition keeps "%" and "%%" out of this branch, so the length here is
    // at least 1.
    name += p.key.substr(1, p.key.size() - 2);
  } else {
    name += p.key;
  }
  return name;
}

std::optional<uint32_t> well_known_by_name(std::string_view name) {
  for (uint32_t i = 0; i < std::size(kWellKnownNames); ++i) {
    if (kWellKnownNames[i] == name) return i;
  }
  return std::nullopt;
}

std::optional<ObjId> resolve_object(Interpreter& in, std::string_view base) {
  size_t dot = base.find('.');
  std::string_view head = base.substr(0, dot);
  if (head.starts_with("%")) {
    // An intrinsic's name may contain dots, so the head is cut again at the closing percent sign.
    // In "%TypedArray%.prototype" close is 11 and dot becomes 12; for "%TypedArray%" alone dot
    // becomes npos and no property is read.
    size_t close = base.find('%', 1);
    head = base.substr(0, close + 1);
    dot = close + 1 < base.size() ? close + 1 : std::string_view::npos;
  }
  std::optional<ObjId> cur;
  if (head.starts_with("%")) {
    for (const NamedIntrinsic& n : kNamed) {
      if (n.name != head) continue;
      auto id = in.intrinsics.get(n.slot);
      if (!id) return std::nullopt;
      cur = n.is_function ? in.func_props(*id) : *id;
    }
  } else {
    auto v = in.envs.get(in.global_env, head);
    if (v) cur = in.object_props_of(*v);
  }
  // next counts from the start of rest, so dot + 1 + next turns it back into a position in base.
  // For "a.b.c" dot is 1, rest is "b.c" and next is 1, so dot moves to 3 and the last turn reads
  // "c".
  while (cur && dot != std::string_view::npos) {
    std::string_view rest = base.substr(dot + 1);
    size_t next = rest.find('.');
    cur = own_object(in, *cur, rest.substr(0, next));
    dot = next == std::string_view::npos ? next : dot + 1 + next;
  }
  return cur;
}

std::optional<uint32_t> resolve_function(Interpreter& in, std::string_view path) {
  NativePath p = parse_path(path);
  std::optional<JsValue> v;
  // With an empty base the key is itself a global or an intrinsic, and the accessor kind plays no
  // part.
  if (p.base.empty()) {
    if (p.key.starts_with("%")) {
      for (const NamedIntrinsic& n : kNamed) {
        // Rows that are not functions are passed over, since their object ids must not be returned
        // as function ids.
        if (n.name == p.key && n.is_function) {
          if (auto f = in.intrinsics.get(n.slot)) return f;
        }
      }
      // This intrinsic has no row in kNamed; it is found as the getter of the own property
      // "caller" of Function.prototype.
      if (p.key == "%ThrowTypeError%") {
        auto fp = in.intrinsics.get(Intrinsic::FunctionPrototype);
        if (!fp) return std::nullopt;
        auto prop = in.heap.get_own_property(*fp, "caller");
        if (prop && prop->getter.is_function()) return prop->getter.as_function();
        return std::nullopt;
      }
      // These constructors are not global bindings, so each is reached through the "constructor"
      // property of its prototype. The two arrays pair up by index and must keep the same order.
      std::string_view kinds[] = {"%GeneratorFunction%", "%AsyncGeneratorFunction%",
                                  "%AsyncFunction%"};
      Intrinsic protos[] = {Intrinsic::GeneratorFunctionPrototype,
                            Intrinsic::AsyncGeneratorFunctionPrototype,
                            Intrinsic::AsyncFunctionPrototype};
      for (int i = 0; i < 3; ++i) {
        if (p.key != kinds[i]) continue;
        auto proto = in.intrinsics.get(protos[i]);
        if (!proto) return std::nullopt;
        auto c = in.heap.get_own(*proto, "constructor");
        if (c && c->is_function()) return c->as_function();
      }
      // An unrecognised percent name stops here and is not tried as a global binding.
      return std::nullopt;
    }
    auto b = in.envs.get(in.global_env, p.key);
    if (b) v = *b;
  } else {
    auto holder = resolve_object(in, p.base);
    if (!holder) return std::nullopt;
    std::optional<Property> prop;
    if (p.is_symbol) {
      auto s = well_known_by_name(p.key);
      if (!s) return std::nullopt;
      prop = in.heap.get_own_property_sym(*holder, *s);
    } else {
      prop = in.heap.get_own_property(*holder, p.key);
    }
    if (!prop) return std::nullopt;
    if (p.kind == NativePath::Kind::Getter) {
      v = prop->getter;
    } else if (p.kind == NativePath::Kind::Setter) {
      v = prop->setter;
    } else if (!prop->is_accessor()) {
      // A plain path that lands on an accessor leaves v empty, so it resolves to nullopt instead
      // of picking the getter or setter.
      v = prop->value;
    }
  }
  if (v && v->is_function()) return v->as_function();
  return std::nullopt;
}

}  // namespace fenk_js_engine::interpreter::realm
