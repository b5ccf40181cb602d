/*
 * Reads typed fields out of a JSON value and words each failure. RecordReader::open resolves the
 * fields to pointers into the value, one slot per field, and the typed getters then check and copy
 * out of those slots. A null pointer means the field was absent, while a JSON null is a present
 * value, and the getters differ in how they treat the two. Errors travel as return values and are
 * built by the small text functions at the top.
 */
#include "fenk_common/record_reader.h"

#include <fmt/core.h>

#include "fenk_common/json.h"

namespace fenk_common {

std::string describe_json(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    // Read as unsigned because values above the signed 64-bit maximum would come out negative
    // through the branch above.
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", compact_json(value));
    // The JSON text brings its own double quotes and escapes, so no backticks are added. Invalid
    // UTF-8 in the string is replaced by the writer, so describing a bad value does not throw.
    case nlohmann::json::value_t::string:
      return fmt::format("string {}", compact_json(value));
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

ReadError invalid_type(const nlohmann::json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json(found), expected);
}

ReadError missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

ReadError unknown_variant(std::string_view found, std::initializer_list<std::string_view> known) {
  std::string list;
  for (auto name : known) {
    // The list is empty only before the first name, since each entry adds at least its two
    // backticks.
    if (!list.empty()) list += ", ";
    list += fmt::format("`{}`", name);
  }
  return fmt::format("unknown variant `{}`, expected one of {}", found, list);
}

ReadError invalid_length(std::size_t found, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", found, expected);
}

// The reader keeps the span as well as the pointers, so the array behind `fields` must outlive it
// too. Required fields missing from an object are not reported here but when a getter asks for
// them; the array form is checked at once.
ReadResult<RecordReader> RecordReader::open(const nlohmann::json& value,
                                            std::string_view description,
                                            std::span<const FieldSpec> fields) {
  // Slots start as null, so whatever is not found below reads as absent.
  std::vector<const nlohmann::json*> values(fields.size(), nullptr);
  if (value.is_object()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      auto it = value.find(fields[i].key);
      if (it != value.end()) values[i] = &*it;
    }
    return RecordReader(fields, std::move(values));
  }
  if (value.is_array()) {
    const std::size_t n = value.size();
    if (n > fields.size()) return std::unexpected(invalid_length(n, "fewer elements in array"));
    // Only the fields past the end of the array matter. With three fields, the first two required,
    // an array of one element fails at index 1 with "invalid length 1, expected ... with 3
    // elements"; an array of two passes and leaves the third slot null.
    for (std::size_t i = n; i < fields.size(); ++i) {
      if (fields[i].required) {
        return std::unexpected(
            invalid_length(n, fmt::format("{} with {} element{}", description, fields.size(),
                                          fields.size() == 1 ? "" : "s")));
      }
    }
    for (std::size_t i = 0; i < n; ++i) values[i] = &value[i];
    return RecordReader(fields, std::move(values));
  }
  return std::unexpected(invalid_type(value, description));
}

// The index is not range-checked, so it must be below the number of fields given to open. A JSON
// null passes here and is left to the caller's type check: text() then reports "invalid type:
// null, expected a string".
ReadResult<const nlohmann::json*> RecordReader::required(std::size_t index) const {
  if (values_[index] == nullptr) return std::unexpected(missing_field(fields_[index].key));
  return values_[index];
}

ReadResult<std::string> RecordReader::text(std::size_t index) const {
  auto found = required(index);
  if (!found) return std::unexpected(found.error());
  if (!(*found)->is_string()) return std::unexpected(invalid_type(**found, "a string"));
  return (*found)->get<std::string>();
}

ReadResult<std::optional<std::string>> RecordReader::optional_text(std::size_t index) const {
  const auto* v = values_[index];
  // The null pointer test must come first, as is_null() would otherwise be called through it.
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return std::unexpected(invalid_type(*v, "a string"));
  return std::optional<std::string>(v->get<std::string>());
}

ReadResult<std::optional<bool>> RecordReader::optional_bool(std::size_t index) const {
  const auto* v = values_[index];
  if (v == nullptr || v->is_null()) return std::optional<bool>{};
  if (!v->is_boolean()) return std::unexpected(invalid_type(*v, "a boolean"));
  return std::optional<bool>(v->get<bool>());
}

ReadResult<bool> RecordReader::bool_or(std::size_t index, bool fallback) const {
  const auto* v = values_[index];
  // Only absence gives the fallback; a JSON null goes on to the type check and fails there.
  if (v == nullptr) return fallback;
  if (!v->is_boolean()) return std::unexpected(invalid_type(*v, "a boolean"));
  return v->get<bool>();
}

ReadResult<std::optional<std::map<std::string, nlohmann::json>>> RecordReader::optional_map(
    std::size_t index) const {
  using Map = std::map<std::string, nlohmann::json>;
  const auto* v = values_[index];
  if (v == nullptr || v->is_null()) return std::optional<Map>{};
  if (!v->is_object()) return std::unexpected(invalid_type(*v, "a map"));
  Map out;
  // Copies the members, so the map stays usable after the JSON value is gone.
  for (const auto& [key, item] : v->items()) out.emplace(key, item);
  return std::optional<Map>(std::move(out));
}

}  // namespace fenk_common
