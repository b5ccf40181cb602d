// Executing executable content: the literal actions, if and foreach, scripts, and the
// text forms handed to a script engine.

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "fenk_statecharts/execution.h"
#include "fenk_statecharts/matching.h"
#include "node_view.h"
#include "value_ops.h"

namespace fenk_statecharts::execution {

namespace nv = node_view;

// The error becomes an event on the internal queue, so the chart can react to it in a later step;
// the caller's own flow is not interrupted.
void Interpreter::raise_error_execution() {
  queue_.push_internal(platform_error_event("error.execution"));
}

void Interpreter::raise_error_communication() {
  queue_.push_internal(platform_error_event("error.communication"));
}

// Runs the actions in order until one fails. A script error skips the rest of this block, queues
// error.execution and still reports success: if the second of three actions fails, the third does
// not run but the caller goes on. Other errors are returned. A nested Block also comes through
// here, so its script error does not stop the list around it.
ExecResult<> Interpreter::run_action_block(std::span<const Action> actions) {
  for (const Action& a : actions) {
    auto r = apply_action(a);
    if (r) continue;
    if (std::holds_alternative<ExecutionError::Script>(r.error().form)) {
      raise_error_execution();
      return {};
    }
    return r;
  }
  return {};
}

ExecResult<> Interpreter::run_entry_actions(StateId state) {
  const auto* node = chart_->state(state);
  if (node == nullptr) return std::unexpected(ExecutionError{ExecutionError::UnknownState{state}});
  if (nv::kind(*node) == nv::Kind::History) return {};
  if (auto r = run_action_block(node->on_entry()); !r) return r;
  // The done event follows the entry actions, so its content can use what they assigned. It is
  // also sent when a script error cut those actions short, as that counts as success.
  if (const auto* f = std::get_if<chart::StateNode::Final>(&node->kind)) {
    emit_done_state_event(state, f->done_content, f->done_content_expr, f->done_params);
  }
  return {};
}

ExecResult<> Interpreter::apply_effects(ActionEffects effects) {
  if (effects.raised) queue_.push_internal(std::move(*effects.raised));
  if (effects.log) log_lines_.push_back(std::move(*effects.log));
  if (effects.send) schedule_send(std::move(*effects.send));
  // Removes every pending send with this id, not just the first.
  if (effects.cancel) {
    std::erase_if(pending_sends_,
                  [&](const clock::PendingSend& p) { return p.sendid == *effects.cancel; });
  }
  return {};
}

ExecResult<> Interpreter::apply_action(const Action& action) {
  return std::visit(
      [&](const auto& a) -> ExecResult<> {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, chart::Action::Raise> ||
                      std::is_same_v<T, chart::Action::Assign> ||
                      std::is_same_v<T, chart::Action::Log>) {
          // An Assign changes data_model_ inside apply_literal; the other two come back as
          // effects, which apply_effects then carries out.
          return apply_effects(apply_literal(action, data_model_));
        } else if constexpr (std::is_same_v<T, chart::Action::Send>) {
          return send_action(a);
        } else if constexpr (std::is_same_v<T, chart::Action::Cancel>) {
          if (a.sendidexpr.empty()) {
            // An empty send id names nothing: it must not sweep away every pending
            // send that was scheduled without an id.
            if (a.sendid.empty()) return {};
            return apply_effects(apply_literal(action, data_model_));
          }
          auto v = evaluate(a.sendidexpr);
          if (!v) return std::unexpected(std::move(v.error()));
          const std::string* id = value_ops::as_string(*v);
          // A result that is not a string, or is empty, cancels nothing. When sendidexpr is given,
          // the literal sendid is not consulted.
          if (id != nullptr && !id->empty()) {
            std::erase_if(pending_sends_,
                          [&](const clock::PendingSend& p) { return p.sendid == *id; });
          }
          return {};
        } else if constexpr (std::is_same_v<T, chart::Action::If>) {
          for (const chart::IfBranch& branch : a.branches) {
            // The active names are read afresh for each branch, so an In condition sees the
            // configuration as it is now, even in the middle of exits or entries.
            auto holds = eval_guard_dispatch(engine_.get(), data_model_, chart_->datamodel,
                                             active_names(), branch.cond);
            if (!holds) return std::unexpected(std::move(holds.error()));
            if (!*holds) continue;
            for (const Action& inner : branch.actions) {
              // Called directly and not through run_action_block, so a script error leaves the If
              // and also ends the block that contains it.
              if (auto r = apply_action(inner); !r) return r;
            }
            return {};
          }
          return {};
        } else if constexpr (std::is_same_v<T, chart::Action::Foreach>) {
          return engine_ ? foreach_with_engine(a) : foreach_literal(a);
        } else if constexpr (std::is_same_v<T, chart::Action::Script>) {
          if (!engine_) return std::unexpected(no_engine());
          if (auto r = engine_->run_script(a.source); !r)
            return std::unexpected(script_err(std::move(r.error())));
          return {};
        } else if constexpr (std::is_same_v<T, chart::Action::ScriptAssign>) {
          if (!engine_) return std::unexpected(no_engine());
          if (auto r = engine_->assign(a.location, a.expr); !r) {
            return std::unexpected(script_err(std::move(r.error())));
          }
          return {};
        } else {
          // A new action kind fails to compile here until it gets a branch of its own.
          static_assert(std::is_same_v<T, chart::Action::Block>);
          return run_action_block(a.actions);
        }
      },
      action.kind);
}

