// Proxy objects (ECMA-262 10.5): creation, revocation and every trap but apply and
// construct (calls and construction run those). Each trap finds the handler's method with
// GetMethod, forwards to the target when there is none, and checks its result against the
// target's stored record. Forwarding down a chain of proxies without traps is a loop that
// takes one call-depth step per link and charges one step per 16 links, so a long chain
// ends with the catchable RangeError, never on the native stack.

#include <cmath>
#include <memory_resource>
#include <optional>
#include <string>

#include "fenk_js_engine/interpreter.h"
#include "interpreter/seen_keys.h"

namespace fenk_js_engine::interpreter {

namespace {

/// The depth steps taken while walking down a chain of proxies; given back together.
class ChainDepth {
 public:
  explicit ChainDepth(Interpreter& in) : in_(in) {}
  // Gives back exactly the steps that step() counted, on every return path including errors, so a
  // walk leaves call_depth as it found it.
  ~ChainDepth() { in_.call_depth -= taken_; }
  ChainDepth(const ChainDepth&) = delete;
  ChainDepth& operator=(const ChainDepth&) = delete;
  JsResult<void> step() {
    TRY(in_.enter_depth());
    // Counted before the charge below: if that charge fails, the destructor still gives this step
    // back.
    ++taken_;
    // True at links 16, 32, 48 and so on: a walk of 40 links charges 2 steps, and one of 15 links
    // charges none.
    if ((taken_ & 15) == 0) TRY(in_.charge(1));
    return {};
  }

 private:
  Interpreter& in_;
  uint64_t taken_ = 0;
};

using Parts = std::pair<JsValue, JsValue>;

// Fetches a proxy's target and handler, or fails with a TypeError naming `op` when the proxy is
// revoked. The pair is returned by value, so a caller's target and handler stay the same through
// its checks even if the trap revokes the proxy meanwhile. The walks call it again for each link,
// so a revoked proxy deep in a chain is reported when the walk reaches it.
JsResult<Parts> live_parts(const Interpreter& in, ObjId proxy, std::string_view op) {
  auto parts = in.heap.proxy_parts(proxy);
  if (!parts) {
    return std::unexpected(JsError::type_error("Cannot perform '" + std::string(op) +
                                               "' on a proxy that has been revoked"));
  }
  return std::move(*parts);
}

// The key in the form a trap receives as its argument: a symbol value, or the key's text as a
// string value.
JsValue key_value(const MemberKey& key) {
  return key.is_symbol ? JsValue::symbol(key.symbol) : key.text;
}

JsError invariant(std::string_view text) { return JsError::type_error(std::string(text)); }

/// Steps per key whose descriptor is asked of a proxy, and per key locked through one
/// (asked, and a new descriptor defined).
constexpr uint64_t kProxyKeyLookupSteps = 8;
constexpr uint64_t kProxyKeyLockSteps = 24;
/// Steps per key of an ownKeys trap's list (read, made a key, hashed against the others:
/// at a million keys each a few cache misses), and per key of the target checked against
/// that list.
constexpr uint64_t kTrapKeySteps = 8;
constexpr uint64_t kTargetKeyCheckSteps = 2;

/// Whether a key is in the trap's or the target's list. The keys of one list as a set: an open-addressing table of positions in the list (which
/// holds the keys), probed by the strings' cached hashes. Its storage counts against the
/// run's memory; a lookup allocates nothing.
class KeySet {
 public:
  /// A set over `list`, with room for `count` of its keys.
  KeySet(Interpreter& in, const std::vector<MemberKey>& list, size_t count)
      : in_(in), list_(list), slots_(&in.meter) {
    // The table is the smallest power of two that is at least 16 and at least twice `count`: 8
    // keys get 16 slots, 9 get 32, 20 get 64. A power of two lets `mask_` replace a division, and
    // at most half the slots being filled means a probe meets an empty slot. The probe loops have
    // no other end for a key that is not there, so no more than `count` keys may be inserted.
    size_t n = 16;
    while (n < 2 * count) n <<= 1;
    slots_.assign(n, 0);
    mask_ = n - 1;
  }
  /// Adds the list's key at `at`; false when an equal key is in the set already.
  bool insert(size_t at) {
    for (size_t s = hash(list_[at]) & mask_;; s = (s + 1) & mask_) {
      if (slots_[s] == 0) {
        // Slots hold the position plus one, because 0 marks an empty slot: the key at position 0
        // is stored as 1. Positions must therefore fit in 32 bits with one to spare.
        slots_[s] = static_cast<uint32_t>(at) + 1;
        return true;
      }
      // Slots are probed one after the other, wrapping at the end of the table. A filled slot with
      // a different key is only a collision, so the search goes on to the next slot.
      if (same(list_[slots_[s] - 1], list_[at])) return false;
    }
  }
  bool contains(const MemberKey& k) const {
    for (size_t s = hash(k) & mask_;; s = (s + 1) & mask_) {
      // Nothing is removed from the set, so the first empty slot on the path proves the key is
      // absent.
      if (slots_[s] == 0) return false;
      if (same(list_[slots_[s] - 1], k)) return true;
    }
  }

 private:
  size_t hash(const MemberKey& k) const {
    // The multiplier is odd, so symbol ids that differ modulo the table size start at different
    // slots.
    return k.is_symbol ? k.symbol * 0x9E3779B1u : in_.key_hash(k.text);
  }
  // Equality behind the hash: a symbol never equals a string, symbols compare by id and strings by
  // content. Two keys sharing a slot are thus told apart even when their hashes are equal.
  static bool same(const MemberKey& a, const MemberKey& b) {
    if (a.is_symbol != b.is_symbol) return false;
    return a.is_symbol ? a.symbol == b.symbol : a.text.as_string() == b.text.as_string();
  }

