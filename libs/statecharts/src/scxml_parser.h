#pragma once
// The SCXML reader's state and handlers. One ScxmlParser reads one document (an inline
// child document gets a parser of its own) in a single forward pass over the XML events;
// element handlers fill the raw records below and `finalise` turns them into a Chart.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fenk_statecharts/chart.h"
#include "fenk_statecharts/chart_builder.h"
#include "fenk_statecharts/scxml_parse.h"
#include "fenk_statecharts/xml_pull.h"

namespace fenk_statecharts::scxml_parse {

using chart::Action;
using chart::Chart;
using chart::DataDecl;
using chart::Guard;
using chart::HistoryKind;
using chart::IfBranch;
using chart::SendParam;
using chart::StateId;
using data_model::Value;
using xml_pull::XmlEvent;

using Result = std::expected<void, ScxmlParseError>;

enum class RawKind : uint8_t { State, Parallel, Final, History };

/// Where executable content goes when no if or foreach is open. Not a stack: an opening
/// element sets it, its end tag sets it back to None.
enum class ActionContext : uint8_t { OnEntry, OnExit, Transition, Finalize, None };

struct RawTransition {
  std::vector<std::string> targets;
  std::vector<Action> actions;
  std::optional<std::string> event;
  std::optional<std::string> cond;
  bool internal = false;
};

struct RawInvoke {
  std::string id;
  std::string type = "scxml";
  std::optional<Chart> content;
  bool autoforward = false;
  std::string idlocation;
  std::vector<SendParam> params;
  std::vector<Action> finalize;
  std::string src;
  std::string srcexpr;
  std::string content_expr;
};

struct RawState {
  std::string id;
  RawKind kind = RawKind::State;
  std::vector<std::string> children;
  std::vector<RawTransition> transitions;
  std::vector<Action> on_entry;
  std::vector<Action> on_exit;
  std::vector<size_t> on_entry_starts;
  std::vector<size_t> on_exit_starts;
  std::vector<Action> initial_actions;
  std::vector<RawInvoke> invokes;
  std::vector<DataDecl> data_decls;
  std::vector<SendParam> done_params;
  std::optional<std::string> initial;
  std::optional<std::string> done_content_expr;
  std::optional<Value> done_content;
  HistoryKind history_kind = HistoryKind::Shallow;
};

/// An open `<if>` (its branches so far) or `<foreach>` (its body so far).
struct CompoundBuilder {
  struct If {
    std::vector<IfBranch> branches;
  };
  struct Foreach {
    std::string array;
    std::string item;
    std::optional<std::string> index;
    std::vector<Action> actions;
  };
  std::variant<If, Foreach> kind;
};

/// The `<send>` being read.
struct SendBuilder {
  std::string event;
  std::string id;
  std::vector<SendParam> params;
  std::string idlocation;
  std::string eventexpr;
  std::string delayexpr;
  std::string target;
  std::string targetexpr;
  std::string type;
  std::optional<std::string> content_text;
  std::optional<std::string> content_markup;
  uint64_t delay_ms = 0;
};

/// The `<assign>` being read.
struct OpenAssign {
  std::string location;
  std::optional<std::string> expr;
  std::optional<std::string> content;
};

/// The decoded value of the element's first attribute whose local name is `name`.
std::optional<std::string> read_attr(const XmlEvent& element, std::string_view name);

/// The actions split into one Block per onentry (or onexit) element when there were two
/// or more; otherwise unchanged.
std::vector<Action> into_blocks(std::vector<Action> actions, const std::vector<size_t>& starts);

/// The text as a JSON string literal.
std::string json_string_literal(std::string_view text);

class ScxmlParser {
 public:
  /// A parser over the text at inline nesting depth `depth` (0 for the outer document).
  explicit ScxmlParser(std::string_view text, unsigned depth = 0);

  /// Reads the whole document; the first error ends the reading.
  std::expected<Chart, ScxmlParseError> parse();

