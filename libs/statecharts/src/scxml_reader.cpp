// The event loop of the SCXML reader and its element table.

#include <fmt/core.h>

#include "fenk_common/quote.h"
#include "fenk_statecharts/data_model.h"
#include "scxml_parser.h"

namespace fenk_statecharts::scxml_parse {
namespace {

using xml_pull::XmlEventKind;
using E = ScxmlParseError;

// The elements that open_state handles. Their ids are reserved by the constructor and their end
// tags pop the state stack, so a new state-like element has to be added here as well as in
// on_start.
bool is_state_element(std::string_view name) {
  return name == "state" || name == "parallel" || name == "final" || name == "history";
}

}  // namespace

// An absent attribute gives nullopt and a present but empty one gives an empty string. Callers
// that treat both alike collapse them with value_or.
std::optional<std::string> read_attr(const XmlEvent& element, std::string_view name) {
  for (const auto& attribute : element.attributes) {
    if (attribute.name == name) return attribute.value;
  }
  return std::nullopt;
}

// source_ is a view and not a copy, so the caller's text has to outlive the parser.
ScxmlParser::ScxmlParser(std::string_view text, unsigned depth)
    : reader_(text), source_(text), depth_(depth) {
  // Generated ids must not collide with any id the document declares, earlier or later.
  for (const auto& event : reader_.events()) {
    // Both tag forms count, because a self-closing state declares its id just as an open one does.
    if ((event.kind == XmlEventKind::StartTag || event.kind == XmlEventKind::EmptyElement) &&
        is_state_element(event.name)) {
      for (const auto& attribute : event.attributes) {
        if (attribute.name == "id") declared_ids_.insert(attribute.value);
      }
    }
  }
}

std::expected<Chart, ScxmlParseError> parse_scxml(std::string_view text) {
  return ScxmlParser(text).parse();
}

// Takes one event per pass and dispatches it. The loop is left only by a return: with the first
// error, or at the end of input with whatever finalise gives.
std::expected<Chart, ScxmlParseError> ScxmlParser::parse() {
  for (;;) {
    const XmlEvent& event = reader_.next();
    // start_scxml cuts a nested document out of the source from this offset, so it has to be set
    // before the handler runs.
    event_start_ = event.begin;
    Result result;
    switch (event.kind) {
      case XmlEventKind::StartTag:
        // Inside data or content a child element is payload and not chart structure. Sent to
        // on_start, a state element in there would be opened as a real state.
        result = in_data_ || in_content_ ? capture_inline_xml(event) : on_start(event);
        break;
      case XmlEventKind::EmptyElement:
        result = in_data_ || in_content_ ? capture_inline_xml(event) : on_empty(event);
        break;
      case XmlEventKind::EndTag:
        result = on_end(event);
        break;
      case XmlEventKind::Text:
        on_text(event.text);
        break;
      case XmlEventKind::Error:
        return std::unexpected(E::Xml{event.text});
      case XmlEventKind::EndOfInput:
        // Input that stops with elements still open is an XML error, and it is reported ahead of
        // the document checks because those would judge a half-read document.
        if (event.unclosed) return std::unexpected(E::Xml{event.text});
        if (auto ok = end_of_input_checks(); !ok) return std::unexpected(ok.error());
        return finalise();
    }
    if (!result) return std::unexpected(result.error());
  }
}

// The data model name is judged here and not where start_scxml stores it, so an error found while
// reading the document is reported first. A document that names no data model passes.
Result ScxmlParser::end_of_input_checks() const {
  // The event loop itself accepts a state as the outermost element. This flag, set when the
  // document element turns out to be scxml, is what refuses such a document.
  if (!root_seen_) return std::unexpected(E::MissingScxmlRoot{});
  if (datamodel_ && *datamodel_ != "null" && *datamodel_ != "ecmascript" &&
      *datamodel_ != "fenk-typed") {
    return std::unexpected(E::UnsupportedDataModel{*datamodel_});
  }
  return {};
}

// Gives null outside any state, so callers have to test it. The stack holds indices because
// raw_states_ can reallocate as it grows; for the same reason the returned pointer must not be
// kept while states are added.
RawState* ScxmlParser::current_state() {
  return state_stack_.empty() ? nullptr : &raw_states_[state_stack_.back()];
}

void ScxmlParser::pop_state() {
  if (!state_stack_.empty()) state_stack_.pop_back();
}

// Notes the index at which the new block's actions will begin, which into_blocks later uses to
// split them. If on_entry already holds two actions, the next onentry records 2. Outside a state
// nothing is recorded.
void ScxmlParser::block_start(bool entry) {
  if (RawState* state = current_state()) {
    if (entry) {
      state->on_entry_starts.push_back(state->on_entry.size());
    } else {
      state->on_exit_starts.push_back(state->on_exit.size());
    }
  }
}

// Text outside script, data and content is dropped, which is how the indentation between elements
// disappears. The pieces are appended because one element's text may arrive in several events.
void ScxmlParser::on_text(const std::string& text) {
  if (in_script_) {
    script_buffer_ += text;
  } else if (in_data_) {
    data_buffer_ += text;
  } else if (in_content_) {
    content_buffer_ += text;
  }
}

// Handles an scxml element in three places: within an invoke, within an assign, or as the document
// element. The invoke is tested first, so it takes the nested document when an assign is open too.
Result ScxmlParser::start_scxml(const XmlEvent& e) {
  if (!invoke_stack_.empty()) {
    auto text = slice_inline_scxml(event_start_);
    if (!text) return std::unexpected(text.error());
    auto chart = parse_inline_scxml(depth_, *text);
    if (!chart) return std::unexpected(chart.error());
    // A further inline document under the same invoke replaces this chart.
    invoke_stack_.back().content = std::move(*chart);
    return {};
  }
  if (open_assign_) {
    auto text = slice_inline_scxml(event_start_);
    if (!text) return std::unexpected(text.error());
    // This parse serves as a check: the chart is dropped and the assign keeps the source text. The
    // text is moved out only afterwards, because the parser reads it through a view.
    auto chart = parse_inline_scxml(depth_, *text);
    if (!chart) return std::unexpected(chart.error());
    open_assign_->content = std::move(*text);
    return {};
  }
  if (e.depth != 0) {
    // Only the document element may set the chart's own attributes.
    return std::unexpected(E::MisplacedElement{"scxml", "non-invoke-or-assign"});
  }
  for (const auto& attribute : e.attributes) {
    if (attribute.name == "name") {
      name_ = attribute.value;
    } else if (attribute.name == "initial") {
      initial_ = attribute.value;
    } else if (attribute.name == "datamodel") {
      datamodel_ = attribute.value;
    } else if (attribute.name == "binding") {
      binding_ = attribute.value;
    }
  }
  root_seen_ = true;
  return {};
}

// Whatever a branch sets or pushes here stays in force until on_end undoes it, so a new flag or
// stack entry needs its counterpart there. Names without a branch end the reading with
// UnknownElement.
Result ScxmlParser::on_start(const XmlEvent& e) {
  const std::string& n = e.name;
  if (n == "scxml") return start_scxml(e);
  if (n == "state") {
    open_state(e, RawKind::State);
    return {};
  }
  if (n == "parallel") {
    open_state(e, RawKind::Parallel);
    return {};
  }
  if (n == "final") {
    open_state(e, RawKind::Final);
    return {};
  }
  if (n == "history") {
    open_state(e, RawKind::History);
    return read_history_type(e);
  }
  if (n == "initial") {
    in_initial_ = true;
    return {};
  }
  if (n == "transition") return open_transition(e, true);
  if (n == "onentry" || n == "onexit") {
    // The context tells push_action where to put the actions that follow, and it stays set until
    // the end tag puts it back to None.
    context_ = n == "onentry" ? ActionContext::OnEntry : ActionContext::OnExit;
    block_start(n == "onentry");
    return {};
  }
  if (n == "finalize") {
    context_ = ActionContext::Finalize;
    return {};
  }
  if (n == "datamodel") {
    in_datamodel_ = true;
    return {};
  }
  if (n == "data") return start_data(e);
  if (n == "donedata") {
    in_donedata_ = true;
    return {};
  }
  if (n == "content") return start_content(e);
  if (n == "script") return start_script();
  if (n == "if") {
    auto guard = guard_from_cond(read_attr(e, "cond"));
    if (!guard) return std::unexpected(guard.error());
    // An if opens with one branch, made of its own cond and an empty action list. end_if later
    // takes the whole list of branches from this stack entry.
    compound_stack_.push_back(
        CompoundBuilder{CompoundBuilder::If{{IfBranch{std::move(*guard), {}}}}});
    return {};
  }
  if (n == "elseif") return handle_elseif(e);
  if (n == "else") return handle_else();
  if (n == "foreach") {
    open_foreach(e);
    return {};
  }
  if (n == "send") return open_send(e);
  if (n == "param") {
    add_param(e);
    return {};
  }
  // A cancel is complete from its attributes alone, so its action is pushed now and on_end has no
  // branch for it.
  if (n == "cancel") return action_cancel(e);
  if (n == "assign") {
    // The assign is held open because its value may still come from a nested document, which
    // start_scxml stores in it.
    open_assign_ = read_assign_attrs(e);
    return {};
  }
  if (n == "invoke") return open_invoke(e);
  return std::unexpected(E::UnknownElement{e.qname});
}

// Handles self-closing elements. Branches that open something also do the closing work at once,
// since on_end is not relied on for them.
Result ScxmlParser::on_empty(const XmlEvent& e) {
  const std::string& n = e.name;
  if (n == "state" || n == "parallel" || n == "final") {
    open_state(e, n == "state"      ? RawKind::State
                  : n == "parallel" ? RawKind::Parallel
                                    : RawKind::Final);
    // Without this pop, the next sibling would be read while this state still counted as the
    // current one.
    pop_state();
    return {};
  }
  if (n == "history") {
    open_state(e, RawKind::History);
    auto ok = read_history_type(e);
    // Popped before the result is returned, so the stack stays balanced even when the history type
    // is refused.
    pop_state();
    return ok;
  }
  // These have no effect when empty. Setting in_initial_, the context or in_donedata_ here would
  // leave it set for the elements that follow.
  if (n == "initial" || n == "finalize" || n == "donedata") return {};
  // Passing false says that no end tag will come to complete the transition.
  if (n == "transition") return open_transition(e, false);
  if (n == "datamodel") {
    in_datamodel_ = false;
    return {};
  }
  if (n == "data") return empty_data(e);
  if (n == "content") {
    empty_content(e);
    return {};
  }
  if (n == "script") return empty_script();
  if (n == "raise") return empty_raise(e);
  if (n == "log") return empty_log(e);
  if (n == "elseif") return handle_elseif(e);
  if (n == "else") return handle_else();
  if (n == "foreach") {
    open_foreach(e);
    return close_foreach();
  }
  if (n == "send") {
    if (auto ok = open_send(e); !ok) return ok;
    return close_send();
  }
  if (n == "param") {
    add_param(e);
    return {};
  }
  if (n == "cancel") return action_cancel(e);
  if (n == "assign") return finish_assign(read_assign_attrs(e));
  if (n == "invoke") {
    if (auto ok = open_invoke(e); !ok) return ok;
    close_invoke();
    return {};
  }
  // Unknown names, and scxml, onentry, onexit and if, which mean nothing when empty.
  return std::unexpected(E::UnknownElement{e.qname});
}

// Undoes what on_start set up. Names without a branch, such as param and cancel, did their work at
// the start tag and pass through without error.
Result ScxmlParser::on_end(const XmlEvent& e) {
  const std::string& n = e.name;
  if (is_state_element(n)) {
    pop_state();
  } else if (n == "initial") {
    end_initial();
  } else if (n == "transition") {
    end_transition();
  } else if (n == "onentry" || n == "onexit" || n == "finalize") {
    context_ = ActionContext::None;
  } else if (n == "datamodel") {
    in_datamodel_ = false;
  } else if (n == "data") {
    // With no data collection in progress the end tag is ignored; content is handled the same way
    // below.
    if (in_data_) return end_data();
  } else if (n == "content") {
    if (in_content_) return end_content();
  } else if (n == "script") {
    return end_script();
  } else if (n == "donedata") {
    in_donedata_ = false;
  } else if (n == "if") {
    return end_if();
  } else if (n == "foreach") {
    return close_foreach();
  } else if (n == "send") {
    return close_send();
  } else if (n == "assign") {
    if (open_assign_) {
      // The member is emptied before finish_assign runs. An assign left open would make
      // start_scxml treat a later nested document as its content.
      OpenAssign assign = std::move(*open_assign_);
      open_assign_.reset();
      return finish_assign(std::move(assign));
    }
  } else if (n == "invoke") {
    close_invoke();
  }
  return {};
}

// Closes the innermost compound element, which has to be an if.
Result ScxmlParser::end_if() {
  if (compound_stack_.empty()) {
    return std::unexpected(E::MisplacedElement{"if", "no-compound-context"});
  }
  CompoundBuilder top = std::move(compound_stack_.back());
  // The entry is popped before push_action, so the finished if goes to whatever encloses it and
  // not into itself.
  compound_stack_.pop_back();
  auto* builder = std::get_if<CompoundBuilder::If>(&top.kind);
  if (builder == nullptr) return std::unexpected(E::MisplacedElement{"if", "non-if-compound"});
  return push_action(Action::If{std::move(builder->branches)});
}

// A missing event attribute gives an empty event name, and the raised event carries null as its
// data.
Result ScxmlParser::empty_raise(const XmlEvent& e) {
  return push_action(Action::Raise{read_attr(e, "event").value_or(""), Value::null()});
}

// The text of expr overwrites label in either order, because label is taken only while the text is
// empty. With label "a" and expr "'b'" the result is b; with an empty expr placed first, the label
// is used.
Result ScxmlParser::empty_log(const XmlEvent& e) {
  std::string text;
  for (const auto& attribute : e.attributes) {
    if (attribute.name == "label") {
      if (text.empty()) text = attribute.value;
    } else if (attribute.name == "expr") {
      // A JSON string is logged decoded, with its escapes resolved. Other JSON values, such as 5,
      // go to the branch below and are logged as written.
      auto value = data_model::value_from_json_text(attribute.value);
      if (value && value->as_string() != nullptr) {
        text = *value->as_string();
      } else {
        // Nothing is evaluated here: 'hello' in single quotes becomes hello, and x + 1 is logged
        // as it stands. Whole runs of quotes are removed from both ends.
        std::string_view v = attribute.value;
        while (!v.empty() && (v.front() == '\'' || v.front() == '"')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == '\'' || v.back() == '"')) v.remove_suffix(1);
        text = std::string(v);
      }
    }
  }
  return push_action(Action::Log{std::move(text)});
}

