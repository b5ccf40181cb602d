/*
 * Creates data-model values, reads them, judges their truth and turns them into JSON. Most
 * functions pass straight through to Value; the real decisions are in truthy and to_json, which
 * both branch on the kind of the value. to_json calls itself for the elements of arrays and
 * objects, and json_text prints the tree it returns.
 */
#include "value_ops.h"

#include <cmath>
#include <cstdint>

namespace fenk_statecharts::value_ops {

Value null_value() { return Value::null(); }
Value string_value(std::string text) { return Value::string(std::move(text)); }
Value number_value(double number) { return Value::number(number); }
Value object_value(std::map<std::string, Value> entries) {
  return Value::object(Value::Object(entries.begin(), entries.end()));
}

bool is_null(const Value& v) { return v.is_null(); }
const std::string* as_string(const Value& v) { return v.as_string(); }
const bool* as_bool(const Value& v) { return v.as_bool(); }
const double* as_number(const Value& v) { return v.as_number(); }
const std::vector<Value>* as_array(const Value& v) { return v.as_array(); }
const std::string* as_xml(const Value& v) {
  const auto* x = v.as_xml();
  return x ? &x->text : nullptr;
}

bool equal(const Value& a, const Value& b) { return a == b; }

// Empty text, arrays and objects are false, but XML is true even when its text is empty.
bool truthy(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return false;
    case Value::Kind::Bool:
      return *v.as_bool();
    case Value::Kind::Number:
      // NaN needs its own test, because it compares unequal to zero and would otherwise count as
      // true.
      return !(*v.as_number() == 0.0 || std::isnan(*v.as_number()));
    case Value::Kind::String:
      return !v.as_string()->empty();
    case Value::Kind::Array:
      return !v.as_array()->empty();
    case Value::Kind::Object:
      return !v.as_object()->empty();
    case Value::Kind::Xml:
      return true;
  }
  return false;
}

// Integral numbers are written without a fraction (5, not 5.0), as script engines and
// event receivers expect them.
nlohmann::json to_json(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return nullptr;
    case Value::Kind::Bool:
      return *v.as_bool();
    case Value::Kind::Number: {
      const double d = *v.as_number();
      // JSON has no form for infinity or NaN, so both become null.
      if (!std::isfinite(d)) return nullptr;
      // Below this bound every whole number is exact in a double and fits the integer type, so the
      // cast loses nothing: 5.0 becomes 5, while 5.5 stays a fraction. Larger whole numbers stay
      // doubles.
      if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
        return static_cast<std::int64_t>(d);
      }
      return d;
    }
    case Value::Kind::String:
      return *v.as_string();
    case Value::Kind::Xml:
      return v.as_xml()->text;
    case Value::Kind::Array: {
      nlohmann::json out = nlohmann::json::array();
      for (const Value& e : *v.as_array()) out.push_back(to_json(e));
      return out;
    }
    case Value::Kind::Object: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [k, e] : *v.as_object()) out[k] = to_json(e);
      return out;
    }
  }
  return nullptr;
}

// Invalid UTF-8 is replaced, because the default handler of the JSON library would throw on it.
std::string json_text(const Value& v) {
  return to_json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace fenk_statecharts::value_ops
