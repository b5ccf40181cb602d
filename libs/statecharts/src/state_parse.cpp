// State elements, transitions and the assembly of the chart at the end of the document.

#include <fmt/core.h>

#include <set>

#include "fenk_common/text.h"
#include "scxml_parser.h"

namespace fenk_statecharts::scxml_parse {
namespace {

using E = ScxmlParseError;
using chart::ChartBuilder;
using chart::StateNode;
using chart::Transition;

// Joins names with single spaces, so that a and b become "a b". finalise splits this text again
// when it resolves the initial states.
std::string join(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& piece : pieces) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

chart::InvokeSpec to_invoke_spec(RawInvoke raw) {
  chart::InvokeSpec spec;
  spec.id = std::move(raw.id);
  spec.type = std::move(raw.type);
  // Without content the spec keeps its default, since only this field has to be unwrapped from an
  // optional.
  if (raw.content) spec.content = std::move(*raw.content);
  spec.autoforward = raw.autoforward;
  spec.idlocation = std::move(raw.idlocation);
  spec.params = std::move(raw.params);
  spec.finalize = std::move(raw.finalize);
  spec.src = std::move(raw.src);
  spec.srcexpr = std::move(raw.srcexpr);
  spec.content_expr = std::move(raw.content_expr);
  return spec;
}

}  // namespace

// Registers the state under its id, links it to its parent and makes it the current one.
// References between states stay plain text until finalise, because a document may name a state
// before it is opened.
void ScxmlParser::open_state(const XmlEvent& e, RawKind kind) {
  std::optional<std::string> id;
  std::optional<std::string> initial;
  for (const auto& attribute : e.attributes) {
    if (attribute.name == "id") {
      id = attribute.value;
    } else if (attribute.name == "initial") {
      initial = attribute.value;
    }
  }
  // Numbers follow document order and start at 1, so the first state is 1 and sits at index 0.
  // Number 0 stays unused, and finalise relies on that for history states without a default.
  StateId number{static_cast<uint32_t>(raw_states_.size() + 1)};
  if (!id) {
    // A third state without an id becomes __gen_state_3. If that name is already taken, or listed
    // in declared_ids_, underscores are added until it is free.
    std::string generated = fmt::format("__gen_state_{}", number.value);
    while (ids_.contains(generated) || declared_ids_.contains(generated)) generated += '_';
    id = std::move(generated);
  }
  ids_[*id] = number;
  // The parent is looked up before the new state goes on the stack, or the state would become its
  // own child. The pointer must not be used after the push into raw_states_, which may move the
  // elements.
  if (RawState* parent = current_state()) parent->children.push_back(*id);
  RawState state;
  state.id = std::move(*id);
  state.kind = kind;
  state.initial = std::move(initial);
  raw_states_.push_back(std::move(state));
  // The stack holds indices rather than pointers, so it stays valid while raw_states_ grows.
  state_stack_.push_back(raw_states_.size() - 1);
}

// Works on the state opened last, so it must be called right after open_state. Without a type
// attribute the default of the raw state stays.
Result ScxmlParser::read_history_type(const XmlEvent& e) {
  RawState& state = raw_states_.back();
  for (const auto& attribute : e.attributes) {
    if (attribute.name != "type") continue;
    if (attribute.value == "shallow") {
      state.history_kind = HistoryKind::Shallow;
    } else if (attribute.value == "deep") {
      state.history_kind = HistoryKind::Deep;
    } else {
      return std::unexpected(E::UnsupportedHistoryType{attribute.value});
    }
  }
  return {};
}

// Reads the attributes and decides where the transition goes. A pending one waits for its actions
// until end_transition. One inside an initial element leaves only its targets, and any other is
// added to the current state at once.
Result ScxmlParser::open_transition(const XmlEvent& e, bool pending) {
  RawTransition transition;
  for (const auto& attribute : e.attributes) {
    if (attribute.name == "event") {
      transition.event = attribute.value;
    } else if (attribute.name == "cond") {
      transition.cond = attribute.value;
    } else if (attribute.name == "target") {
      // One attribute can name several targets: "a b" gives two entries, in the written order.
      for (auto piece : fenk_common::split_white_space(attribute.value)) {
        transition.targets.emplace_back(piece);
      }
    } else if (attribute.name == "type") {
      if (attribute.value == "external") {
        transition.internal = false;
      } else if (attribute.value == "internal") {
        transition.internal = true;
      } else {
        return std::unexpected(E::UnsupportedTransitionType{attribute.value});
      }
    }
  }
  if (state_stack_.empty()) {
    // A transition belongs to the state it stands in; outside every state it would be
    // lost, even inside an initial element, which only a state can have.
    return std::unexpected(E::MisplacedElement{"transition", "scxml"});
  }
  if (pending) {
    // in_initial_ is not tested here, because end_transition does it once the actions are known.
    pending_transition_ = std::move(transition);
    context_ = ActionContext::Transition;
  } else if (in_initial_) {
    if (!transition.targets.empty()) initial_text_ = join(transition.targets);
  } else {
    current_state()->transitions.push_back(std::move(transition));
  }
  return {};
}

// Stores the transition that open_transition left pending. Without one it only resets the action
// context, so it also suits transitions that were stored at once.
void ScxmlParser::end_transition() {
  if (pending_transition_) {
    RawTransition transition = std::move(*pending_transition_);
    // Moving out of an optional leaves it engaged, so it has to be reset, or the next call would
    // store an emptied transition.
    pending_transition_.reset();
    RawState* state = current_state();
    if (in_initial_) {
      if (!transition.targets.empty()) initial_text_ = join(transition.targets);
      // The actions are kept even when the transition named no target.
      if (state != nullptr) state->initial_actions = std::move(transition.actions);
    } else if (state != nullptr) {
      state->transitions.push_back(std::move(transition));
    }
  }
  context_ = ActionContext::None;
}

// Targets from the initial element replace an initial attribute read by open_state. If the element
// named none, the attribute stays in force.
void ScxmlParser::end_initial() {
  std::optional<std::string> text = std::move(initial_text_);
  initial_text_.reset();
  if (text) {
    if (RawState* state = current_state()) state->initial = std::move(*text);
  }
  in_initial_ = false;
}

// Resolves all names to numbers and builds the chart. The first unknown name or bad guard ends it
// with an error. It moves the contents out of the parser's raw data, so it can be used only once
// per document.
std::expected<Chart, ScxmlParseError> ScxmlParser::finalise() {
  std::set<std::string_view> children;
  for (const auto& state : raw_states_)
    children.insert(state.children.begin(), state.children.end());
  std::optional<std::string> root_initial = initial_;
  if (!root_initial) {
    // Without an initial attribute on the root, the first state in document order that is nobody's
    // child is taken. In a document without states none is found, and the next check reports it.
    for (const auto& state : raw_states_) {
      if (!children.contains(state.id)) {
        root_initial = state.id;
        break;
      }
    }
  }
  if (!root_initial) return std::unexpected(E::MissingScxmlRoot{});
  std::vector<StateId> initial_list;
  for (auto piece : fenk_common::split_white_space(*root_initial)) {
    auto it = ids_.find(piece);
    if (it == ids_.end()) return std::unexpected(E::UnknownTransitionTarget{std::string(piece)});
    initial_list.push_back(it->second);
  }
  // Reached when the attribute held nothing but white space.
  if (initial_list.empty()) return std::unexpected(E::MissingScxmlRoot{});

  ChartBuilder builder(name_);
  builder.initial = initial_list.front();
  builder.datamodel = datamodel_.value_or(chart::default_datamodel());

  std::map<StateId, std::vector<Action>> initial_content;
  std::map<StateId, std::vector<StateId>> initial_targets;
  std::map<StateId, std::vector<DataDecl>> state_data_decls;
  // Cannot miss for the states in this loop, because open_state entered each of their ids.
  auto lookup = [this](const std::string& id) { return ids_.at(id); };

  for (auto& raw : raw_states_) {
    StateId id = lookup(raw.id);
    if (!raw.initial_actions.empty()) initial_content[id] = std::move(raw.initial_actions);
    if (!raw.data_decls.empty()) state_data_decls[id] = std::move(raw.data_decls);
    std::vector<Action> on_entry = into_blocks(std::move(raw.on_entry), raw.on_entry_starts);
    std::vector<Action> on_exit = into_blocks(std::move(raw.on_exit), raw.on_exit_starts);

    std::vector<Transition> transitions;
    // Targets and guards are resolved for every kind of state, even for a final state, whose node
    // takes no transitions. An unknown target there still fails the document.
    for (auto& t : raw.transitions) {
      Transition transition;
      for (const auto& target : t.targets) {
        auto it = ids_.find(target);
        if (it == ids_.end()) return std::unexpected(E::UnknownTransitionTarget{target});
        transition.targets.push_back(it->second);
      }
      auto guard = guard_from_cond(t.cond);
      if (!guard) return std::unexpected(guard.error());
      transition.event = std::move(t.event);
      transition.cond = std::move(*guard);
      transition.internal = t.internal;
      transition.actions = std::move(t.actions);
      transitions.push_back(std::move(transition));
    }
    std::vector<chart::InvokeSpec> invokes;
    for (auto& invoke : raw.invokes) invokes.push_back(to_invoke_spec(std::move(invoke)));

    std::vector<StateId> child_ids;
    for (const auto& child : raw.children) {
      auto it = ids_.find(child);
      if (it == ids_.end()) return std::unexpected(E::UnknownTransitionTarget{child});
      child_ids.push_back(it->second);
    }

    StateNode node;
    switch (raw.kind) {
      case RawKind::State:
        // Having children is what makes a state compound. On a state without children the initial
        // text is not looked at, so it raises no error either.
        if (!child_ids.empty()) {
          // Without an initial text the first child in document order is entered.
          StateId initial = child_ids.front();
          if (raw.initial) {
            auto pieces = fenk_common::split_white_space(*raw.initial);
            if (pieces.empty()) return std::unexpected(E::UnknownInitial{raw.id, *raw.initial});
            std::vector<StateId> targets;
            for (auto piece : pieces) {
              auto it = ids_.find(piece);
              if (it == ids_.end()) {
                return std::unexpected(E::UnknownInitial{raw.id, std::string(piece)});
              }
              targets.push_back(it->second);
            }
            initial = targets.front();
            // The node holds a single initial state, so longer lists go to a separate map. "b c"
            // gives b in the node and b, c in the map, while "b" alone adds no entry. The first
            // target was copied before this move.
            if (targets.size() >= 2) initial_targets[id] = std::move(targets);
          }
          node = StateNode::Compound{id,
                                     raw.id,
                                     std::move(child_ids),
                                     initial,
                                     std::move(on_entry),
                                     std::move(on_exit),
                                     std::move(transitions),
                                     std::move(invokes)};
        } else {
          node = StateNode::Atomic{id,
                                   raw.id,
                                   std::move(on_entry),
                                   std::move(on_exit),
                                   std::move(transitions),
                                   std::move(invokes)};
        }
        break;
      case RawKind::Parallel:
        node = StateNode::Parallel{id,
                                   raw.id,
                                   std::move(child_ids),
                                   std::move(on_entry),
                                   std::move(on_exit),
                                   std::move(transitions),
                                   std::move(invokes)};
        break;
      case RawKind::Final:
        node = StateNode::Final{id,
                                raw.id,
                                std::move(on_entry),
                                std::move(on_exit),
                                std::move(raw.done_content),
                                std::move(raw.done_params),
                                std::move(raw.done_content_expr)};
        break;
      case RawKind::History: {
        // Only the first transition of a history state matters: its first target and its actions
        // become the default. If it names no target, the default stays 0, a number open_state
        // never gives out.
        StateNode::History history{id, raw.id, raw.history_kind, StateId{0}, {}};
        if (!transitions.empty()) {
          if (!transitions.front().targets.empty()) {
            history.default_target = transitions.front().targets.front();
          }
          history.default_actions = std::move(transitions.front().actions);
        }
        node = std::move(history);
        break;
      }
    }
    builder.state(std::move(node));
  }

  // The builder keeps its own defaults for data values, declarations and scripts that are empty.
  if (!data_values_.values.empty()) builder.data_model(data_values_);
  if (!data_decls_.empty()) builder.data_decls(std::move(data_decls_));
  if (!scripts_.empty()) builder.init_scripts(std::move(scripts_));
  builder.initial_content(std::move(initial_content));
  builder.initial_targets(std::move(initial_targets));
  builder.initial_states = std::move(initial_list);
  // A missing binding becomes empty text, which the session treats as early binding.
  builder.binding = binding_.value_or("");
  builder.state_data_decls(std::move(state_data_decls));
  auto chart = std::move(builder).build();
  // A chart the builder rejects is reported as an XML error carrying the builder's text.
  if (!chart) return std::unexpected(E::Xml{chart.error().text()});
  return std::move(*chart);
}

}  // namespace fenk_statecharts::scxml_parse
