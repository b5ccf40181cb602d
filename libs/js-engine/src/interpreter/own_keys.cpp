// Own keys and enumeration: OrdinaryOwnPropertyKeys, the enumerable own pairs of
// Object.assign and object spread, and the key list of for-in.

#include <cstdio>
#include <unordered_set>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

std::vector<MemberKey> Interpreter::ordinary_own_keys(ObjId object) {
  std::vector<MemberKey> keys;
  // A typed array's elements come first, one step each, charged before any key is made:
  // past the step ceiling the run ends (the next check reports it) and no key is listed.
  if (heap.internal_as<object::Internal>(object, object::InternalKind::TypedArray) != nullptr) {
    uint64_t length = heap.typed_array_info(object).length;
    if (length > 0 && !is_valid_integer_index(object, static_cast<double>(length - 1))) length = 0;
    if (!charge(length)) {
      raise_pending_fatal(kStepLimitText);
      return keys;
    }
    char buf[24];
    for (uint64_t i = 0; i < length; ++i) {
      int n = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(i));
      keys.push_back(MemberKey::str(make_string(std::string_view(buf, static_cast<size_t>(n)))));
    }
  }
  for (std::string& k : heap.own_keys(object)) keys.push_back(MemberKey::str(make_string(k)));
  if (heap.obj(object).is_array()) keys.push_back(MemberKey::str(make_string("length")));
  for (uint32_t s : heap.own_symbols(object)) keys.push_back(MemberKey::sym(s));
  return keys;
}

JsResult<std::vector<std::pair<JsValue, JsValue>>> Interpreter::own_enumerable_pairs(
    const JsValue& v) {
  std::vector<std::pair<JsValue, JsValue>> out;
  if (auto p = as_proxy(v)) {
    std::vector<std::string> keys = TRY(proxy_enumerable_own_keys(*p));
    for (const std::string& k : keys) {
      JsValue key = make_string(k);
      TRY(enter_depth());
      auto r = proxy_get(*p, MemberKey::str(key), v);
      leave_depth();
      if (!r) return std::unexpected(std::move(r).error());
      out.emplace_back(std::move(key), std::move(*r));
    }
    return out;
  }
  if (!v.is_object()) return out;
  ObjId id = v.as_object();
  std::vector<std::string> keys = heap.own_enumerable_keys(id);
  for (const std::string& k : keys) {
    JsValue value = TRY(get_with_receiver(id, k, v));
    out.emplace_back(make_string(k), std::move(value));
  }
  return out;
}

JsResult<std::vector<std::string>> Interpreter::enumerable_own_string_keys(const JsValue& v) {
  if (auto p = as_proxy(v)) return proxy_enumerable_own_keys(*p);
  if (!v.is_object()) return std::vector<std::string>();
  return heap.own_enumerable_keys(v.as_object());
}

JsResult<std::vector<std::string>> Interpreter::enumerable_keys_chain(ObjId object) {
  std::vector<std::string> result;
  std::unordered_set<std::string> visited;
  std::optional<ObjId> cur = object;
  for (uint32_t walked = 0; cur && walked < object::kMaxChainObjects; ++walked) {
    std::vector<std::string> all = heap.own_keys(*cur);
    std::vector<std::string> enumerable = heap.own_enumerable_keys(*cur);
    TRY(charge(all.size()));
    std::unordered_set<std::string_view> enum_set(enumerable.begin(), enumerable.end());
    for (std::string& k : all) {
      if (visited.contains(k)) continue;
      bool listed = enum_set.contains(k);
      if (listed) result.push_back(k);
      visited.insert(std::move(k));
    }
    cur = heap.proto_of(*cur);
  }
  return result;
}

}  // namespace fenk_js_engine::interpreter