// A missing variable or one that is not an array means no iterations and no error, whereas
// foreach_with_engine queues error.execution in that case. The item and index variables keep their
// last values after the loop.
ExecResult<> Interpreter::foreach_literal(const chart::Action::Foreach& each) {
  auto it = data_model_.values.find(each.array);
  if (it == data_model_.values.end()) return {};
  const auto* elems = value_ops::as_array(it->second);
  if (elems == nullptr) return {};
  const std::vector<Value> items = *elems;  // the loop sees the array as it was
  for (std::size_t i = 0; i < items.size(); ++i) {
    data_model_.set(each.item, items[i]);
    if (each.index) data_model_.set(*each.index, value_ops::number_value(static_cast<double>(i)));
    for (const Action& inner : each.actions) {
      if (auto r = apply_action(inner); !r) return r;
    }
  }
  return {};
}

ExecResult<> Interpreter::foreach_with_engine(const chart::Action::Foreach& each) {
  // The expression yields -1 for anything but an array, so one number carries both the check and
  // the length. The parentheses keep an expression such as "a || b" whole.
  auto len = engine_->evaluate_expression(
      fmt::format("Array.isArray({0}) ? ({0}).length : -1", each.array));
  const double* n = len ? value_ops::as_number(*len) : nullptr;
  // Written as a negated comparison so that NaN is caught as well as -1. The function then returns
  // success, so the actions after the loop still run.
  if (n == nullptr || !(*n >= 0)) {
    raise_error_execution();
    return {};
  }
  // As a double this literal rounds to 2^64, the first value that the cast could not hold.
  const std::uint64_t count =
      *n >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(*n);
  // The count is fixed up front, but each item is read from the array expression on its pass, as
  // "(xs)[0]", then "(xs)[1]". A body that appends does not lengthen the loop, while one that
  // changes later elements affects what they deliver; the literal loop works on a copy instead.
  for (std::uint64_t i = 0; i < count; ++i) {
    if (auto r = engine_->assign(each.item, fmt::format("({})[{}]", each.array, i)); !r) {
      return std::unexpected(script_err(std::move(r.error())));
    }
    if (each.index) {
      if (auto r = engine_->assign(*each.index, std::to_string(i)); !r) {
        return std::unexpected(script_err(std::move(r.error())));
      }
    }
    for (const Action& inner : each.actions) {
      if (auto r = apply_action(inner); !r) return r;
    }
  }
  return {};
}

