#pragma once
// Reading SCXML documents into validated charts.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fenk_statecharts/chart.h"
#include "fenk_statecharts/data_model.h"

namespace fenk_statecharts::scxml_parse {

/// Why a document was refused. Fixed texts (contexts, element and parent names) are
/// string views of static texts. `debug_text()` is the diagnostic form.
struct ScxmlParseError {
  /// Not well-formed XML, an unclosed inline fragment or child document, the inline
  /// nesting limit, or a refused chart (the chart error's text).
  struct Xml {
    std::string reason;
    friend bool operator==(const Xml&, const Xml&) = default;
  };
  /// No `<scxml>` root, or no initial state can be found for it.
  struct MissingScxmlRoot {
    friend bool operator==(MissingScxmlRoot, MissingScxmlRoot) { return true; }
  };
  /// Kept for compatibility of the variant order; the reader gives every state an id.
  struct MissingStateId {
    friend bool operator==(MissingStateId, MissingStateId) { return true; }
  };
  struct UnknownTransitionTarget {
    std::string target;
    friend bool operator==(const UnknownTransitionTarget&,
                           const UnknownTransitionTarget&) = default;
  };
  struct UnknownInitial {
    std::string compound;
    std::string initial;
    friend bool operator==(const UnknownInitial&, const UnknownInitial&) = default;
  };
  /// An expression the literal data models cannot read; context is "cond", "data",
  /// "assign" or "send.delay".
  struct UnsupportedExpression {
    std::string_view context;
    std::string expr;
    friend bool operator==(const UnsupportedExpression&, const UnsupportedExpression&) = default;
  };
  struct UnsupportedTransitionType {
    std::string value;
    friend bool operator==(const UnsupportedTransitionType&,
                           const UnsupportedTransitionType&) = default;
  };
  struct UnsupportedHistoryType {
    std::string value;
    friend bool operator==(const UnsupportedHistoryType&, const UnsupportedHistoryType&) = default;
  };
  struct MisplacedElement {
    std::string_view element;
    std::string_view parent;
    friend bool operator==(const MisplacedElement&, const MisplacedElement&) = default;
  };
  struct UnsupportedDataModel {
    std::string name;
    friend bool operator==(const UnsupportedDataModel&, const UnsupportedDataModel&) = default;
  };
  /// An element name the reader does not know (as written), or one used in a form it does
  /// not accept.
  struct UnknownElement {
    std::string name;
    friend bool operator==(const UnknownElement&, const UnknownElement&) = default;
  };

  using Kind =
      std::variant<Xml, MissingScxmlRoot, MissingStateId, UnknownTransitionTarget, UnknownInitial,
                   UnsupportedExpression, UnsupportedTransitionType, UnsupportedHistoryType,
                   MisplacedElement, UnsupportedDataModel, UnknownElement>;
  Kind kind;

  ScxmlParseError() = default;
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, ScxmlParseError>) ScxmlParseError(T&& k)
      : kind(std::forward<T>(k)) {}  // NOLINT: implicit from any variant

  /// The diagnostic form: the variant name alone for MissingScxmlRoot and MissingStateId,
  /// else e.g. `MisplacedElement { element: "data", parent: "scxml" }` with every value
  /// quoted.
  std::string debug_text() const;

  friend bool operator==(const ScxmlParseError&, const ScxmlParseError&) = default;
};

/// Reads an SCXML document into a validated chart, or the first error in document order.
std::expected<chart::Chart, ScxmlParseError> parse_scxml(std::string_view text);

/// A delay text in milliseconds: "" gives 0, "250ms", "2s", "1.5s" or "100" (plain
/// milliseconds); negative and NaN give 0, fractions are dropped, huge values saturate.
/// Nothing for a text that is not such a delay ("5 sec", "5MS", "s").
std::optional<uint64_t> parse_delay_ms(std::string_view text);

/// A literal of the literal data models: a text between single quotes taken as it stands,
/// else one JSON value; nothing when neither.
std::optional<data_model::Value> parse_json_literal(std::string_view text);

/// The content of a send or donedata: a JSON array or object as that value, anything else
/// as the trimmed text with white-space runs collapsed to one space.
data_model::Value interpret_content(std::string_view text);

/// The script expression that initialises a variable from a data element's text: a JSON
/// array or object as written, anything else as a JSON string of the collapsed text.
std::string data_content_init_expr(std::string_view text);

}  // namespace fenk_statecharts::scxml_parse
