#pragma once
// Reading typed records out of JSON values with one fixed set of failure texts, so that
// every library reports a record that does not read in the same words ("missing field
// `name`", "invalid type: integer `5`, expected a string", ...).

#include <cstddef>
#include <expected>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fenk_common {

/// Why a record did not read: one text, the first fault met.
using ReadError = std::string;

template <class T>
using ReadResult = std::expected<T, ReadError>;

/// How a found value is named in an invalid-type text: "null", "boolean `true`",
/// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json(const nlohmann::json& value);

/// "invalid type: {found}, expected {expected}".
ReadError invalid_type(const nlohmann::json& found, std::string_view expected);
/// "missing field `{key}`".
ReadError missing_field(std::string_view key);
/// "unknown variant `{found}`, expected one of `a`, `b`, `c`".
ReadError unknown_variant(std::string_view found, std::initializer_list<std::string_view> known);
/// "invalid length {found}, expected {expected}".
ReadError invalid_length(std::size_t found, std::string_view expected);

/// One field of a record as the reader sees it: its wire key and whether it may be left
/// out. Fields are given in declaration order (the order of the array form).
struct FieldSpec {
  std::string_view key;
  bool required;
};

/// The members of one record value, found by field. A record is a JSON object (members
/// by key, others ignored) or a JSON array holding the field values in declaration order.
class RecordReader {
 public:
  /// Opens `value` as the record named `description` (e.g. "struct ImplementationInfo")
  /// with the given fields. Fails with an invalid-type text for any other JSON type, and
  /// for the array form with an invalid-length text when it ends before a required field
  /// or holds more elements than there are fields. The value must outlive the reader.
  static ReadResult<RecordReader> open(const nlohmann::json& value, std::string_view description,
                                       std::span<const FieldSpec> fields);

  /// The value given for field `index` (declaration order), or nullptr when absent.
  const nlohmann::json* raw(std::size_t index) const { return values_[index]; }

  /// A required text field.
  ReadResult<std::string> text(std::size_t index) const;
  /// An optional text field: absent or null gives none.
  ReadResult<std::optional<std::string>> optional_text(std::size_t index) const;
  /// An optional boolean: absent or null gives none.
  ReadResult<std::optional<bool>> optional_bool(std::size_t index) const;
  /// A boolean that defaults when absent; null is a wrong type.
  ReadResult<bool> bool_or(std::size_t index, bool fallback) const;
  /// An optional map from text to JSON value: absent or null gives none.
  ReadResult<std::optional<std::map<std::string, nlohmann::json>>> optional_map(
      std::size_t index) const;
  /// A required list whose items are read by `read_item`.
  template <class T, class F>
  ReadResult<std::vector<T>> list(std::size_t index, F&& read_item) const {
    auto found = required(index);
    if (!found) return std::unexpected(found.error());
    if (!(*found)->is_array()) return std::unexpected(invalid_type(**found, "a sequence"));
    std::vector<T> out;
    out.reserve((*found)->size());
    for (const auto& item : **found) {
      auto read = read_item(item);
      if (!read) return std::unexpected(read.error());
      out.push_back(std::move(*read));
    }
    return out;
  }
  /// The value of a required field, or the missing-field text.
  ReadResult<const nlohmann::json*> required(std::size_t index) const;

 private:
  RecordReader(std::span<const FieldSpec> fields, std::vector<const nlohmann::json*> values)
      : fields_(fields), values_(std::move(values)) {}
  std::span<const FieldSpec> fields_;
  std::vector<const nlohmann::json*> values_;
};

}  // namespace fenk_common
