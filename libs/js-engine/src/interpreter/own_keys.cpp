// Own keys and enumeration: OrdinaryOwnPropertyKeys, the enumerable own pairs of
// Object.assign and object spread, and the key list of for-in.

#include <cstdio>
#include <unordered_set>

#include "fenk_js_engine/interpreter.h"
#include "interpreter/seen_keys.h"

namespace fenk_js_engine::interpreter {

uint64_t Interpreter::typed_array_key_count(ObjId object) {
  if (heap.internal_as<object::Internal>(object, object::InternalKind::TypedArray) == nullptr)
    return 0;
  uint64_t length = heap.typed_array_info(object).length;
  if (length > 0 && !is_valid_integer_index(object, static_cast<double>(length - 1))) length = 0;
  return length;
}

namespace {

/// Steps per key of a for-in walk that has to remember the keys it has seen.
constexpr uint64_t kForInKeySteps = 4;

std::string_view index_text(char (&buf)[24], uint64_t i) {
  int n = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(i));
  return {buf, static_cast<size_t>(n)};
}

}  // namespace

JsResult<std::vector<MemberKey>> Interpreter::ordinary_own_keys(ObjId object) {
  std::vector<MemberKey> keys;
  // A typed array's elements come first, each a new string, charged before any key is
  // made; more of them than an array holds fail before any is listed.
  if (uint64_t length = typed_array_key_count(object); length > 0) {
    TRY(list_fits(length));
    TRY(charge(kIndexKeySteps * length));
    keys.reserve(length);
    char buf[24];
    for (uint64_t i = 0; i < length; ++i) {
      TRY(cancel_point(i, kIndexKeySteps));
      keys.push_back(MemberKey::str(make_string(index_text(buf, i))));
    }
  }
  if (heap.obj(object).is_array()) {
    // Every element index becomes a string of its own.
    std::vector<std::string> stored = heap.own_keys(object);
    TRY(list_fits(stored.size() + 1));
    TRY(charge(kIndexKeySteps * stored.size()));
    keys.reserve(stored.size() + 1);
    for (size_t i = 0; i < stored.size(); ++i) {
      TRY(cancel_point(i, kIndexKeySteps));
      keys.push_back(MemberKey::str(make_string(stored[i])));
    }
    keys.push_back(MemberKey::str(make_string("length")));
  } else {
    // The table's keys share the string their atom keeps.
    std::vector<uint32_t> atoms = heap.ordered_atoms(object, false);
    TRY(list_fits(keys.size() + atoms.size()));
    TRY(charge(kStoredKeySteps * atoms.size()));
    keys.reserve(keys.size() + atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i) {
      TRY(cancel_point(i, kStoredKeySteps));
      keys.push_back(MemberKey::str(atom_string(atoms[i])));
    }
  }
  for (uint32_t s : heap.own_symbols(object)) keys.push_back(MemberKey::sym(s));
  return keys;
}

// Element indices live in the buffer, not in the store, so every listing of enumerable
// keys comes through here rather than asking the store alone. Each key is a new string.
JsResult<std::vector<std::string>> Interpreter::own_enumerable_string_keys(ObjId object) {
  std::vector<std::string> keys;
  if (uint64_t length = typed_array_key_count(object); length > 0) {
    TRY(list_fits(length));
    TRY(charge(kIndexKeySteps * length));
    std::vector<std::string> stored = heap.own_enumerable_keys(object);
    TRY(list_fits(length + stored.size()));
    keys.reserve(length + stored.size());
    char buf[24];
    for (uint64_t i = 0; i < length; ++i) {
      TRY(cancel_point(i, kIndexKeySteps));
      keys.emplace_back(index_text(buf, i));
    }
    for (std::string& k : stored) keys.push_back(std::move(k));
    TRY(charge(kIndexKeySteps * stored.size()));
    return keys;
  }
  if (!heap.obj(object).is_array()) {
    // The table's keys are atoms: each is written out here, as the cancel flag is read.
    std::vector<uint32_t> atoms = heap.ordered_atoms(object, true);
    TRY(list_fits(atoms.size()));
    TRY(charge(kIndexKeySteps * atoms.size()));
    keys.reserve(atoms.size());
    const interner::StringInterner& names = heap.interner();
    for (size_t i = 0; i < atoms.size(); ++i) {
      TRY(cancel_point(i, kIndexKeySteps));
      keys.emplace_back(names.text(atoms[i]));
    }
    return keys;
  }
  keys = heap.own_enumerable_keys(object);
  TRY(list_fits(keys.size()));
  TRY(charge(kIndexKeySteps * keys.size()));
  return keys;
}

