/*
 * Builds the text forms of error values by plain appending, where field values pass through
 * quoted() while names and wrapped text go in as given.
 */
#include "fenk_common/diagnostic.h"

#include "fenk_common/quote.h"

namespace fenk_common {

std::string diagnostic_record(std::string_view name,
                              std::initializer_list<DiagnosticField> fields) {
  std::string out(name);
  if (fields.size() == 0) return out;
  out += " { ";
  bool first = true;
  for (const auto& [field, value] : fields) {
    if (!first) out += ", ";
    first = false;
    out += field;
    out += ": ";
    out += quoted(value);
  }
  out += " }";
  return out;
}

std::string diagnostic_wrap(std::string_view name, std::string_view inner) {
  std::string out(name);
  out += '(';
  // Stays unquoted because it is already a finished form, and quoting would escape its quotes
  // again.
  out += inner;
  out += ')';
  return out;
}

}  // namespace fenk_common
