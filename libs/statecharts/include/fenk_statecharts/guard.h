#pragma once
// Transition and branch conditions.

#include <string>
#include <type_traits>
#include <variant>

#include "fenk_statecharts/box.h"
#include "fenk_statecharts/data_model.h"

namespace fenk_statecharts::chart {

/// A condition. Variable-naming forms hold the name as written in the condition; literal
/// operands are data-model values. The reader produces Always, Eq, Ne, Lt, Gt, Truthy, In
/// and Script; the other forms exist for charts built by other means.
struct Guard {
  using Value = data_model::Value;

  struct Always {
    friend bool operator==(Always, Always) { return true; }
  };
  struct Never {
    friend bool operator==(Never, Never) { return true; }
  };
  struct Eq {
    std::string name{};
    Value value{};
    friend bool operator==(const Eq&, const Eq&) = default;
  };
  struct Ne {
    std::string name{};
    Value value{};
    friend bool operator==(const Ne&, const Ne&) = default;
  };
  struct Lt {
    std::string name{};
    Value value{};
    friend bool operator==(const Lt&, const Lt&) = default;
  };
  struct Gt {
    std::string name{};
    Value value{};
    friend bool operator==(const Gt&, const Gt&) = default;
  };
  struct Truthy {
    std::string name{};
    friend bool operator==(const Truthy&, const Truthy&) = default;
  };
  /// The value of variable `item` equals an element of the array in variable `array`.
  struct Contains {
    std::string array{};
    std::string item{};
    friend bool operator==(const Contains&, const Contains&) = default;
  };
  struct And {
    Box<Guard> left;
    Box<Guard> right;
    friend bool operator==(const And&, const And&);
  };
  struct Or {
    Box<Guard> left;
    Box<Guard> right;
    friend bool operator==(const Or&, const Or&);
  };
  struct Not {
    Box<Guard> inner;
    friend bool operator==(const Not&, const Not&);
  };
  /// A state whose document id is `state` is active.
  struct In {
    std::string state{};
    friend bool operator==(const In&, const In&) = default;
  };
  /// An expression for the script engine.
  struct Script {
    std::string expr{};
    friend bool operator==(const Script&, const Script&) = default;
  };

  /// The forms, in tag order.
  using Form =
      std::variant<Always, Never, Eq, Ne, Lt, Gt, Truthy, Contains, And, Or, Not, In, Script>;
  Form form;

  Guard() = default;
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, Guard>) Guard(T&& f)
      : form(std::forward<T>(f)) {}  // NOLINT: implicit from any form

  friend bool operator==(const Guard&, const Guard&);
};

/// A Rust-Debug-like form for diagnostics and test output, e.g. `Eq { name: "x", value:
/// Number(1.0) }`.
std::string debug_text(const Guard& guard);

}  // namespace fenk_statecharts::chart
