#pragma once
// The states of a chart and the invocations they start.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "fenk_statecharts/action.h"
#include "fenk_statecharts/box.h"
#include "fenk_statecharts/data_model.h"
#include "fenk_statecharts/state_id.h"
#include "fenk_statecharts/transition.h"

namespace fenk_statecharts::chart {

struct Chart;

/// Which configuration a history pseudo-state remembers.
enum class HistoryKind : uint8_t { Shallow, Deep };

/// One invoke element: a child session started when its state is entered.
struct InvokeSpec {
  std::string id{};
  std::string type = "scxml";
  std::optional<Box<Chart>> content;  ///< the chart of an inline scxml document
  bool autoforward = false;
  std::string idlocation{};
  std::vector<SendParam> params{};  ///< namelist entries, then param elements
  std::vector<Action> finalize;
  std::string src{};
  std::string srcexpr{};
  std::string content_expr{};  ///< the expr of the invoke's content element

  friend bool operator==(const InvokeSpec&, const InvokeSpec&);
};

/// One state of a chart: atomic, compound, parallel, final or a history pseudo-state.
/// Each kind carries its own number and optional document id; `Chart::states` stores a
/// node under its own id. A final state has no transitions or invokes; a history has no
/// entry or exit content.
struct StateNode {
  struct Atomic {
    StateId id{};
    std::optional<std::string> name{};
    std::vector<Action> on_entry;
    std::vector<Action> on_exit;
    std::vector<Transition> transitions{};
    std::vector<InvokeSpec> invokes{};
    friend bool operator==(const Atomic&, const Atomic&) = default;
  };
  struct Compound {
    StateId id{};
    std::optional<std::string> name{};
    std::vector<StateId> children{};  ///< document order
    StateId initial{};                ///< the initial child
    std::vector<Action> on_entry;
    std::vector<Action> on_exit;
    std::vector<Transition> transitions{};
    std::vector<InvokeSpec> invokes{};
    friend bool operator==(const Compound&, const Compound&) = default;
  };
  struct Parallel {
    StateId id{};
    std::optional<std::string> name{};
    std::vector<StateId> children{};  ///< the regions, document order
    std::vector<Action> on_entry;
    std::vector<Action> on_exit;
    std::vector<Transition> transitions{};
    std::vector<InvokeSpec> invokes{};
    friend bool operator==(const Parallel&, const Parallel&) = default;
  };
  struct Final {
    StateId id{};
    std::optional<std::string> name{};
    std::vector<Action> on_entry;
    std::vector<Action> on_exit;
    std::optional<data_model::Value> done_content{};  ///< the donedata content
    std::vector<SendParam> done_params{};             ///< the donedata params
    std::optional<std::string> done_content_expr{};   ///< the donedata content expression
    friend bool operator==(const Final&, const Final&) = default;
  };
  struct History {
    StateId id{};
    std::optional<std::string> name{};
    HistoryKind history_kind = HistoryKind::Shallow;
    /// The first target of the default transition; 0 when there is none. 0 may also
    /// number a real state: look at `default_actions` and the kind instead.
    StateId default_target{};
    std::vector<Action> default_actions;
    friend bool operator==(const History&, const History&) = default;
  };

  /// The kinds, in tag order.
  using Kind = std::variant<Atomic, Compound, Parallel, Final, History>;
  Kind kind;

  StateNode();  // an Atomic numbered 0
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, StateNode>) StateNode(T&& k)
      : kind(std::forward<T>(k)) {}  // NOLINT: implicit from any kind

  /// The node's own number.
  StateId id() const;
  /// The node's document id, when it has one.
  const std::optional<std::string>& name() const;
  /// Entry and exit content (empty for a history).
  const std::vector<Action>& on_entry() const;
  const std::vector<Action>& on_exit() const;
  /// Transitions (empty for final and history states) and invokes (likewise).
  const std::vector<Transition>& transitions() const;
  const std::vector<InvokeSpec>& invokes() const;
  /// Children for compound and parallel states; empty otherwise.
  const std::vector<StateId>& children() const;

  bool is_atomic() const { return kind.index() == 0; }
  bool is_compound() const { return kind.index() == 1; }
  bool is_parallel() const { return kind.index() == 2; }
  bool is_final() const { return kind.index() == 3; }
  bool is_history() const { return kind.index() == 4; }

  friend bool operator==(const StateNode&, const StateNode&) = default;
};

}  // namespace fenk_statecharts::chart