  bool is_ecmascript() const { return datamodel_ && *datamodel_ == "ecmascript"; }

 private:
  // Event loop and element tables (scxml_reader.cpp).
  Result on_start(const XmlEvent& e);
  Result on_empty(const XmlEvent& e);
  Result on_end(const XmlEvent& e);
  void on_text(const std::string& text);
  Result start_scxml(const XmlEvent& e);
  Result end_of_input_checks() const;
  void block_start(bool entry);
  void pop_state();
  Result end_if();
  Result empty_raise(const XmlEvent& e);
  Result empty_log(const XmlEvent& e);
  RawState* current_state();

  // Executable content, data and conditions (executable_content.cpp).
  Result push_action(Action action);
  Result handle_else();
  Result handle_elseif(const XmlEvent& e);
  void open_foreach(const XmlEvent& e);
  Result close_foreach();
  OpenAssign read_assign_attrs(const XmlEvent& e) const;
  Result finish_assign(OpenAssign assign);
  Result declare_data(const std::string& id, std::optional<std::string> expr,
                      std::optional<std::string> src);
  std::expected<Guard, ScxmlParseError> guard_from_cond(
      const std::optional<std::string>& cond) const;

  // Send, cancel and param (send_parse.cpp).
  Result open_send(const XmlEvent& e);
  Result close_send();
  Result action_cancel(const XmlEvent& e);
  void add_param(const XmlEvent& e);

  // Invoke and inline documents (invoke_parse.cpp).
  Result open_invoke(const XmlEvent& e);
  void close_invoke();
  static std::optional<std::string> read_content_expr(const XmlEvent& e);
  std::expected<std::string, ScxmlParseError> slice_inline_scxml(size_t start);
  static std::expected<Chart, ScxmlParseError> parse_inline_scxml(unsigned depth,
                                                                  std::string_view text);

  // States, transitions and assembly (state_parse.cpp).
  void open_state(const XmlEvent& e, RawKind kind);
  Result read_history_type(const XmlEvent& e);
  Result open_transition(const XmlEvent& e, bool pending);
  void end_transition();
  void end_initial();
  std::expected<Chart, ScxmlParseError> finalise();

  // Script, data and content collection (content_collect.cpp).
  Result start_script();
  Result empty_script();
  Result end_script();
  Result start_data(const XmlEvent& e);
  Result end_data();
  Result empty_data(const XmlEvent& e);
  Result start_content(const XmlEvent& e);
  Result end_content();
  void empty_content(const XmlEvent& e);
  Result capture_inline_xml(const XmlEvent& first);

  xml_pull::XmlPullReader reader_;
  std::string_view source_;
  std::vector<RawState> raw_states_;
  std::vector<size_t> state_stack_;
  std::vector<RawInvoke> invoke_stack_;
  std::string name_ = "scxml";
  std::vector<CompoundBuilder> compound_stack_;
  std::vector<DataDecl> data_decls_;
  std::vector<std::string> scripts_;
  std::string script_buffer_;
  std::string data_buffer_;
  std::string data_id_;
  std::string content_buffer_;
  std::optional<std::string> initial_text_;
  std::optional<std::string> initial_;
  std::optional<std::string> datamodel_;
  std::optional<std::string> binding_;
  std::optional<RawTransition> pending_transition_;
  std::optional<SendBuilder> send_;
  std::optional<std::string> inline_xml_;
  std::optional<OpenAssign> open_assign_;
  size_t event_start_ = 0;
  std::map<std::string, StateId, std::less<>> ids_;
  std::set<std::string, std::less<>> declared_ids_;  // every id a state element declares
  data_model::DataModel data_values_;
  unsigned depth_ = 0;
  bool in_initial_ = false;
  bool in_datamodel_ = false;
  bool in_script_ = false;
  bool in_data_ = false;
  bool in_donedata_ = false;
  bool in_content_ = false;
  bool root_seen_ = false;
  ActionContext context_ = ActionContext::None;
};

}  // namespace fenk_statecharts::scxml_parse
