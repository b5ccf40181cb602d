// Invoked child sessions: starting them, driving them, forwarding events to them.

#include <fmt/format.h>

#include "fenk_statecharts/execution.h"
#include "fenk_statecharts/generative.h"
#include "fenk_statecharts/scxml_parse.h"
#include "node_view.h"
#include "value_ops.h"

namespace fenk_statecharts::execution {

namespace nv = node_view;

namespace {

constexpr std::string_view kScxmlNamespace = "http://www.w3.org/TR/scxml";

// Trailing slashes are dropped first, so the namespace is accepted with or without one.
bool supported_type(std::string_view type) {
  while (type.ends_with('/')) type.remove_suffix(1);
  return type == "scxml" || type == kScxmlNamespace;
}

// Takes one unit of the tree's child-session budget; never goes below zero.
bool take_budget(std::atomic<std::uint64_t>& budget) {
  std::uint64_t left = budget.load();
  while (left > 0) {
    // A failed exchange loads the current count into left, so the loop tests for zero again before
    // the next try.
    if (budget.compare_exchange_weak(left, left - 1)) return true;
  }
  return false;
}

std::string json_string_or_quotes(const std::string& text) {
  try {
    return nlohmann::json(text).dump();
  } catch (const nlohmann::json::exception&) {
    return "''";
  }
}

}  // namespace

// The chart a child runs, when one can be had. Nothing (and an event already raised)
// when the invoke must be skipped.
ExecResult<std::optional<Chart>> Interpreter::child_chart(const chart::InvokeSpec& spec) {
  // Inline content comes first and is copied, so each start of the invoke gets a chart of its own
  // to alter; start_invokes writes parameter values into it.
  if (spec.content) return std::optional<Chart>(**spec.content);
  auto parse_and_admit = [&](const std::string& text) -> std::optional<Chart> {
    auto chart = scxml_parse::parse_scxml(text);
    if (!chart) {
      raise_error_communication();
      return std::nullopt;
    }
    const auto verdict = generative::admit_loaded_resource(*chart, generative::kInvokeLimits);
    if (!verdict.admitted) {
      raise_error_communication();
      return std::nullopt;
    }
    return std::move(*chart);
  };
  auto load = [&](const std::string& src) -> std::optional<Chart> {
    if (!loader_) {
      raise_error_communication();
      return std::nullopt;
    }
    auto text = loader_->load(src);
    if (!text || !*text) {
      raise_error_communication();
      return std::nullopt;
    }
    return parse_and_admit(**text);
  };
  if (!spec.content_expr.empty() || !spec.srcexpr.empty()) {
    if (!engine_) {
      raise_error_execution();
      return std::optional<Chart>();
    }
    const bool is_content = !spec.content_expr.empty();
    // A content expression must give the document text itself, a src expression the name to load.
    // Content wins when both are set, and a result that is not a string counts as an execution
    // error.
    auto v = engine_->evaluate_expression(is_content ? spec.content_expr : spec.srcexpr);
    const std::string* text = v ? value_ops::as_string(*v) : nullptr;
    if (text == nullptr) {
      raise_error_execution();
      return std::optional<Chart>();
    }
    return is_content ? parse_and_admit(*text) : load(*text);
  }
  if (!spec.src.empty()) return load(spec.src);
  return std::optional<Chart>();
}

// A child that cannot be started is skipped and the loop goes on, so one bad invoke does not hold
// back the rest; a used-up budget ends the loop. At the depth limit the whole list is refused with
// a single error event.
ExecResult<> Interpreter::start_invokes(StateId state, std::span<const chart::InvokeSpec> invokes) {
  if (invokes.empty()) return {};
  if (depth_ >= kMaxInvokeDepth) {
    raise_error_execution();
    return {};
  }
  std::string state_name;
  if (const auto* node = chart_->state(state); node != nullptr && node->name()) {
    state_name = *node->name();
  } else {
    state_name = fmt::format("state{}", state.value);
  }
  std::vector<InvokedChild> started;
  for (std::size_t i = 0; i < invokes.size(); ++i) {
    const chart::InvokeSpec& spec = invokes[i];
    if (!supported_type(spec.type)) {
      // SCXML requires an error for a type the platform cannot run; skipping it
      // silently would leave the chart waiting for a child that never comes.
      raise_error_execution();
      continue;
    }
    // The budget is one counter for the whole tree, and the unit stays spent here even if the
    // child then fails to load or start.
    if (!take_budget(*session_budget_)) {
      raise_error_execution();
      break;
    }
    auto chart = child_chart(spec);
    if (!chart) return std::unexpected(std::move(chart.error()));
    if (!*chart) continue;
    if (!spec.params.empty() && engine_) {
      bool failed = false;
      std::vector<std::pair<std::string, Value>> values;
      for (const auto& p : spec.params) {
        auto v = engine_->evaluate_expression(p.expr);
        if (!v) {
          failed = true;
          break;
        }
        values.emplace_back(p.name, std::move(*v));
      }
      if (failed) {
        raise_error_execution();
        continue;
      }
      for (auto& [name, value] : values) {
        for (auto& decl : (*chart)->data_decls) {
          // A value reaches the child only through a declaration with the same id; a name that the
          // child's chart does not declare is dropped.
          if (decl.id != name) continue;
          std::string text;
          try {
            text = value_ops::to_json(value).dump();
          } catch (const nlohmann::json::exception&) {
            text = "undefined";
          }
          // The declaration holds source text, so the value goes in as JSON: the number 5 becomes
          // 5, and the string ab becomes "ab" with its quotes.
          decl.expr = std::move(text);
          break;
        }
      }
    }
    std::unique_ptr<ScriptEngine> child_engine;
    if (engine_factory_) child_engine = engine_factory_();
    // Engine, loader, budget and depth have to be in place before start() runs. The budget is
    // shared with the parent, while the engine, if there is a factory, is the child's own.
    auto child = std::make_unique<Interpreter>(std::move(**chart));
    child->engine_ = std::move(child_engine);
    child->engine_factory_ = engine_factory_;
    child->loader_ = loader_;
    child->event_io_ = event_io_;
    child->session_budget_ = session_budget_;
    child->depth_ = depth_ + 1;
    // One tree keeps one time: a child's delays count from its parent's clock.
    (void)child->clock_->set_to(clock_->now_ms());
    if (!child->start()) {
      raise_error_execution();
      continue;
    }
    // The position in the list names a child without an id: the second invoke of state s1 becomes
    // s1.1, also when the first was skipped.
    std::string invokeid = spec.id.empty() ? fmt::format("{}.{}", state_name, i) : spec.id;
    if (!spec.idlocation.empty() && engine_) {
      if (!engine_->assign(spec.idlocation, json_string_or_quotes(invokeid)))
        raise_error_execution();
    }
    started.push_back(InvokedChild{std::move(invokeid), spec.finalize, std::move(child), false,
                                   spec.autoforward});
  }
  if (!started.empty()) invoked_.insert_or_assign(state, std::move(started));
  return {};
}

// Runs each child first and touches the parent afterwards: nothing is raised or queued in the
// parent while invoked_ is being walked. Then come error events, the children's events in order,
// and last the done.invoke events, so a child's final messages are queued before the news that it
// has finished.
ExecResult<> Interpreter::drive_invoked_children() {
  struct Kept {
    Event event;
    std::vector<Action> finalize;
  };
  std::size_t failures = 0;
  std::vector<Kept> kept;
  std::vector<std::string> finished;
  for (auto& [state, children] : invoked_) {
    for (InvokedChild& c : children) {
      Interpreter& child = *c.child;
      if (child.clock_->now_ms() < clock_->now_ms()) (void)child.clock_->set_to(clock_->now_ms());
      if (!child.run_to_quiescence()) {
        ++failures;
        continue;
      }
      // Setting done makes the end of a child count once, however often it is driven later.
      if (!c.done) {
        bool final_reached = false;
        for (StateId id : child.configuration_.active) {
          const auto* node = child.chart_->state(id);
          if (node != nullptr && nv::kind(*node) == nv::Kind::Final) final_reached = true;
        }
        if (final_reached) {
          c.done = true;
          // A copy, as exit_state may change the active set while the loop runs. depth_order puts
          // inner states first.
          const std::vector<StateId> active(child.configuration_.active.begin(),
                                            child.configuration_.active.end());
          for (StateId id : hierarchy::depth_order(child.hierarchy_, active)) {
            if (!child.exit_state(id)) {
              ++failures;
              break;
            }
          }
          child.pending_sends_.clear();
          finished.push_back(c.invokeid);
        }
      }
      // The outbox is read after the exit above, so events left there during the exit are passed
      // on as well.
      for (Event& e : child.parent_outbox_) {
        if (e.invokeid.empty()) e.invokeid = c.invokeid;
        kept.push_back(Kept{std::move(e), c.finalize});
      }
      child.parent_outbox_.clear();
    }
  }
  for (std::size_t i = 0; i < failures; ++i) raise_error_execution();
  for (Kept& k : kept) {
    if (!k.finalize.empty()) {
      // Finalize actions run with the event as the current one and before it is queued, so the
      // data they change is ready when the event is handled.
      if (engine_) (void)engine_->set_current_event(event_envelope_json(k.event));
      if (auto r = run_action_block(k.finalize); !r) return r;
    }
    queue_.push_external(std::move(k.event));
  }
  for (const std::string& id : finished) {
    Event done;
    done.name = "done.invoke." + id;
    done.data = value_ops::null_value();
    done.type = event::EventType::External;
    done.invokeid = id;
    queue_.push_external(std::move(done));
  }
  return {};
}

void Interpreter::forward_to_autoforward_children(const Event& event) {
  for (auto& [state, children] : invoked_) {
    for (InvokedChild& c : children) {
      if (c.autoforward) c.child->send_external(event);
    }
  }
}

}  // namespace fenk_statecharts::execution