  const Interpreter& in_;
  // Held by reference, so the list must outlive the set. It may grow while the set is in use, as
  // it does in proxy_own_keys, because the slots store positions and not pointers into the vector.
  const std::vector<MemberKey>& list_;
  std::pmr::vector<uint32_t> slots_;
  size_t mask_ = 0;
};

/// Element `i` of a trap's result when it is a present element of an array (a data value:
/// reading it runs nothing), else none and the caller reads it as a property.
std::optional<JsValue> present_element(Interpreter& in, const JsValue& list, uint64_t i) {
  if (!list.is_object()) return std::nullopt;
  // Looked up again on each call: reading an earlier element as a property may have run script
  // that changed the array.
  const object::JsObject& o = in.heap.obj(list.as_object());
  if (!o.is_array()) return std::nullopt;
  const auto& els = o.side()->elements;
  // A hole counts as not present. The caller's property read then decides its value, which may
  // come from elsewhere than the element store.
  if (i >= els.size() || els[i].is_empty()) return std::nullopt;
  return els[i];
}

}  // namespace

// ---- creation and revocation ----

JsResult<std::pair<JsValue, ObjId>> Interpreter::proxy_create_checked(JsValue target,
                                                                      JsValue handler) {
  // The walks below dereference object_props_of(target) without a test, relying on this check to
  // let in only object-like targets. Functions count as object-like here.
  if (!target.is_object_like()) {
    return std::unexpected(JsError::type_error("Cannot create proxy with a non-object as target"));
  }
  if (!handler.is_object_like()) {
    return std::unexpected(JsError::type_error("Cannot create proxy with a non-object as handler"));
  }
  // Read before the next line moves `target` away. It is fixed at creation, so revoking the proxy
  // later does not change which kind of value stands for it.
  bool callable = target.is_function();
  ObjId p = heap.alloc_proxy(std::move(target), std::move(handler));
  // The id is returned beside the value so that a caller can reach the proxy record in the same
  // way whether the value is an object or a function.
  if (!callable) return std::pair<JsValue, ObjId>(JsValue::object(p), p);
  FuncRecord rec;
  rec.kind = FuncKind::CallableProxy;
  // The proxy record is the function's backing object: a callable proxy met as a prototype
  // or a heritage is then walked through its traps like any other proxy.
  rec.props = p;
  // The pointer field carries the proxy's id as an integer. It is not an address: it must be cast
  // back to an id and not dereferenced.
  rec.data = reinterpret_cast<void*>(static_cast<uintptr_t>(p));
  uint32_t f = add_function(rec);
  return std::pair<JsValue, ObjId>(JsValue::function(f), p);
}

// Unlike live_parts, this does not fail on a revoked proxy: it gives a pair of default values, and
// the caller has to tell that case apart itself.
JsResult<std::pair<JsValue, JsValue>> Interpreter::proxy_parts(ObjId proxy) {
  if (auto parts = heap.proxy_parts(proxy)) return std::move(*parts);
  return std::pair<JsValue, JsValue>(JsValue(), JsValue());
}

JsResult<void> Interpreter::revoke_proxy(ObjId proxy) {
  // From here on live_parts fails for this proxy, so its traps are no longer looked up. A trap
  // already running finishes with the target and handler its caller holds.
  heap.revoke_proxy(proxy);
  return {};
}

// ---- reads of the target's stored record (the invariant checks) ----

std::optional<Property> Interpreter::target_own_property(const JsValue& target,
                                                         const MemberKey& key) const {
  // Reads the store directly, so checking a trap's result runs no further script. An empty result
  // means either that the value has no record or that the record lacks the key.
  auto id = object_props_of(target);
  if (!id) return std::nullopt;
  if (key.is_symbol) return heap.get_own_property_sym(*id, key.symbol);
  return heap.get_own_property(*id, key.text.as_string());
}

bool Interpreter::target_is_extensible(const JsValue& target) const {
  auto id = object_props_of(target);
  // A value without a record counts as not extensible.
  return id && heap.obj(*id).non_extensible == 0;
}

// ---- [[Get]], [[Set]], [[HasProperty]], [[Delete]] ----

JsResult<JsValue> Interpreter::proxy_get(ObjId proxy, const MemberKey& key,
                                         const JsValue& receiver) {
  // Declared outside the loop, so the depth taken for each link stays taken while a trap or getter
  // found further down runs, and goes back when the walk returns.
  ChainDepth chain(*this);
  for (ObjId p = proxy;;) {
    auto [target, handler] = TRY(live_parts(*this, p, "get"));
    std::optional<uint32_t> trap = TRY(get_method(handler, "get"));
    if (!trap) {
      if (auto inner = as_proxy(target)) {
        TRY(chain.step());
        p = *inner;
        continue;
      }
      ObjId id = *object_props_of(target);
      // `receiver` is passed on unchanged through all the links, so a getter on the final target
      // sees the object the read started from and not the inner target.
      if (key.is_symbol) return get_with_receiver_sym(id, key.symbol, receiver);
      return get_with_receiver(id, key.text.as_string(), receiver);
    }
    JsValue args[3] = {target, key_value(key), receiver};
    JsValue result = TRY(call_function(*trap, handler, args));
    // Read after the trap has run, since the trap may itself have changed the target. The result
    // is judged against the property as it is now.
    std::optional<Property> desc = target_own_property(target, key);
    if (desc && !desc->configurable()) {
      // With a target frozen as {x: 1}, a trap that returns 1 for "x" passes and one that returns
      // 2 is a TypeError. If the property is writable or configurable, the trap may report any
      // value.
      if (!desc->is_accessor() && !desc->writable() && !same_value(result, desc->value)) {
        return std::unexpected(
            invariant("'get' on proxy: a non-configurable, non-writable data property must be "
                      "reported with its actual value"));
      }
      if (desc->is_accessor() && desc->getter.is_undefined() && !result.is_undefined()) {
        return std::unexpected(
            invariant("'get' on proxy: a non-configurable accessor property with no getter must "
                      "be reported as undefined"));
      }
    }
    return result;
  }
}

JsResult<bool> Interpreter::proxy_set(ObjId proxy, const MemberKey& key, JsValue value,
                                      const JsValue& receiver) {
  ChainDepth chain(*this);
  for (ObjId p = proxy;;) {
    auto [target, handler] = TRY(live_parts(*this, p, "set"));
    std::optional<uint32_t> trap = TRY(get_method(handler, "set"));
    if (!trap) {
      if (auto inner = as_proxy(target)) {
        TRY(chain.step());
        p = *inner;
        continue;
      }
      // The value may be moved here because this path returns at once. The trap path below copies
      // it into the arguments, as it still needs the value for the check afterwards.
      return ordinary_set_with_receiver(*object_props_of(target), target, key, std::move(value),
                                        receiver);
    }
    JsValue args[4] = {target, key_value(key), value, receiver};
    bool result = TRY(call_function(*trap, handler, args)).to_boolean();
    // A refusal needs no check against the target. It is passed on as false, and the caller
    // decides whether a refused write is an error.
    if (!result) return false;
    std::optional<Property> desc = target_own_property(target, key);
    if (desc && !desc->configurable()) {
      // A trap that claims success on a fixed data property passes only if the value written
      // equals the stored one, so the claim cannot contradict a later read of the target.
      if (!desc->is_accessor() && !desc->writable() && !same_value(value, desc->value)) {
        return std::unexpected(
            invariant("'set' on proxy: trap returned truish for property with a different value"));
      }
      if (desc->is_accessor() && desc->setter.is_undefined()) {
        return std::unexpected(
            invariant("'set' on proxy: trap returned truish for property with no setter"));
      }
    }
    return true;
  }
}

// Writes to a target that is not a proxy, answering false for a refused write. `holder` is the
// value form of `object`. When the write began on a proxy and the receiver is still that proxy,
// the two differ and the full walk is taken. The direct store path below serves the case where the
// target is its own receiver and its chain needs no such walk.
JsResult<bool> Interpreter::ordinary_set_with_receiver(ObjId object, const JsValue& holder,
                                                       const MemberKey& key, JsValue value,
                                                       const JsValue& receiver) {
  // Another receiver, or a chain that leaves the store: the walk with every object's own
  // [[Set]] (OrdinarySetWithOwnDescriptor, ECMA-262 10.1.9.2, at its end).
  if (!strict_equals(holder, receiver) || (heap.exotic_protos() && chain_needs_exotic_walk(object)))
    return set_through_chain(object, key, std::move(value), receiver);
  // The store refuses some writes without a word (a new property on a non-extensible
  // object, an element past a read-only length): they are reported as refused here.
  if (key.is_symbol) {
    // An accessor found by the lookup is exempt from the refusal: its setter does not add a
    // property to this object, so it may run even when the object is non-extensible.
    object::PropLookup found = heap.lookup_sym(object, key.symbol);
    if (found.kind != object::PropLookup::Kind::Accessor &&
        !heap.get_own_property_sym(object, key.symbol) && heap.obj(object).non_extensible != 0)
      return false;
    return set_on_object_sym(object, key.symbol, std::move(value), receiver);
  }
  std::string_view k = key.text.as_string();
  const object::JsObject& o = heap.obj(object);
  // These two kinds skip the checks below, which look at ordinary stored properties and array
  // length, and leave the whole decision to set_on_record.
  bool special = o.has_internal() && (o.internal()->kind == object::InternalKind::TypedArray ||
                                      o.internal()->kind == object::InternalKind::PrimitiveWrapper);
  if (!special && heap.lookup(object, k).kind != object::PropLookup::Kind::Accessor) {
    std::optional<Property> own = heap.get_own_property(object, k);
    if (!own && o.non_extensible != 0) return false;
    // An own read-only data property refuses the write even if the value would be unchanged.
    if (own && !own->is_accessor() && !own->writable()) return false;
    if (o.is_array()) {
      // With length 3 and a read-only length, a write to index 3 is refused because it would grow
      // the array, while index 2 is within the length and goes on to the store. Keys that are not
      // array indices pass.
      auto idx = object::ObjectHeap::array_index(k);
      if (idx && *idx >= heap.array_len(object) && o.length_read_only != 0) return false;
    }
  }
  return set_on_record(object, k, std::move(value), receiver);
}

JsResult<bool> Interpreter::proxy_has(ObjId proxy, const MemberKey& key) {
  ChainDepth chain(*this);
  for (ObjId p = proxy;;) {
    auto [target, handler] = TRY(live_parts(*this, p, "has"));
    std::optional<uint32_t> trap = TRY(get_method(handler, "has"));
    if (!trap) {
      if (auto inner = as_proxy(target)) {
        TRY(chain.step());
        p = *inner;
        continue;
      }
      ObjId id = *object_props_of(target);
      if (key.is_symbol) return heap.has_sym(id, key.symbol);
      return heap.has(id, key.text.as_string());
    }
    JsValue args[2] = {target, key_value(key)};
    bool result = TRY(call_function(*trap, handler, args)).to_boolean();
    // A claim that the key exists is accepted without a check. Only the claim that it is missing
    // can break a rule of the target.
    if (result) return true;
    // Hiding a key is allowed when the target lacks it, or when the property is configurable and
    // the target extensible. For a target {x: 1} made non-extensible, answering false for "x" is a
    // TypeError although "x" itself is still configurable.
    if (std::optional<Property> desc = target_own_property(target, key)) {
      if (!desc->configurable()) {
        return std::unexpected(
            invariant("'has' on proxy: a non-configurable property cannot be reported as "
                      "non-existent"));
      }
      if (!target_is_extensible(target)) {
        return std::unexpected(
            invariant("'has' on proxy: an existing property of a non-extensible target cannot be "
                      "reported as non-existent"));
      }
    }
    return false;
  }
}

JsResult<bool> Interpreter::proxy_delete(ObjId proxy, const MemberKey& key) {
  ChainDepth chain(*this);
  for (ObjId p = proxy;;) {
    auto [target, handler] = TRY(live_parts(*this, p, "deleteProperty"));
    std::optional<uint32_t> trap = TRY(get_method(handler, "deleteProperty"));
    if (!trap) {
      if (auto inner = as_proxy(target)) {
        TRY(chain.step());
        p = *inner;
        continue;
      }
      ObjId id = *object_props_of(target);
      if (key.is_symbol) return heap.delete_sym(id, key.symbol);
      bool done = delete_str(id, key.text.as_string());
      // delete_str returns a plain bool and cannot carry an error, so one raised during the delete
      // is picked up here, before its answer is used.
      TRY(pending_check());
      return done;
    }
    JsValue args[2] = {target, key_value(key)};
    bool result = TRY(call_function(*trap, handler, args)).to_boolean();
    if (!result) return false;
    std::optional<Property> desc = target_own_property(target, key);
    // The target no longer has the key, or never had it, so a claim of success is true. The checks
    // below concern a trap that says "deleted" while the property is still there.
    if (!desc) return true;
    if (!desc->configurable()) {
      return std::unexpected(
          invariant("'deleteProperty' on proxy: a non-configurable property cannot be deleted"));
    }
    // On a non-extensible target a property that was really deleted could not come back, so
    // claiming the deletion of one that is still stored is refused even if it is configurable.
    if (!target_is_extensible(target)) {
      return std::unexpected(
          invariant("'deleteProperty' on proxy: a property of a non-extensible target cannot be "
                    "deleted"));
    }
    return true;
  }
}

// ---- [[GetOwnProperty]], [[DefineOwnProperty]], [[OwnPropertyKeys]] ----

namespace {

/// ToPropertyDescriptor of a getOwnPropertyDescriptor trap's result, completed with the
/// defaults: presence on the stored records (no trap), values read with [[Get]].
JsResult<Property> read_reported_descriptor(Interpreter& in, ObjId r) {
  JsValue obj = JsValue::object(r);
  auto read = [&](std::string_view key) -> JsResult<JsValue> { return in.get_property(obj, key); };
  // Fields missing from the result count as false. A trap returning {value: 5} therefore reports a
  // property that is not writable, enumerable or configurable, and the caller then accepts it only
  // if the target's own property is non-configurable too.
  bool enumerable = false;
  bool configurable = false;
  if (in.heap.has(r, "enumerable")) enumerable = TRY(read("enumerable")).to_boolean();
  if (in.heap.has(r, "configurable")) configurable = TRY(read("configurable")).to_boolean();
  bool has_get = in.heap.has(r, "get");
  bool has_set = in.heap.has(r, "set");
  bool has_value = in.heap.has(r, "value");
  bool has_writable = in.heap.has(r, "writable");
  // Decided on presence alone, before any of the four fields is read: {get: f, value: 1} fails
  // without running a getter the trap's object may have for them.
  if ((has_get || has_set) && (has_value || has_writable)) {
    return std::unexpected(
        JsError::type_error("property descriptor cannot specify both accessors and a "
                            "value/writable"));
  }
  if (has_get || has_set) {
    JsValue get;
    JsValue set;
    if (has_get) {
      get = TRY(read("get"));
      if (!get.is_undefined() && !get.is_function())
        return std::unexpected(JsError::type_error("getter must be a function or undefined"));
    }
    if (has_set) {
      set = TRY(read("set"));
      if (!set.is_undefined() && !set.is_function())
        return std::unexpected(JsError::type_error("setter must be a function or undefined"));
    }
    return Property::accessor(std::move(get), std::move(set), enumerable, configurable);
  }
  // An object with none of the four fields, such as {}, also ends here and becomes a data property
  // holding the default value.
  JsValue value;
  bool writable = false;
  if (has_value) value = TRY(read("value"));
  if (has_writable) writable = TRY(read("writable")).to_boolean();
  return Property::data(std::move(value), writable, enumerable, configurable);
}

}  // namespace

JsResult<std::optional<Property>> Interpreter::proxy_get_own_property(ObjId proxy,
                                                                      const MemberKey& key) {
  ChainDepth chain(*this);
  for (ObjId p = proxy;;) {
    auto [target, handler] = TRY(live_parts(*this, p, "getOwnPropertyDescriptor"));
    std::optional<uint32_t> trap = TRY(get_method(handler, "getOwnPropertyDescriptor"));
    if (!trap) {
      if (auto inner = as_proxy(target)) {
        TRY(chain.step());
        p = *inner;
        continue;
      }
      // Symbol keys are read straight from the store, while string keys go through own_property,
      // which can fail and so returns a result of its own.
      if (key.is_symbol) return target_own_property(target, key);
      return own_property(*object_props_of(target), key.text.as_string());
    }
    JsValue args[2] = {target, key_value(key)};
    JsValue result = TRY(call_function(*trap, handler, args));
    if (!result.is_undefined() && !result.is_object()) {
      return std::unexpected(
          invariant("'getOwnPropertyDescriptor' on proxy: trap must return an object or "
                    "undefined"));
    }
    // The target's state is taken after the trap but before the reported descriptor is read.
    // Reading that may run getters, and what they change on the target does not enter the checks
    // below.
    std::optional<Property> target_desc = target_own_property(target, key);
    bool extensible = target_is_extensible(target);
    if (result.is_undefined()) {
      // "Absent" is accepted at once when the target has no such property, whether or not it is
      // extensible.
      if (!target_desc) return std::optional<Property>();
      if (!target_desc->configurable()) {
        return std::unexpected(
            invariant("'getOwnPropertyDescriptor' on proxy: a non-configurable property cannot "
                      "be reported as non-existent"));
      }
      if (!extensible) {
        return std::unexpected(
            invariant("'getOwnPropertyDescriptor' on proxy: an existing property of a "
                      "non-extensible target cannot be reported as non-existent"));
      }
      return std::optional<Property>();
    }
    Property reported = TRY(read_reported_descriptor(*this, result.as_object()));
    if (!target_desc && !extensible) {
      return std::unexpected(
          invariant("'getOwnPropertyDescriptor' on proxy: cannot report a new property on a "
                    "non-extensible target"));
    }
    // A property may be called non-configurable only if the target's own is. If the target holds a
    // configurable "x" and the trap returns {value: 1}, the missing `configurable` reads as false
    // and the report is refused.
    if (!reported.configurable() && (!target_desc || target_desc->configurable())) {
      return std::unexpected(
          invariant("'getOwnPropertyDescriptor' on proxy: cannot report a non-configurable "
                    "descriptor for a configurable or absent target property"));
    }
    return std::optional<Property>(std::move(reported));
  }
}

// Tells an explicit false from a missing field: {configurable: false} gives true, while {} and
// {configurable: true} give false. The read is an ordinary property read, so it may run a getter
// and fail.
JsResult<bool> Interpreter::descriptor_sets_nonconfigurable(ObjId attributes) {
  if (!heap.has(attributes, "configurable")) return false;
  JsValue v = TRY(get_property(JsValue::object(attributes), "configurable"));
  return !v.to_boolean();
}

namespace {

/// [[DefineOwnProperty]] of a proxy. The attributes come as the caller's object, or as
/// fields whose object is built only when a trap needs one (a forwarded definition then
/// allocates nothing).
JsResult<bool> define_through_proxy(Interpreter& in, ObjId proxy, const MemberKey& key,
                                    std::optional<ObjId> attributes, const DescFields* fields) {
  ChainDepth chain(in);
  // One step is taken before the first link, so this function bounds its own nesting. That is why
  // proxy_set_integrity can call it without with_depth, which it does need around proxy_own_keys
  // and proxy_get_own_property.
  TRY(chain.step());
  for (ObjId p = proxy;;) {
    auto [target, handler] = TRY(live_parts(in, p, "defineProperty"));
    std::optional<uint32_t> trap = TRY(in.get_method(handler, "defineProperty"));
    if (!trap) {
      if (auto inner = in.as_proxy(target)) {
        TRY(chain.step());
        p = *inner;
        continue;
      }
      ObjId id = *in.object_props_of(target);
      // Exactly one source is given: `fields` is null only when the caller passed `attributes`, so
      // it may be dereferenced here and in the block that builds the object.
      if (!attributes) return in.define_own_property_with_fields(id, key, *fields);
      // The caller's object is read once, at the end of the chain, however many proxies without a
      // trap were passed.
      DescFields read = TRY(in.read_property_descriptor(*attributes));
      return in.define_own_property_with_fields(id, key, read);
    }
    if (!attributes) {
      ObjId built =
          in.heap.alloc(in.intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto));
      TRY(in.check_allocation());
      auto put = [&](std::string_view k, const std::optional<JsValue>& v) -> object::HeapResult {
        // A field that was not given is left off the object, so the trap can tell "not specified"
        // from false or undefined.
        if (!v) return {};
        return in.heap.set(built, k, *v);
      };
      auto flag = [](const std::optional<bool>& b) {
        return b ? std::optional<JsValue>(JsValue::boolean(*b)) : std::nullopt;
      };
      // All six writes run before the first result is looked at, and then the first failure is
      // reported.
      for (auto r : {put("value", fields->value), put("writable", flag(fields->writable)),
                     put("get", fields->get), put("set", fields->set),
                     put("enumerable", flag(fields->enumerable)),
                     put("configurable", flag(fields->configurable))}) {
        if (!r) return std::unexpected(heap_error(r.error()));
      }
      // The object is built at most once per call, since every path from here on returns.
      attributes = built;
    }
    JsValue desc_obj = TRY(in.normalized_descriptor(*attributes));
    JsValue args[3] = {target, key_value(key), desc_obj};
    bool result = TRY(in.call_function(*trap, handler, args)).to_boolean();
    if (!result) return false;
    // Asked only after the trap reported success, and of the caller's attributes rather than of
    // `desc_obj`.
    bool setting_config_false = TRY(in.descriptor_sets_nonconfigurable(*attributes));
    std::optional<Property> target_desc = in.target_own_property(target, key);
    if (!target_desc) {
      if (!in.target_is_extensible(target)) {
        return std::unexpected(
            invariant("'defineProperty' on proxy: cannot add a property to a non-extensible "
                      "target"));
      }
      if (setting_config_false) {
        return std::unexpected(
            invariant("'defineProperty' on proxy: cannot define a non-configurable property the "
                      "target lacks"));
      }
    } else if (setting_config_false && target_desc->configurable()) {
      // Example: the target's "x" is configurable, the caller asks for {configurable: false}, and
      // the trap returns true without defining anything. The property is still configurable in the
      // store, so the claim fails here.
      return std::unexpected(
          invariant("'defineProperty' on proxy: cannot make a configurable target property "
                    "non-configurable"));
    }
    return true;
  }
}

}  // namespace

