// Invoke elements and inline child documents.

#include <fmt/core.h>

#include "fenk_common/text.h"
#include "scxml_parser.h"

namespace fenk_statecharts::scxml_parse {
namespace {

using E = ScxmlParseError;
using xml_pull::XmlEventKind;

// The outer document counts as the first of these levels.
constexpr unsigned kMaxInlineDepth = 64;

}  // namespace

Result ScxmlParser::open_invoke(const XmlEvent& e) {
  if (state_stack_.empty()) {
    // An invoke belongs to the state it stands in; outside every state it would be lost.
    return std::unexpected(E::MisplacedElement{"invoke", "scxml"});
  }
  RawInvoke invoke;
  invoke.id = read_attr(e, "id").value_or("");
  invoke.type = read_attr(e, "type").value_or("scxml");
  auto autoforward = read_attr(e, "autoforward");
  // Case does not matter, and any value other than "true" means false.
  invoke.autoforward = autoforward && fenk_common::ascii_lower(*autoforward) == "true";
  invoke.idlocation = read_attr(e, "idlocation").value_or("");
  invoke.src = read_attr(e, "src").value_or("");
  invoke.srcexpr = read_attr(e, "srcexpr").value_or("");
  // Each listed name serves as both parameter name and expression: "a b" gives a with expression a
  // and b with expression b.
  if (auto namelist = read_attr(e, "namelist")) {
    for (auto name : fenk_common::split_white_space(*namelist)) {
      invoke.params.push_back(SendParam{std::string(name), std::string(name)});
    }
  }
  // The invoke stays on this stack while its element is open, where push_action adds finalize
  // actions to it; close_invoke then moves it to the state.
  invoke_stack_.push_back(std::move(invoke));
  return {};
}

void ScxmlParser::close_invoke() {
  if (invoke_stack_.empty()) return;
  RawInvoke invoke = std::move(invoke_stack_.back());
  invoke_stack_.pop_back();
  if (RawState* state = current_state()) state->invokes.push_back(std::move(invoke));
}

std::optional<std::string> ScxmlParser::read_content_expr(const XmlEvent& e) {
  return read_attr(e, "expr");
}

// Cuts one inline document out of source_ unparsed. The opening tag at start has already been
// read, so open begins at 1; a nested scxml raises it to 2, its end tag brings it back to 1, and
// the outer end tag reaches 0 and ends the slice.
std::expected<std::string, ScxmlParseError> ScxmlParser::slice_inline_scxml(size_t start) {
  size_t open = 1;
  for (;;) {
    const XmlEvent& event = reader_.next();
    switch (event.kind) {
      case XmlEventKind::StartTag:
        if (event.name == "scxml") ++open;
        break;
      case XmlEventKind::EndTag:
        if (event.name == "scxml" && --open == 0) {
          return std::string(
              fenk_common::trim_white_space(source_.substr(start, event.end - start)));
        }
        break;
      case XmlEventKind::Error:
        return std::unexpected(E::Xml{event.text});
      case XmlEventKind::EndOfInput:
        return std::unexpected(E::Xml{"unexpected EOF inside inline <scxml> child"});
      default:
        break;
    }
  }
}

std::expected<Chart, ScxmlParseError> ScxmlParser::parse_inline_scxml(unsigned depth,
                                                                      std::string_view text) {
  // A parser at depth 62 may still open one at depth 63, but at depth 63 the sum is 64 and the
  // document is refused before recursion goes deeper.
  if (depth + 1 >= kMaxInlineDepth) {
    return std::unexpected(E::Xml{fmt::format(
        "inline <scxml> nesting exceeds the {}-level parse-depth limit", kMaxInlineDepth)});
  }
  return ScxmlParser(text, depth + 1).parse();
}

}  // namespace fenk_statecharts::scxml_parse
