#pragma once
// Data-model values: the JSON-like values that variables, event payloads, guard
// literals and send contents hold, and the variable store of one session.

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fenk_statecharts::data_model {

/// A data-model value: null, boolean, number (a 64-bit float; there is no integer kind),
/// text, array, object (keys in ascending byte order, each once) or an inline XML
/// fragment. Owns its whole tree; copies are deep. Equality is strict: different kinds
/// are never equal, numbers compare as IEEE floats (NaN equals nothing), texts by bytes.
class Value {
 public:
  /// The kinds, in tag order.
  enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object, Xml };

  struct Null {
    friend bool operator==(Null, Null) { return true; }
  };
  /// Markup kept as written; writes as a plain JSON string.
  struct Xml {
    std::string text;
    friend bool operator==(const Xml&, const Xml&) = default;
  };
  using Array = std::vector<Value>;
  using Object = std::map<std::string, Value, std::less<>>;
  using Storage = std::variant<Null, bool, double, std::string, Array, Object, Xml>;

  Value() = default;
  static Value null() { return Value(); }
  static Value boolean(bool b) { return Value(std::in_place_index<1>, b); }
  static Value number(double d) { return Value(std::in_place_index<2>, d); }
  static Value string(std::string s) { return Value(std::in_place_index<3>, std::move(s)); }
  static Value array(Array items) { return Value(std::in_place_index<4>, std::move(items)); }
  static Value object(Object members) { return Value(std::in_place_index<5>, std::move(members)); }
  static Value xml(std::string markup) {
    return Value(std::in_place_index<6>, Xml{std::move(markup)});
  }

  Kind kind() const { return static_cast<Kind>(storage_.index()); }
  bool is_null() const { return kind() == Kind::Null; }

  /// Typed access; each returns nothing (null pointer) for another kind.
  const bool* as_bool() const { return std::get_if<bool>(&storage_); }
  const double* as_number() const { return std::get_if<double>(&storage_); }
  const std::string* as_string() const { return std::get_if<std::string>(&storage_); }
  const Array* as_array() const { return std::get_if<Array>(&storage_); }
  const Object* as_object() const { return std::get_if<Object>(&storage_); }
  const Xml* as_xml() const { return std::get_if<Xml>(&storage_); }
  Array* as_array() { return std::get_if<Array>(&storage_); }
  Object* as_object() { return std::get_if<Object>(&storage_); }

  const Storage& storage() const { return storage_; }

  friend bool operator==(const Value& a, const Value& b);

 private:
  // Each kind is built in place: moving a whole variant in made GCC see uninitialised reads.
  template <size_t I, class T>
  Value(std::in_place_index_t<I> kind, T&& v) : storage_(kind, std::forward<T>(v)) {}
  Storage storage_;
};

/// Reads one JSON value (only white space may follow it). Integers become the nearest
/// float; for a repeated object key the later member wins; a JSON string is always a
/// text, never Xml. Fails with the JSON reader's message on malformed text, and on
/// nesting deeper than 512 arrays and objects.
std::expected<Value, std::string> value_from_json_text(std::string_view text);

/// The compact JSON text of a value: no spaces, object keys ascending, numbers in their
/// shortest round-trip form, NaN and infinities as null, Xml as a plain JSON string.
std::string value_to_json_text(const Value& value);

/// The value as a generic JSON tree, by the same rules as value_to_json_text.
nlohmann::json value_to_json(const Value& value);

/// The value read from a generic JSON tree, by the same rules as value_from_json_text.
Value value_from_json(const nlohmann::json& json);

/// A Rust-Debug-like form for diagnostics and test output, e.g. `String("a")`,
/// `Array([Number(1.0)])`.
std::string debug_text(const Value& value);

/// The variables of one session: name (byte order) to value, each name bound once.
struct DataModel {
  std::map<std::string, Value, std::less<>> values;

  /// Binds the name to the value, replacing an earlier binding of the same name.
  void set(std::string_view name, Value value);

  /// The value bound to exactly this name, or null pointer when there is none.
  const Value* get(std::string_view name) const;

  friend bool operator==(const DataModel&, const DataModel&) = default;
};

}  // namespace fenk_statecharts::data_model