JsResult<bool> Interpreter::proxy_define_own_property(ObjId proxy, const MemberKey& key,
                                                      ObjId attributes) {
  return define_through_proxy(*this, proxy, key, attributes, nullptr);
}

JsResult<bool> Interpreter::proxy_define_data_property(ObjId proxy, const MemberKey& key,
                                                       JsValue value) {
  // Writable, enumerable and configurable, as for a property created by plain assignment. The
  // local may be passed by pointer because define_through_proxy uses it only during the call.
  DescFields fields;
  fields.value = std::move(value);
  fields.writable = true;
  fields.enumerable = true;
  fields.configurable = true;
  return define_through_proxy(*this, proxy, key, std::nullopt, &fields);
}

JsResult<bool> Interpreter::proxy_define_fields(ObjId proxy, const MemberKey& key,
                                                const DescFields& fields) {
  return define_through_proxy(*this, proxy, key, std::nullopt, &fields);
}

JsResult<std::vector<MemberKey>> Interpreter::proxy_own_keys(ObjId proxy) {
  ChainDepth chain(*this);
  for (ObjId p = proxy;;) {
    auto [target, handler] = TRY(live_parts(*this, p, "ownKeys"));
    std::optional<uint32_t> trap = TRY(get_method(handler, "ownKeys"));
    if (!trap) {
      if (auto inner = as_proxy(target)) {
        TRY(chain.step());
        p = *inner;
        continue;
      }
      return ordinary_own_keys(*object_props_of(target));
    }
    JsValue result = TRY(call_function(*trap, handler, std::span<const JsValue>(&target, 1)));
    if (!result.is_object()) {
      return std::unexpected(invariant("proxy 'ownKeys' trap did not return an object"));
    }
    double len = TRY(coerce_to_number(TRY(get_property(result, "length"))));
    // Brings the length into 0 to 2^53 - 1 before the cast to an integer, which would be undefined
    // for NaN or infinity: NaN and -3 become 0, 2.7 becomes 2, and Infinity becomes
    // 9007199254740991, which then has to pass list_fits.
    len = std::isnan(len) || len <= 0 ? 0 : std::min(std::floor(len), 9007199254740991.0);
    // The list becomes an array of keys: past the array ceiling it fails before any key
    // is read. Each key is read (a step of its own) and hashed against the others.
    TRY(list_fits(static_cast<uint64_t>(len)));
    auto count = static_cast<uint64_t>(len);
    std::vector<MemberKey> keys;
    // Reserved only after list_fits has accepted the length, so a trap's object with a huge
    // `length` does not lead to a huge reservation.
    keys.reserve(count);
    // `keys` is still empty here. The set refers to it and takes in each key right after it is
    // appended.
    KeySet seen(*this, keys, count);
    for (uint64_t i = 0; i < count; ++i) {
      // One less than the constant because tick() below accounts for the remaining step: 7 + 1 = 8
      // per key.
      TRY(charge(kTrapKeySteps - 1));
      TRY(tick());
      std::optional<JsValue> element = present_element(*this, result, i);
      // A hole, or a list that is not an array, is read by name. That may run script, so the
      // length read above may no longer match the list, and missing entries come back as whatever
      // the property read gives.
      JsValue k = element ? std::move(*element) : TRY(get_property(result, std::to_string(i)));
      MemberKey key;
      // Keys are not converted: a trap returning ["0"] passes, while [0] is a TypeError.
      if (k.is_string()) {
        key = MemberKey::str(std::move(k));
      } else if (k.is_symbol()) {
        key = MemberKey::sym(k.as_symbol());
      } else {
        return std::unexpected(
            invariant("proxy 'ownKeys' trap returned a key that is neither a String nor a Symbol"));
      }
      // Appended before the insert, because the set stores the key's position in `keys` and
      // compares against the list itself.
      keys.push_back(std::move(key));
      if (!seen.insert(keys.size() - 1)) {
        return std::unexpected(invariant("'ownKeys' on proxy: trap returned duplicate keys"));
      }
    }
    // The target's keys are collected after the trap and after its list has been read, so changes
    // made by either are part of what is checked.
    std::vector<MemberKey> target_keys = TRY(ordinary_own_keys(*object_props_of(target)));
    bool extensible = target_is_extensible(target);
    // Each of the target's keys is looked up among the trap's.
    TRY(charge(kTargetKeyCheckSteps * target_keys.size()));
    for (size_t i = 0; i < target_keys.size(); ++i) {
      TRY(cancel_point(i, kTargetKeyCheckSteps));
      const MemberKey& k = target_keys[i];
      if (seen.contains(k)) continue;
      std::optional<Property> desc = target_own_property(target, k);
      // A key of the target may be left out only if the target is extensible and the property
      // configurable. The descriptor is looked up just for omitted keys, so a complete list costs
      // one set lookup per key.
      if ((desc && !desc->configurable()) || !extensible) {
        return std::unexpected(
            invariant("'ownKeys' on proxy: a non-configurable own key (or, on a non-extensible "
                      "target, an own key) was omitted"));
      }
    }
    // An extensible target may be given extra keys. For a non-extensible one the loop above proved
    // that none is missing, and this block proves that none is added. With keys a and b, ["b",
    // "a"] passes, ["a"] fails above and ["a", "b", "c"] fails here.
    if (!extensible) {
      KeySet own(*this, target_keys, target_keys.size());
      // One step for each key put into the second set and one for each key looked up in it.
      TRY(charge(target_keys.size() + keys.size()));
      for (size_t i = 0; i < target_keys.size(); ++i) {
        TRY(cancel_point(i));
        own.insert(i);
      }
      for (size_t i = 0; i < keys.size(); ++i) {
        TRY(cancel_point(i));
        const MemberKey& k = keys[i];
        if (!own.contains(k)) {
          return std::unexpected(
              invariant("'ownKeys' on proxy: a non-extensible target's ownKeys reported a key "
                        "the target does not have"));
        }
      }
    }
    // The trap's own order is kept. The target's keys serve only for the checks.
    return keys;
  }
}

