// Bodies that the reader collects rather than dispatches: script text, data and content
// text, and inline XML fragments inside data and content.

#include "fenk_common/text.h"
#include "scxml_parser.h"

namespace fenk_statecharts::scxml_parse {
namespace {
using E = ScxmlParseError;
using fenk_common::trim_white_space;
using xml_pull::XmlEventKind;
}  // namespace

// Opens collection with an empty buffer, so text left from an earlier script cannot run into this
// one. A model other than ECMAScript rejects the element before any flag is set.
Result ScxmlParser::start_script() {
  if (!is_ecmascript()) return std::unexpected(E::UnknownElement{"script"});
  in_script_ = true;
  script_buffer_.clear();
  return {};
}

Result ScxmlParser::empty_script() {
  if (!is_ecmascript()) return std::unexpected(E::UnknownElement{"script"});
  return {};
}

// Where the text goes depends on what is open: inside an action block or any state it becomes a
// Script action, otherwise it joins the document-level scripts in document order.
Result ScxmlParser::end_script() {
  std::string text = std::move(script_buffer_);
  script_buffer_.clear();
  in_script_ = false;
  if (context_ != ActionContext::None || !state_stack_.empty()) {
    return push_action(Action::Script{std::move(text)});
  }
  scripts_.push_back(std::move(text));
  return {};
}

Result ScxmlParser::start_data(const XmlEvent& e) {
  if (!in_datamodel_) return std::unexpected(E::MisplacedElement{"data", "scxml"});
  data_id_ = read_attr(e, "id").value_or("");
  data_buffer_.clear();
  in_data_ = true;
  return {};
}

// Moves all collected pieces out and resets them before branching, so that neither the early
// return nor a failing declaration leaves text, id or markup behind for the next data element.
// Captured markup wins over text.
Result ScxmlParser::end_data() {
  in_data_ = false;
  std::string buffer = std::move(data_buffer_);
  std::string id = std::move(data_id_);
  std::optional<std::string> xml = std::move(inline_xml_);
  data_buffer_.clear();
  data_id_.clear();
  inline_xml_.reset();
  if (xml) {
    if (is_ecmascript()) {
      DataDecl decl{std::move(id), std::nullopt, std::nullopt, std::move(*xml)};
      if (RawState* state = current_state()) {
        state->data_decls.push_back(std::move(decl));
      } else {
        data_decls_.push_back(std::move(decl));
      }
    } else {
      // Without ECMAScript there is nothing to evaluate later, so the markup is stored at once as
      // a string value.
      data_values_.set(id, Value::string(std::move(*xml)));
    }
    return {};
  }
  std::string_view text = trim_white_space(buffer);
  std::optional<std::string> expr;
  // Text that is only white space leaves expr unset, so the variable is declared without an
  // initial expression.
  if (!text.empty()) expr = is_ecmascript() ? data_content_init_expr(text) : std::string(text);
  return declare_data(id, std::move(expr), std::nullopt);
}

Result ScxmlParser::empty_data(const XmlEvent& e) {
  if (!in_datamodel_) return std::unexpected(E::MisplacedElement{"data", "scxml"});
  return declare_data(read_attr(e, "id").value_or(""), read_attr(e, "expr"), read_attr(e, "src"));
}

// Inside a send or donedata the body is collected until end_content; inside an invoke only the
// expression attribute is taken, and it goes to the innermost open invoke.
Result ScxmlParser::start_content(const XmlEvent& e) {
  if (send_ || in_donedata_) {
    in_content_ = true;
    content_buffer_.clear();
    return {};
  }
  if (invoke_stack_.empty()) return std::unexpected(E::MisplacedElement{"content", "non-invoke"});
  if (auto expr = read_content_expr(e)) invoke_stack_.back().content_expr = std::move(*expr);
  return {};
}

// As in end_data, captured markup takes precedence over text, and an open send takes precedence
// over donedata. Blank text leaves the target unchanged.
Result ScxmlParser::end_content() {
  in_content_ = false;
  std::optional<std::string> xml = std::move(inline_xml_);
  inline_xml_.reset();
  RawState* state = current_state();
  if (!xml) {
    std::string buffer = std::move(content_buffer_);
    content_buffer_.clear();
    std::string_view text = trim_white_space(buffer);
    if (text.empty()) return {};
    if (send_) {
      send_->content_text = std::string(text);
    } else if (in_donedata_ && state != nullptr) {
      state->done_content = interpret_content(text);
    }
    return {};
  }
  if (send_) {
    send_->content_markup = std::move(*xml);
  } else if (in_donedata_ && state != nullptr) {
    state->done_content = Value::xml(std::move(*xml));
  }
  return {};
}

void ScxmlParser::empty_content(const XmlEvent& e) {
  auto expr = read_content_expr(e);
  if (!expr) return;
  if (in_donedata_) {
    if (RawState* state = current_state()) state->done_content_expr = std::move(*expr);
  } else if (!invoke_stack_.empty()) {
    invoke_stack_.back().content_expr = std::move(*expr);
  }
}

// Reads on to the end tag that matches first, then slices the fragment verbatim from the source.
// For <a><b></b></a> the open count goes 1, 2, 1, 0, and end is the offset after the last tag.
Result ScxmlParser::capture_inline_xml(const XmlEvent& first) {
  size_t end = first.end;
  if (first.kind == XmlEventKind::StartTag) {
    size_t open = 1;
    while (open > 0) {
      const XmlEvent& event = reader_.next();
      switch (event.kind) {
        case XmlEventKind::StartTag:
          ++open;
          break;
        case XmlEventKind::EndTag:
          --open;
          end = event.end;
          break;
        case XmlEventKind::Error:
          return std::unexpected(E::Xml{event.text});
        case XmlEventKind::EndOfInput:
          return std::unexpected(E::Xml{"unexpected EOF inside inline <data> XML"});
        default:
          break;
      }
    }
  }
  // The first fragment is kept. A later sibling is still read through, which keeps the reader's
  // nesting in step, but it does not replace the stored one.
  if (!inline_xml_) {
    inline_xml_ = std::string(trim_white_space(source_.substr(event_start_, end - event_start_)));
  }
  return {};
}

}  // namespace fenk_statecharts::scxml_parse
