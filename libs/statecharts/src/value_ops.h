#pragma once
// The few operations on data-model values that the interpreter needs, in one place.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fenk_statecharts/data_model.h"

namespace fenk_statecharts::value_ops {

using data_model::Value;

Value null_value();
Value string_value(std::string text);
Value number_value(double number);
Value object_value(std::map<std::string, Value> entries);

bool is_null(const Value& v);
const std::string* as_string(const Value& v);
const bool* as_bool(const Value& v);
const double* as_number(const Value& v);
const std::vector<Value>* as_array(const Value& v);
/// The markup text of an XML value, or null for other variants.
const std::string* as_xml(const Value& v);

/// Structural equality of two values (no conversion between variants; NaN equals nothing).
bool equal(const Value& a, const Value& b);
/// Truthiness as conditions see it.
bool truthy(const Value& v);

/// The compact JSON text of a value.
std::string json_text(const Value& v);
/// The value as a generic JSON tree.
nlohmann::json to_json(const Value& v);

}  // namespace fenk_statecharts::value_ops