JsResult<std::vector<std::string>> Interpreter::proxy_enumerable_own_keys(ObjId proxy) {
  // proxy_own_keys takes a depth step only when it moves on to an inner proxy, so a single proxy
  // would call its trap without one. with_depth adds that step.
  std::vector<MemberKey> keys = TRY(with_depth([&] { return proxy_own_keys(proxy); }));
  std::vector<std::string> out;
  // Each key's descriptor is asked of the proxy, a lookup through its handler and target.
  TRY(charge(kProxyKeyLookupSteps * keys.size()));
  uint64_t pass = 0;
  for (const MemberKey& k : keys) {
    TRY(cancel_point(pass++, kProxyKeyLookupSteps));
    if (k.is_symbol) continue;
    std::optional<Property> desc =
        TRY(with_depth([&] { return proxy_get_own_property(proxy, k); }));
    // A key that was listed but has no descriptor by now is dropped, just like one that is not
    // enumerable.
    if (desc && desc->enumerable()) out.emplace_back(k.text.as_string());
  }
  return out;
}

// Gathers the enumerable string keys of the proxy and of its whole prototype chain, nearest object
// first and each name once. Proxies on the chain are asked through their traps and other objects
// are read from the store, with one `visited` set shared by both.
JsResult<std::vector<std::string>> Interpreter::proxy_enumerable_keys_chain(ObjId proxy) {
  std::vector<std::string> result;
  SeenKeys visited(heap.interner());
  JsValue cur = JsValue::object(proxy);
  // The walk ends after 100,000 objects: a prototype cycle through proxies cannot keep it
  // going.
  for (uint32_t walked = 0; walked < object::kMaxChainObjects; ++walked) {
    if (walked > 0 && (walked & 15) == 0) TRY(charge(1));
    if (auto p = as_proxy(cur)) {
      std::vector<MemberKey> keys = TRY(with_depth([&] { return proxy_own_keys(*p); }));
      TRY(charge(kProxyKeyLookupSteps * keys.size()));
      uint64_t pass = 0;
      for (const MemberKey& k : keys) {
        TRY(cancel_point(pass++, kProxyKeyLookupSteps));
        if (k.is_symbol) continue;
        std::string text(k.text.as_string());
        // The name is marked before its descriptor is asked. A non-enumerable key thus hides an
        // enumerable one of the same name further up the chain, and a name already seen costs no
        // call to the trap.
        if (!visited.insert_text(text)) continue;
        std::optional<Property> desc =
            TRY(with_depth([&] { return proxy_get_own_property(*p, k); }));
        if (desc && desc->enumerable()) result.push_back(std::move(text));
      }
      // The next object comes from the getPrototypeOf trap, so it may be another proxy or null, or
      // even an object already walked. The loop's limit is what ends a walk that comes round
      // again.
      cur = TRY(with_depth([&] { return proxy_get_prototype_of(*p); }));
      continue;
    }
    if (!cur.is_object()) break;
    ObjId id = cur.as_object();
    TRY(append_unvisited_enumerable_keys(id, visited, result));
    auto proto = heap.proto_of(id);
    if (!proto) break;
    // The prototype goes back to the top as a value, so that as_proxy can recognise a proxy
    // standing in the middle of the chain.
    cur = JsValue::object(*proto);
  }
  return result;
}

