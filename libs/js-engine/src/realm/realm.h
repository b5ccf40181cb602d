#pragma once
// The realm bootstrap's helpers: named paths of built-ins ("Array.prototype.push",
// "get Map.prototype.size", "%TypedArray%.from") resolved against a built realm.

#include <optional>
#include <string>
#include <string_view>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter::realm {

/// A registered path split into its parts: accessor kind, the object path and the key.
struct NativePath {
  enum class Kind : uint8_t { Method, Getter, Setter };
  Kind kind = Kind::Method;
  std::string_view base;  ///< empty for a global or an intrinsic function itself
  std::string_view key;   ///< a property name, or a symbol's short name when is_symbol
  bool is_symbol = false;
};

NativePath parse_path(std::string_view path);

/// The "name" a registered path gives its function: the key, "get " or "set " before an
/// accessor's key, "[Symbol.iterator]" for a symbol key, a global's or an intrinsic's own
/// name ("TypedArray" for "%TypedArray%"), and "" for %ThrowTypeError%.
std::string function_name(std::string_view path);

/// The well-known symbol of a short name ("iterator"), if there is one.
std::optional<uint32_t> well_known_by_name(std::string_view name);

/// The object an object path names ("Array.prototype", "%TypedArray%", "Temporal.Now"),
/// read from the realm's bindings, intrinsics and own data properties.
std::optional<ObjId> resolve_object(Interpreter& in, std::string_view base);

/// The function a registered path names in the realm (the getter or setter for accessor
/// paths), if it exists.
std::optional<uint32_t> resolve_function(Interpreter& in, std::string_view path);

}  // namespace fenk_js_engine::interpreter::realm
