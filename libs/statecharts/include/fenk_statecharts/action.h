#pragma once
// Executable content: what entering or exiting a state or taking a transition does.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "fenk_statecharts/data_model.h"
#include "fenk_statecharts/guard.h"

namespace fenk_statecharts::chart {

/// One name/expression pair of a send, an invoke or a donedata. For a namelist entry both
/// are the variable's name; for a param element `expr` is its expr or its location.
struct SendParam {
  std::string name{};
  std::string expr{};
  friend bool operator==(const SendParam&, const SendParam&) = default;
};

struct Action;

/// One branch of an if: the else branch has Guard::Always.
struct IfBranch {
  Guard cond{};
  std::vector<Action> actions;
  friend bool operator==(const IfBranch&, const IfBranch&);
};

/// One piece of executable content. Texts that come from absent attributes are empty.
struct Action {
  using Value = data_model::Value;

  struct Raise {
    std::string event{};
    Value data{};
    friend bool operator==(const Raise&, const Raise&) = default;
  };
  /// Literal assignment (null and typed data models).
  struct Assign {
    std::string location{};
    Value value{};
    friend bool operator==(const Assign&, const Assign&) = default;
  };
  struct Log {
    std::string text{};
    friend bool operator==(const Log&, const Log&) = default;
  };
  struct Send {
    std::string event{};
    std::string eventexpr{};
    Value content{};
    std::vector<SendParam> params{};  ///< namelist entries first, then param elements
    uint64_t delay_ms = 0;
    std::string delayexpr{};
    std::string id{};
    std::string idlocation{};
    std::string target{};
    std::string targetexpr{};
    std::string type{};
    friend bool operator==(const Send&, const Send&) = default;
  };
  struct Cancel {
    std::string sendid{};
    std::string sendidexpr{};
    friend bool operator==(const Cancel&, const Cancel&) = default;
  };
  struct If {
    std::vector<IfBranch> branches;  ///< the if, each elseif, then the else
    friend bool operator==(const If&, const If&);
  };
  struct Foreach {
    std::string array{};
    std::string item{};
    std::optional<std::string> index{};
    std::vector<Action> actions;
    friend bool operator==(const Foreach&, const Foreach&);
  };
  struct Script {
    std::string source{};
    friend bool operator==(const Script&, const Script&) = default;
  };
  /// Assignment by a script expression (ecmascript data model).
  struct ScriptAssign {
    std::string location{};
    std::string expr{};
    friend bool operator==(const ScriptAssign&, const ScriptAssign&) = default;
  };
  /// The content of one onentry or onexit element, where a state has several: an error
  /// ends only its own block.
  struct Block {
    std::vector<Action> actions;
    friend bool operator==(const Block&, const Block&);
  };

  /// The variants, in tag order.
  using Kind =
      std::variant<Raise, Assign, Log, Send, Cancel, If, Foreach, Script, ScriptAssign, Block>;
  Kind kind;

  Action();  // a Raise with no event
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, Action>) Action(T&& k)
      : kind(std::forward<T>(k)) {}  // NOLINT: implicit from any variant

  friend bool operator==(const Action&, const Action&);
};

/// A Rust-Debug-like form for diagnostics and test output.
std::string debug_text(const Action& action);

}  // namespace fenk_statecharts::chart