// ---- [[GetPrototypeOf]], [[SetPrototypeOf]], [[IsExtensible]], [[PreventExtensions]] ----

JsResult<JsValue> Interpreter::proxy_get_prototype_of(ObjId proxy) {
  ChainDepth chain(*this);
  for (ObjId p = proxy;;) {
    auto [target, handler] = TRY(live_parts(*this, p, "getPrototypeOf"));
    std::optional<uint32_t> trap = TRY(get_method(handler, "getPrototypeOf"));
    if (!trap) {
      if (auto inner = as_proxy(target)) {
        TRY(chain.step());
        p = *inner;
        continue;
      }
      return proto_value_from_id(heap.proto_of(*object_props_of(target)));
    }
    JsValue result = TRY(call_function(*trap, handler, std::span<const JsValue>(&target, 1)));
    // A function is an object to scripts: it may stand on a prototype chain.
    if (!result.is_object_like() && !result.is_null()) {
      return std::unexpected(
          invariant("'getPrototypeOf' on proxy: trap must return an object or null"));
    }
    // An extensible target lets the trap name any object or null. Otherwise the answer must be the
    // target's real prototype.
    if (target_is_extensible(target)) return result;
    // proto_of_value is used here instead of a plain heap read and may fail; its error is passed
    // on rather than treated as a mismatch.
    JsValue target_proto = TRY(proto_of_value(target));
    if (same_value(result, target_proto)) return result;
    return std::unexpected(
        invariant("'getPrototypeOf' on proxy: a non-extensible target's prototype cannot be "
                  "reported as different"));
  }
}

