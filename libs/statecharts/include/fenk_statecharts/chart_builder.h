#pragma once
// Collecting the pieces of a chart and validating them into a Chart.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fenk_statecharts/chart.h"

namespace fenk_statecharts::chart {

/// Why ChartBuilder::build refused a chart. `text()` is the display form.
struct ChartError {
  struct NoInitial {
    friend bool operator==(NoInitial, NoInitial) { return true; }
  };
  struct InitialNotInStates {
    StateId initial{};
    friend bool operator==(InitialNotInStates, InitialNotInStates) = default;
  };
  struct MissingTarget {
    StateId source{};
    StateId target{};
    friend bool operator==(MissingTarget, MissingTarget) = default;
  };
  struct InitialMissing {
    StateId compound{};
    StateId initial{};
    friend bool operator==(InitialMissing, InitialMissing) = default;
  };
  struct InitialNotChild {
    StateId compound{};
    StateId initial{};
    friend bool operator==(InitialNotChild, InitialNotChild) = default;
  };
  struct ChildMissing {
    StateId compound{};
    StateId child{};
    friend bool operator==(ChildMissing, ChildMissing) = default;
  };
  struct RegionMissing {
    StateId parallel{};
    StateId region{};
    friend bool operator==(RegionMissing, RegionMissing) = default;
  };
  struct DuplicateStateId {
    StateId id{};
    friend bool operator==(DuplicateStateId, DuplicateStateId) = default;
  };
  /// A history pseudo-state whose default transition names no target: entering it
  /// would leave its parent with no active child.
  struct HistoryWithoutDefault {
    StateId history{};
    friend bool operator==(HistoryWithoutDefault, HistoryWithoutDefault) = default;
  };

  using Kind =
      std::variant<NoInitial, InitialNotInStates, MissingTarget, InitialMissing, InitialNotChild,
                   ChildMissing, RegionMissing, DuplicateStateId, HistoryWithoutDefault>;
  Kind kind;

  /// The display text, e.g. "transition from StateId(1) targets missing state StateId(9)".
  std::string text() const;
  /// The diagnostic form, e.g. `MissingTarget { source: StateId(1), target: StateId(9) }`.
  std::string debug_text() const;

  friend bool operator==(const ChartError&, const ChartError&) = default;
};

/// The data-model name a chart gets when none is given: "fenk-typed".
std::string default_datamodel();
/// The data binding a chart gets when none is given: "early".
std::string default_binding();

/// Collects states and tables and validates them into a Chart. Setters replace their
/// field and return the builder so that calls chain. The reader sets `initial`,
/// `datamodel`, `initial_states` and `binding` directly.
class ChartBuilder {
 public:
  /// A builder named `name`, data model "fenk-typed", binding "early", no initial,
  /// everything else empty.
  explicit ChartBuilder(std::string name);

  std::optional<StateId> initial{};
  std::string datamodel{};
  std::vector<StateId> initial_states{};
  std::string binding{};

  /// Stores the node under its own id. A repeated number replaces the earlier node and is
  /// remembered; build() then refuses the chart.
  ChartBuilder& state(StateNode node);
  ChartBuilder& data_decls(std::vector<DataDecl> list);
  ChartBuilder& data_model(data_model::DataModel model);
  ChartBuilder& init_scripts(std::vector<std::string> list);
  ChartBuilder& initial_content(std::map<StateId, std::vector<Action>> map);
  ChartBuilder& initial_targets(std::map<StateId, std::vector<StateId>> map);
  ChartBuilder& state_data_decls(std::map<StateId, std::vector<DataDecl>> map);

  /// Numbers given to state() while a state with that number was already stored, in the
  /// order the repeats happened.
  const std::vector<StateId>& duplicate_ids() const { return duplicate_ids_; }

  /// Validates and assembles the chart. Checks in order, stopping at the first failure:
  /// an initial is set; no repeated numbers; the initial exists; every transition target
  /// of atomic, compound and parallel states exists; then per state in number order:
  /// a compound's initial exists and is its descendant (with every extra initial target),
  /// its children exist; a parallel's regions exist; a history's default names a target.
  std::expected<Chart, ChartError> build() &&;

 private:
  Chart chart_{};
  std::vector<StateId> duplicate_ids_{};
};

}  // namespace fenk_statecharts::chart
