/*
 * Copies the path and length of each kRealmFunctions row, in table order, into a vector built on
 * the first call; later calls return spans over the same storage.
 */
#include <vector>

#include "fenk_js_engine/realm_natives.h"
#include "realm/function_shapes.h"

namespace fenk_js_engine {

std::span<const RegisteredNative> registered_natives() {
  static const std::vector<RegisteredNative> list = [] {
    std::vector<RegisteredNative> out;
    out.reserve(std::size(interpreter::realm::kRealmFunctions));
    for (const interpreter::realm::FunctionShape& row : interpreter::realm::kRealmFunctions)
      out.push_back({row.path, row.length});
    return out;
  }();
  return list;
}

}  // namespace fenk_js_engine