bool Interpreter::ordinary_set_prototype_of(ObjId object, std::optional<ObjId> proto) {
  // Comes before the extensibility test: setting the prototype an object already has succeeds even
  // when the object is non-extensible.
  if (heap.proto_of(object) == proto) return true;
  if (heap.obj(object).non_extensible != 0) return false;
  // Removing the prototype cannot form a cycle, so no walk is needed.
  if (!proto) {
    heap.set_proto(object, std::nullopt);
    return true;
  }
  // The new chain must not lead back to the object. A chain too long to check is refused
  // rather than trusted, so no cycle can form through it.
  std::optional<ObjId> cur = proto;
  // Counts the links passed, charged at one step per 16: 40 links cost 2 steps and fewer than 16
  // cost none. The bool result has no room for an error, so the outcome of the charge is dropped.
  uint32_t compared = 0;
  for (; cur; cur = heap.proto_of(*cur)) {
    // If b already inherits from a, making b the prototype of a walks b, then a, finds the object
    // itself and refuses. Making an object its own prototype is refused at the first comparison.
    if (*cur == object) return false;
    if (++compared >= object::kMaxChainObjects) {
      (void)charge(compared / 16);
      return false;
    }
  }
  (void)charge(compared / 16);
  heap.set_proto(object, proto);
  return true;
}

