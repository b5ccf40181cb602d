// Rust-Debug-like forms of guards and actions, for diagnostics and test output.

#include <fmt/core.h>

#include "fenk_common/quote.h"
#include "fenk_statecharts/action.h"
#include "fenk_statecharts/guard.h"

namespace fenk_statecharts::chart {
namespace {

using data_model::debug_text;

// Keeps an absent text apart from an empty one: the first prints None, the second Some with empty
// quotes inside.
std::string opt(const std::optional<std::string>& text) {
  return text ? "Some(" + fenk_common::quoted(*text) + ")" : std::string("None");
}

// Prints the actions in order through debug_text, which calls back here for nested lists, so the
// whole tree is written out. An empty list gives "[]".
std::string list(const std::vector<Action>& actions) {
  std::string out = "[";
  for (size_t i = 0; i < actions.size(); ++i) {
    if (i > 0) out += ", ";
    // The prefix names the overload for actions explicitly, since the using-declaration above
    // brings in data_model::debug_text under the same name.
    out += chart::debug_text(actions[i]);
  }
  return out + "]";
}

std::string params(const std::vector<SendParam>& ps) {
  std::string out = "[";
  for (size_t i = 0; i < ps.size(); ++i) {
    if (i > 0) out += ", ";
    // Doubled braces are fmt's escape for a single one, so each entry reads SendParam { name: ...,
    // expr: ... } in the output.
    out += fmt::format("SendParam {{ name: {}, expr: {} }}", fenk_common::quoted(ps[i].name),
                       fenk_common::quoted(ps[i].expr));
  }
  return out + "]";
}

}  // namespace

// Visits the active form and recurses into nested guards, so a Not around Always prints as "Not {
// inner: Always }". Each branch spells out its field names by hand, so a renamed or added field
// has to be changed here as well.
std::string debug_text(const Guard& guard) {
  return std::visit(
      [](const auto& g) -> std::string {
        using T = std::decay_t<decltype(g)>;
        // Always and Never carry nothing to print, so they appear as the bare word without braces.
        if constexpr (std::is_same_v<T, Guard::Always>) {
          return "Always";
        } else if constexpr (std::is_same_v<T, Guard::Never>) {
          return "Never";
        } else if constexpr (std::is_same_v<T, Guard::Eq>) {
          // The name goes through quoted, while the value uses the data model's own debug form,
          // which can show its type as well as its content.
          return fmt::format("Eq {{ name: {}, value: {} }}", fenk_common::quoted(g.name),
                             debug_text(g.value));
        } else if constexpr (std::is_same_v<T, Guard::Ne>) {
          return fmt::format("Ne {{ name: {}, value: {} }}", fenk_common::quoted(g.name),
                             debug_text(g.value));
        } else if constexpr (std::is_same_v<T, Guard::Lt>) {
          return fmt::format("Lt {{ name: {}, value: {} }}", fenk_common::quoted(g.name),
                             debug_text(g.value));
        } else if constexpr (std::is_same_v<T, Guard::Gt>) {
          return fmt::format("Gt {{ name: {}, value: {} }}", fenk_common::quoted(g.name),
                             debug_text(g.value));
        } else if constexpr (std::is_same_v<T, Guard::Truthy>) {
          return fmt::format("Truthy {{ name: {} }}", fenk_common::quoted(g.name));
        } else if constexpr (std::is_same_v<T, Guard::Contains>) {
          return fmt::format("Contains {{ array: {}, item: {} }}", fenk_common::quoted(g.array),
                             fenk_common::quoted(g.item));
        } else if constexpr (std::is_same_v<T, Guard::And>) {
          // Both operands are dereferenced without a check, so an And or Or must have both sides
          // set, as guard_eval also requires.
          return fmt::format("And {{ left: {}, right: {} }}", chart::debug_text(*g.left),
                             chart::debug_text(*g.right));
        } else if constexpr (std::is_same_v<T, Guard::Or>) {
          return fmt::format("Or {{ left: {}, right: {} }}", chart::debug_text(*g.left),
                             chart::debug_text(*g.right));
        } else if constexpr (std::is_same_v<T, Guard::Not>) {
          return fmt::format("Not {{ inner: {} }}", chart::debug_text(*g.inner));
        } else if constexpr (std::is_same_v<T, Guard::In>) {
          return fmt::format("In {{ state: {} }}", fenk_common::quoted(g.state));
        } else {
          // Script is the form left over after the tests above. A new guard form without an expr
          // field fails to compile here, but one that has such a field would print as Script until
          // it gets its own branch.
          return fmt::format("Script {{ expr: {} }}", fenk_common::quoted(g.expr));
        }
      },
      guard.form);
}

// Works like the guard version, with recursion through If, Foreach and Block. A Block holding one
// Log prints as "Block { actions: [Log { text: ... }] }".
std::string debug_text(const Action& action) {
  return std::visit(
      [](const auto& a) -> std::string {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, Action::Raise>) {
          return fmt::format("Raise {{ event: {}, data: {} }}", fenk_common::quoted(a.event),
                             debug_text(a.data));
        } else if constexpr (std::is_same_v<T, Action::Assign>) {
          return fmt::format("Assign {{ location: {}, value: {} }}",
                             fenk_common::quoted(a.location), debug_text(a.value));
        } else if constexpr (std::is_same_v<T, Action::Log>) {
          return fmt::format("Log {{ text: {} }}", fenk_common::quoted(a.text));
        } else if constexpr (std::is_same_v<T, Action::Send>) {
          // The two adjacent literals form one format string, whose placeholders are filled
          // strictly in argument order. Most arguments are strings, so swapping two of them would
          // still compile and print values under the wrong labels. These strings are not optional:
          // an unset one shows as empty quotes, not as None.
          return fmt::format(
              "Send {{ event: {}, eventexpr: {}, content: {}, params: {}, delay_ms: {}, "
              "delayexpr: {}, id: {}, idlocation: {}, target: {}, targetexpr: {}, type: {} }}",
              fenk_common::quoted(a.event), fenk_common::quoted(a.eventexpr), debug_text(a.content),
              params(a.params), a.delay_ms, fenk_common::quoted(a.delayexpr),
              fenk_common::quoted(a.id), fenk_common::quoted(a.idlocation),
              fenk_common::quoted(a.target), fenk_common::quoted(a.targetexpr),
              fenk_common::quoted(a.type));
        } else if constexpr (std::is_same_v<T, Action::Cancel>) {
          return fmt::format("Cancel {{ sendid: {}, sendidexpr: {} }}",
                             fenk_common::quoted(a.sendid), fenk_common::quoted(a.sendidexpr));
        } else if constexpr (std::is_same_v<T, Action::If>) {
          // Built by hand because the number of branches varies. This is plain concatenation and
          // not a format string, so the braces here are single, unlike those in the fmt::format
          // calls.
          std::string out = "If { branches: [";
          for (size_t i = 0; i < a.branches.size(); ++i) {
            if (i > 0) out += ", ";
            // Branches appear in the order in which apply_action tests them, so the first one
            // whose condition holds is the one that would run.
            out += fmt::format("IfBranch {{ cond: {}, actions: {} }}",
                               chart::debug_text(a.branches[i].cond), list(a.branches[i].actions));
          }
          return out + "] }";
        } else if constexpr (std::is_same_v<T, Action::Foreach>) {
          // The index is the one optional name in a Foreach; opt prints None when the loop does
          // not ask for it.
          return fmt::format("Foreach {{ array: {}, item: {}, index: {}, actions: {} }}",
                             fenk_common::quoted(a.array), fenk_common::quoted(a.item),
                             opt(a.index), list(a.actions));
        } else if constexpr (std::is_same_v<T, Action::Script>) {
          return fmt::format("Script {{ source: {} }}", fenk_common::quoted(a.source));
        } else if constexpr (std::is_same_v<T, Action::ScriptAssign>) {
          return fmt::format("ScriptAssign {{ location: {}, expr: {} }}",
                             fenk_common::quoted(a.location), fenk_common::quoted(a.expr));
        } else {
          // Only Block is left here. As with guards, a new action kind that has an actions member
          // would be printed as a Block.
          return fmt::format("Block {{ actions: {} }}", list(a.actions));
        }
      },
      action.kind);
}

}  // namespace fenk_statecharts::chart