JsResult<std::vector<std::pair<JsValue, JsValue>>> Interpreter::own_enumerable_pairs(
    const JsValue& v) {
  std::vector<std::pair<JsValue, JsValue>> out;
  if (auto p = as_proxy(v)) {
    std::vector<std::string> keys = TRY(proxy_enumerable_own_keys(*p));
    // Each key made as a string and read through the proxy, trap or not.
    TRY(charge(kIndexKeySteps * keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
      TRY(cancel_point(i, kIndexKeySteps));
      const std::string& k = keys[i];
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
  std::vector<std::string> keys = TRY(own_enumerable_string_keys(id));
  for (size_t i = 0; i < keys.size(); ++i) {
    TRY(cancel_point(i, kIndexKeySteps));
    const std::string& k = keys[i];
    JsValue value = TRY(get_with_receiver(id, k, v));
    out.emplace_back(make_string(k), std::move(value));
  }
  return out;
}

JsResult<std::vector<std::string>> Interpreter::enumerable_own_string_keys(const JsValue& v) {
  if (auto p = as_proxy(v)) return proxy_enumerable_own_keys(*p);
  if (!v.is_object()) return std::vector<std::string>();
  return own_enumerable_string_keys(v.as_object());
}

JsResult<void> Interpreter::append_unvisited_enumerable_keys(ObjId id, SeenKeys& visited,
                                                             std::vector<std::string>& result) {
  const object::JsObject& o = heap.obj(id);
  if (o.is_array()) {
    std::vector<std::string> all = heap.own_keys(id);
    TRY(charge(kForInKeySteps * all.size()));
    for (size_t i = 0; i < all.size(); ++i) {
      TRY(cancel_point(i, kForInKeySteps));
      std::string& k = all[i];
      if (!visited.insert_text(k)) continue;
      std::optional<Property> p = heap.get_own_property(id, k);
      if (p && p->enumerable()) result.push_back(std::move(k));
    }
    return {};
  }
  // A typed array's elements are enumerable own keys ahead of its stored ones.
  if (uint64_t length = typed_array_key_count(id); length > 0) {
    TRY(list_fits(length));
    TRY(charge(kForInKeySteps * length));
    char buf[24];
    for (uint64_t i = 0; i < length; ++i) {
      TRY(cancel_point(i, kForInKeySteps));
      std::string_view k = index_text(buf, i);
      if (visited.insert_text(k)) result.emplace_back(k);
    }
  }
  // The table's keys are atoms already, remembered as such, with their attributes read
  // from their slots; nothing here runs script, so the table stays as listed. Without
  // index keys the table's order is property order.
  const object::PropTable* t = o.props;
  if (t == nullptr) return {};
  const interner::StringInterner& names = heap.interner();
  visited.reserve(t->live());
  if (!t->has_index_keys()) {
    TRY(charge(kForInKeySteps * t->live()));
    const object::PropSlot* slots = t->slots();
    for (uint32_t i = 0; i < t->used; ++i) {
      TRY(cancel_point(i, kForInKeySteps));
      object::PropKey k = slots[i].key();
      if (k == object::kTombstone || object::is_symbol_key(k) || !visited.insert_atom(k)) continue;
      if ((slots[i].attrs() & object::kEnumerable) != 0) result.emplace_back(names.text(k));
    }
    return {};
  }
  std::vector<uint32_t> atoms = heap.ordered_atoms(id, false);
  TRY(charge(kForInKeySteps * atoms.size()));
  for (size_t i = 0; i < atoms.size(); ++i) {
    TRY(cancel_point(i, kForInKeySteps));
    uint32_t a = atoms[i];
    if (!visited.insert_atom(a)) continue;
    const object::PropSlot* slot = heap.own_slot_atom(id, a);
    if (slot != nullptr && (slot->attrs() & object::kEnumerable) != 0)
      result.emplace_back(names.text(a));
  }
  return {};
}

bool Interpreter::has_enumerable_string_keys(ObjId object) {
  if (typed_array_key_count(object) > 0) return true;
  // Stored elements count as enumerable keys: a wrong guess only takes the longer walk.
  const object::JsObject& o = heap.obj(object);
  if (o.is_array() && o.side() != nullptr && !o.side()->elements.empty()) return true;
  return !heap.ordered_atoms(object, true).empty();
}

JsResult<std::vector<std::string>> Interpreter::enumerable_keys_chain(ObjId object) {
  std::vector<ObjId> chain;
  std::optional<ObjId> cur = object;
  for (uint32_t walked = 0; cur && walked < object::kMaxChainObjects; ++walked) {
    // One step per 16 links walked.
    if (walked > 0 && (walked & 15) == 0) TRY(charge(1));
    chain.push_back(*cur);
    cur = heap.proto_of(*cur);
  }
  // An object's keys shadow the same keys further up, so they are remembered only while
  // an object further up has enumerable keys of its own (prototypes seldom do).
  size_t last = 0;
  for (size_t i = chain.size(); i-- > 1;) {
    if (has_enumerable_string_keys(chain[i])) {
      last = i;
      break;
    }
  }
  std::vector<std::string> result;
  if (last == 0) {
    // Only the object itself lists keys: two steps per key, to list it and to make it.
    result = TRY(own_enumerable_string_keys(object));
    TRY(charge(result.size()));
    return result;
  }
  SeenKeys visited(heap.interner());
  for (size_t i = 0; i <= last; ++i)
    TRY(append_unvisited_enumerable_keys(chain[i], visited, result));
  return result;
}

}  // namespace fenk_js_engine::interpreter