JsResult<bool> Interpreter::proxy_set_prototype_of(ObjId proxy, JsValue proto) {
  ChainDepth chain(*this);
  // The first link takes a step too, so callers need no with_depth around this call.
  TRY(chain.step());
  for (ObjId p = proxy;;) {
    auto [target, handler] = TRY(live_parts(*this, p, "setPrototypeOf"));
    std::optional<uint32_t> trap = TRY(get_method(handler, "setPrototypeOf"));
    if (!trap) {
      if (auto inner = as_proxy(target)) {
        TRY(chain.step());
        p = *inner;
        continue;
      }
      // Stays empty for null, which means "no prototype". A function given as prototype is turned
      // into the id of its backing record. The type is tested only here, at the end of the chain:
      // a trap on the way receives the value as it was given.
      std::optional<ObjId> next;
      if (proto.is_object_like()) {
        next = object_props_of(proto);
      } else if (!proto.is_null()) {
        return std::unexpected(
            JsError::type_error("Object prototype may only be an Object or null"));
      }
      return ordinary_set_prototype_of(*object_props_of(target), next);
    }
    JsValue args[2] = {target, proto};
    bool result = TRY(call_function(*trap, handler, args)).to_boolean();
    if (!result) return false;
    // On an extensible target the trap's success is accepted as it stands, even if the prototype
    // was not changed. Otherwise the requested prototype must be the one the target already has.
    if (target_is_extensible(target)) return true;
    JsValue target_proto = TRY(proto_of_value(target));
    if (same_value(proto, target_proto)) return true;
    return std::unexpected(
        invariant("'setPrototypeOf' on proxy: a non-extensible target's prototype cannot be "
                  "changed"));
  }
}

