#pragma once
// The validated chart: what the reader produces and interpreters run. A Chart is never
// changed after ChartBuilder::build made it; interpreters hold it read-only.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fenk_statecharts/action.h"
#include "fenk_statecharts/data_model.h"
#include "fenk_statecharts/guard.h"
#include "fenk_statecharts/state_id.h"
#include "fenk_statecharts/state_node.h"
#include "fenk_statecharts/transition.h"

namespace fenk_statecharts::chart {

/// A data declaration kept for a script engine (ecmascript data model only).
struct DataDecl {
  std::string id{};
  std::optional<std::string> expr{};
  std::optional<std::string> src{};
  std::optional<std::string> content{};  ///< inline content of the element
  friend bool operator==(const DataDecl&, const DataDecl&) = default;
};

/// A validated statechart: every state number it refers to exists.
struct Chart {
  std::string name{};
  StateId initial{};                        ///< first of `initial_states`; always in `states`
  std::map<StateId, StateNode> states{};    ///< every state, history pseudo-states included
  data_model::DataModel data_model{};       ///< literal initial values (null and typed models)
  std::string datamodel{};                  ///< "null", "ecmascript" or "fenk-typed"
  std::vector<DataDecl> data_decls{};       ///< top-level declarations (ecmascript only)
  std::vector<std::string> init_scripts{};  ///< run once at session start
  std::map<StateId, std::vector<Action>> initial_content{};  ///< initial transition content
  /// All targets of a compound's initial, where that initial names two or more states.
  std::map<StateId, std::vector<StateId>> initial_targets{};
  std::vector<StateId> initial_states{};  ///< the top-level initial list, document order
  std::string binding{};                  ///< "early" by default
  std::map<StateId, std::vector<DataDecl>> state_data_decls{};

  /// One more than the largest state number (wrapping in 32 bits); 1 without states.
  StateId next_state_id() const;

  /// The state stored under `id`, or null pointer when there is none.
  const StateNode* state(StateId id) const;

  friend bool operator==(const Chart&, const Chart&) = default;
};

}  // namespace fenk_statecharts::chart
