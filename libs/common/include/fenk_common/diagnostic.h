#pragma once
// The diagnostic form of an error value, as printed for operators: the variant's name,
// then its fields with their values in quoted form.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace fenk_common {

/// One field of a diagnostic form: its name and its text (quoted when written).
using DiagnosticField = std::pair<std::string_view, std::string_view>;

/// `Name { field: "value", other: "value" }`, or `Name` alone without fields. Values are
/// written in the quoted form of `quoted()`.
std::string diagnostic_record(std::string_view name, std::initializer_list<DiagnosticField> fields);

/// `Name(inner)`: a variant that wraps another error's diagnostic form.
std::string diagnostic_wrap(std::string_view name, std::string_view inner);

}  // namespace fenk_common