JsResult<bool> Interpreter::proxy_is_extensible(ObjId proxy) {
  // No loop over the chain here: the result must agree with the target's own answer, so the target
  // is asked whether or not there is a trap. with_depth counts the nesting this causes when the
  // target is a proxy too.
  return with_depth([&]() -> JsResult<bool> {
    auto [target, handler] = TRY(live_parts(*this, proxy, "isExtensible"));
    bool target_result = TRY(is_extensible_value(target));
    std::optional<uint32_t> trap = TRY(get_method(handler, "isExtensible"));
    if (!trap) return target_result;
    bool result =
        TRY(call_function(*trap, handler, std::span<const JsValue>(&target, 1))).to_boolean();
    // The trap can observe the question but not change the answer: either mismatch, true for false
    // or false for true, is a TypeError.
    if (result != target_result) {
      return std::unexpected(
          invariant("'isExtensible' on proxy: trap result must match the target's extensibility"));
    }
    return result;
  });
}

JsResult<bool> Interpreter::proxy_prevent_extensions(ObjId proxy) {
  ChainDepth chain(*this);
  TRY(chain.step());
  for (ObjId p = proxy;;) {
    auto [target, handler] = TRY(live_parts(*this, p, "preventExtensions"));
    std::optional<uint32_t> trap = TRY(get_method(handler, "preventExtensions"));
    if (!trap) {
      if (auto inner = as_proxy(target)) {
        TRY(chain.step());
        p = *inner;
        continue;
      }
      return heap.prevent_extensions(*object_props_of(target));
    }
    bool result =
        TRY(call_function(*trap, handler, std::span<const JsValue>(&target, 1))).to_boolean();
    // A trap may refuse without any check. Only a claim of success is compared with the target.
    if (!result) return false;
    // Asked through is_extensible_value, which may fail, and not read from the stored flag as in
    // the other checks.
    if (TRY(is_extensible_value(target))) {
      return std::unexpected(
          invariant("'preventExtensions' on proxy: cannot report success while the target is "
                    "still extensible"));
    }
    return true;
  }
}

// ---- integrity levels through the traps ----

JsResult<void> Interpreter::proxy_set_integrity(ObjId proxy, bool frozen) {
  if (!TRY(proxy_prevent_extensions(proxy))) {
    return std::unexpected(
        JsError::type_error("Object.freeze/seal: could not prevent extensions on the proxy"));
  }
  std::vector<MemberKey> keys = TRY(with_depth([&] { return proxy_own_keys(proxy); }));
  ObjId op = intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto);
  // Each key's descriptor is asked of the proxy and a new one defined through it.
  TRY(charge(kProxyKeyLockSteps * keys.size()));
  for (size_t i = 0; i < keys.size(); ++i) {
    TRY(cancel_point(i, kProxyKeyLockSteps));
    const MemberKey& k = keys[i];
    // Matters only when freezing: sealing does not ask for the current descriptor and sets
    // `configurable` alone.
    bool data = true;
    if (frozen) {
      std::optional<Property> current =
          TRY(with_depth([&] { return proxy_get_own_property(proxy, k); }));
      // A key that was listed but has no property by now is skipped, since defining it would try
      // to create it.
      if (!current) continue;
      data = !current->is_accessor();
    }
    // A new object for each key, so what a trap does to one descriptor does not carry over to the
    // next key.
    ObjId desc = heap.alloc(op);
    TRY(check_allocation());
    auto r = heap.set(desc, "configurable", JsValue::boolean(false));
    // Freezing sends {configurable: false, writable: false} for a data property but only
    // {configurable: false} for an accessor, because `writable` next to a getter or setter would
    // describe a data property instead.
    if (r && frozen && data) r = heap.set(desc, "writable", JsValue::boolean(false));
    if (!r) return std::unexpected(heap_error(r.error()));
    if (!TRY(proxy_define_own_property(proxy, k, desc))) {
      return std::unexpected(
          JsError::type_error("Object.freeze/seal: a property could not be locked on the proxy"));
    }
  }
  return {};
}

JsResult<bool> Interpreter::proxy_test_integrity(ObjId proxy, bool frozen) {
  // An extensible object is neither sealed nor frozen, so its keys need not be asked for.
  if (TRY(proxy_is_extensible(proxy))) return false;
  std::vector<MemberKey> keys = TRY(with_depth([&] { return proxy_own_keys(proxy); }));
  for (size_t i = 0; i < keys.size(); ++i) {
    // A key's descriptor asked of the proxy, a lookup through its handler and target.
    TRY(charge(kProxyKeyLookupSteps));
    const MemberKey& k = keys[i];
    std::optional<Property> current =
        TRY(with_depth([&] { return proxy_get_own_property(proxy, k); }));
    if (!current) continue;
    if (current->configurable()) return false;
    // Accessors are left out because they have no writable flag: for them being non-configurable
    // is enough to count as frozen.
    if (frozen && !current->is_accessor() && current->writable()) return false;
  }
  // Also reached with no keys at all: an empty non-extensible object counts as both sealed and
  // frozen.
  return true;
}

}  // namespace fenk_js_engine::interpreter
