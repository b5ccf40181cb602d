#pragma once
// Property records as the object store hands them out, and the key encoding of its tables.

#include <cstdint>

#include "fenk_js_engine/value.h"

namespace fenk_js_engine::object {

/// A table key: an interned atom, or a symbol index with kSymbolBit set.
using PropKey = uint32_t;
inline constexpr PropKey kSymbolBit = 0x80000000u;
inline constexpr PropKey kTombstone = 0xFFFFFFFFu;
inline constexpr PropKey atom_key(uint32_t atom) { return atom; }
inline constexpr PropKey symbol_key(uint32_t sym) { return sym | kSymbolBit; }
inline constexpr bool is_symbol_key(PropKey k) { return (k & kSymbolBit) != 0; }

/// Attribute bits of a property.
enum Attr : uint8_t {
  kWritable = 1,
  kEnumerable = 2,
  kConfigurable = 4,
  kAccessor = 8,
};
inline constexpr uint8_t kWEC = kWritable | kEnumerable | kConfigurable;

/// An own property: a data property {value, W, E, C} or an accessor {get, set, E, C}.
/// A present getter or setter is a Function value; an absent one is undefined.
struct Property {
  JsValue value;
  JsValue getter;
  JsValue setter;
  uint8_t attrs = 0;

  static Property data(JsValue v, bool writable, bool enumerable, bool configurable) {
    Property p;
    p.value = std::move(v);
    p.attrs = static_cast<uint8_t>((writable ? kWritable : 0) | (enumerable ? kEnumerable : 0) |
                                   (configurable ? kConfigurable : 0));
    return p;
  }
  static Property data_attrs(JsValue v, uint8_t attrs) {
    Property p;
    p.value = std::move(v);
    p.attrs = static_cast<uint8_t>(attrs & kWEC);
    return p;
  }
  static Property accessor(JsValue get, JsValue set, bool enumerable, bool configurable) {
    Property p;
    p.getter = std::move(get);
    p.setter = std::move(set);
    p.attrs = static_cast<uint8_t>(kAccessor | (enumerable ? kEnumerable : 0) |
                                   (configurable ? kConfigurable : 0));
    return p;
  }
  bool is_accessor() const { return (attrs & kAccessor) != 0; }
  bool writable() const { return (attrs & kWritable) != 0; }
  bool enumerable() const { return (attrs & kEnumerable) != 0; }
  bool configurable() const { return (attrs & kConfigurable) != 0; }
};

/// The first own property found along a prototype chain.
struct PropLookup {
  enum class Kind : uint8_t { Data, Accessor, Absent };
  Kind kind = Kind::Absent;
  bool writable = false;
  JsValue value;   ///< Data
  JsValue getter;  ///< Accessor (undefined when absent)
  JsValue setter;  ///< Accessor (undefined when absent)
  bool is_absent() const { return kind == Kind::Absent; }
};

}  // namespace fenk_js_engine::object
