// Send, cancel and param elements.

#include "fenk_common/text.h"
#include "scxml_parser.h"

namespace fenk_statecharts::scxml_parse {
namespace {
using E = ScxmlParseError;
}  // namespace

// Gathers the attributes in send_ and pushes no action yet, because param and content children can
// still add to it. close_send does the push. An absent attribute and an empty one are treated
// alike.
Result ScxmlParser::open_send(const XmlEvent& e) {
  SendBuilder send;
  send.event = read_attr(e, "event").value_or("");
  send.eventexpr = read_attr(e, "eventexpr").value_or("");
  send.target = read_attr(e, "target").value_or("");
  send.targetexpr = read_attr(e, "targetexpr").value_or("");
  send.type = read_attr(e, "type").value_or("");
  send.id = read_attr(e, "id").value_or("");
  send.idlocation = read_attr(e, "idlocation").value_or("");
  send.delayexpr = read_attr(e, "delayexpr").value_or("");
  auto delay = read_attr(e, "delay");
  if (delay && !delay->empty()) {
    auto ms = parse_delay_ms(*delay);
    // A delay that cannot be read refuses the whole document, while an empty one counts as no
    // delay and leaves 0.
    if (!ms) return std::unexpected(E::UnsupportedExpression{"send.delay", *delay});
    send.delay_ms = *ms;
  }
  if (!send.delayexpr.empty()) {
    // A quoted delay literal needs no script engine: resolve it now.
    auto literal = parse_json_literal(send.delayexpr);
    // A delayexpr holding the quoted text 1s ends as delay_ms 1000 with delayexpr cleared, which
    // lets send_action take its literal path. A literal that is not a delay stays in place and is
    // judged when the send runs.
    if (literal && literal->as_string() != nullptr) {
      if (auto ms = parse_delay_ms(*literal->as_string())) {
        send.delay_ms = *ms;
        send.delayexpr.clear();
      }
    }
  }
  if (auto namelist = read_attr(e, "namelist")) {
    for (auto name : fenk_common::split_white_space(*namelist)) {
      // Each listed name serves as both parameter name and expression: "a b" gives a with
      // expression a, then b with expression b, ahead of the param children.
      send.params.push_back(SendParam{std::string(name), std::string(name)});
    }
  }
  send_ = std::move(send);
  return {};
}

Result ScxmlParser::close_send() {
  if (!send_) return {};
  SendBuilder send = std::move(*send_);
  // Cleared before the push, so a param that follows no longer lands in this send.
  send_.reset();
  Value content;
  // Markup wins over text when both were collected. With neither, content keeps its default value.
  if (send.content_markup) {
    content = Value::xml(std::move(*send.content_markup));
  } else if (send.content_text) {
    content = interpret_content(*send.content_text);
  }
  return push_action(Action::Send{
      std::move(send.event), std::move(send.eventexpr), std::move(content), std::move(send.params),
      send.delay_ms, std::move(send.delayexpr), std::move(send.id), std::move(send.idlocation),
      std::move(send.target), std::move(send.targetexpr), std::move(send.type)});
}

// The three spellings of the id attribute share one field, so the last one present wins.
Result ScxmlParser::action_cancel(const XmlEvent& e) {
  Action::Cancel cancel;
  for (const auto& attribute : e.attributes) {
    if (attribute.name == "sendid" || attribute.name == "send_id" || attribute.name == "id") {
      cancel.sendid = attribute.value;
    } else if (attribute.name == "sendidexpr") {
      cancel.sendidexpr = attribute.value;
    }
  }
  return push_action(std::move(cancel));
}

// A param outside donedata, send and invoke is ignored. Send is tested before invoke so that a
// send inside an invoke's finalize keeps its own params.
void ScxmlParser::add_param(const XmlEvent& e) {
  if (!in_donedata_ && !send_ && invoke_stack_.empty()) return;
  auto name = read_attr(e, "name");
  auto expr = read_attr(e, "expr");
  auto location = read_attr(e, "location");
  SendParam param;
  // An expr that is present wins even when empty, while an empty name falls back to location. With
  // just location "x", both name and expression are x.
  param.expr = expr ? *expr : location.value_or("");
  param.name = name && !name->empty() ? *name : location.value_or("");
  if (in_donedata_) {
    if (RawState* state = current_state()) state->done_params.push_back(std::move(param));
  } else if (send_) {
    send_->params.push_back(std::move(param));
  } else {
    invoke_stack_.back().params.push_back(std::move(param));
  }
}

}  // namespace fenk_statecharts::scxml_parse