// Has no access to the queues: it writes assignments straight into the variables and returns the
// rest as effects for the caller to apply. Kinds not listed here yield empty effects.
ActionEffects apply_literal(const Action& action, DataModel& variables) {
  ActionEffects fx;
  if (const auto* a = std::get_if<chart::Action::Raise>(&action.kind)) {
    Event e;
    e.name = a->event;
    e.data = a->data;
    e.type = event::EventType::Internal;
    fx.raised = std::move(e);
  } else if (const auto* a = std::get_if<chart::Action::Assign>(&action.kind)) {
    variables.set(a->location, a->value);
  } else if (const auto* a = std::get_if<chart::Action::Log>(&action.kind)) {
    fx.log = a->text;
  } else if (const auto* a = std::get_if<chart::Action::Send>(&action.kind)) {
    Event e;
    e.name = a->event;
    e.data = a->content;
    e.sendid = a->id;
    // An internal target is raised at once, so delay_ms plays no part; other targets go to the
    // scheduler with their delay.
    if (a->target == "#_internal") {
      e.type = event::EventType::Internal;
      fx.raised = std::move(e);
    } else {
      e.type = event::EventType::External;
      fx.send = clock::ScheduledSend{std::move(e), a->id, a->delay_ms};
    }
  } else if (const auto* a = std::get_if<chart::Action::Cancel>(&action.kind)) {
    fx.cancel = a->sendid;
  }
  return fx;
}

// Builds the JSON object that select_transitions hands to the engine as the current event. Apart
// from name and type, a key is present only when there is something to put in it, so null data
// leaves out "data" altogether.
std::string event_envelope_json(const Event& event) {
  nlohmann::json j = nlohmann::json::object();
  j["name"] = event.name;
  switch (event.type) {
    case event::EventType::Internal:
      j["type"] = "internal";
      break;
    case event::EventType::Platform:
      j["type"] = "platform";
      break;
    case event::EventType::External:
      j["type"] = "external";
      j["origintype"] = "http://www.w3.org/TR/scxml/#SCXMLEventProcessor";
      break;
  }
  if (!value_ops::is_null(event.data)) {
    if (const std::string* xml = value_ops::as_xml(event.data)) {
      // XML is wrapped in an object under a marker key, so that the receiving side can tell it
      // from an ordinary string.
      j["data"] = nlohmann::json{{"__scxml_xml__", *xml}};
    } else {
      j["data"] = value_ops::to_json(event.data);
    }
  }
  if (!event.sendid.empty()) j["sendid"] = event.sendid;
  if (!event.invokeid.empty()) j["invokeid"] = event.invokeid;
  if (event.raw) j["raw"] = *event.raw;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Strings are returned bare, without JSON quotes, and null becomes empty text. Values that match
// none of the scalar cases fall through to their JSON text.
std::string value_to_param_string(const Value& value) {
  if (value_ops::is_null(value)) return "";
  if (const std::string* s = value_ops::as_string(value)) return *s;
  if (const double* n = value_ops::as_number(value)) {
    const double d = *n;
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    // Whole numbers print without a fraction, so 3.0 gives "3". The bound keeps the cast well
    // inside the range of long long.
    if (std::fabs(d) < 1e15 && d == std::trunc(d)) {
      return fmt::format("{}", static_cast<long long>(d));
    }
    // Shortest round-trip text, written out without an exponent.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    // Fixed notation can outgrow the buffer: 1e300 needs 301 digits. to_chars then reports an
    // error and fmt's default form, which may use an exponent, is returned instead.
    if (ec == std::errc()) return std::string(buf, end);
    return fmt::format("{}", d);
  }
  if (const bool* b = value_ops::as_bool(value)) return *b ? "true" : "false";
  return value_ops::json_text(value);
}

}  // namespace fenk_statecharts::execution