// Names the error kind followed by its fields. The doubled braces are fmt's escape for one literal
// brace.
std::string ScxmlParseError::debug_text() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, Xml>) {
          return fmt::format("Xml {{ reason: {} }}", fenk_common::quoted(e.reason));
        } else if constexpr (std::is_same_v<T, MissingScxmlRoot>) {
          return "MissingScxmlRoot";
        } else if constexpr (std::is_same_v<T, MissingStateId>) {
          return "MissingStateId";
        } else if constexpr (std::is_same_v<T, UnknownTransitionTarget>) {
          return fmt::format("UnknownTransitionTarget {{ target: {} }}",
                             fenk_common::quoted(e.target));
        } else if constexpr (std::is_same_v<T, UnknownInitial>) {
          return fmt::format("UnknownInitial {{ compound: {}, initial: {} }}",
                             fenk_common::quoted(e.compound), fenk_common::quoted(e.initial));
        } else if constexpr (std::is_same_v<T, UnsupportedExpression>) {
          return fmt::format("UnsupportedExpression {{ context: {}, expr: {} }}",
                             fenk_common::quoted(e.context), fenk_common::quoted(e.expr));
        } else if constexpr (std::is_same_v<T, UnsupportedTransitionType>) {
          return fmt::format("UnsupportedTransitionType {{ value: {} }}",
                             fenk_common::quoted(e.value));
        } else if constexpr (std::is_same_v<T, UnsupportedHistoryType>) {
          return fmt::format("UnsupportedHistoryType {{ value: {} }}",
                             fenk_common::quoted(e.value));
        } else if constexpr (std::is_same_v<T, MisplacedElement>) {
          return fmt::format("MisplacedElement {{ element: {}, parent: {} }}",
                             fenk_common::quoted(e.element), fenk_common::quoted(e.parent));
        } else if constexpr (std::is_same_v<T, UnsupportedDataModel>) {
          return fmt::format("UnsupportedDataModel {{ name: {} }}", fenk_common::quoted(e.name));
        } else {
          // The last branch takes whatever is left, which has to be UnknownElement. Another
          // alternative with a name field would compile and be printed under this heading, so a
          // new kind needs its own branch above.
          return fmt::format("UnknownElement {{ name: {} }}", fenk_common::quoted(e.name));
        }
      },
      kind);
}

}  // namespace fenk_statecharts::scxml_parse
