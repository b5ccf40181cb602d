// Creating, copying, starting and settling a session.

#include <algorithm>

#include "fenk_common/text.h"
#include "fenk_statecharts/execution.h"
#include "fenk_statecharts/scxml_parse.h"
#include "node_view.h"
#include "value_ops.h"

namespace fenk_statecharts::execution {

namespace nv = node_view;

Interpreter::Interpreter() = default;

// The chart is moved into chart_ only in the body, because hierarchy_ and data_model_ are both
// built from it first. A move in the initialiser list could leave them reading an emptied chart.
Interpreter::Interpreter(Chart chart)
    : hierarchy_(Hierarchy::build(chart)),
      data_model_(chart.data_model),
      clock_(std::make_unique<clock::ManualClock>()),
      session_budget_(std::make_shared<std::atomic<std::uint64_t>>(kSessionBudget)) {
  chart_ = std::make_shared<const Chart>(std::move(chart));
}

Interpreter Interpreter::with_engine(Chart chart, std::unique_ptr<ScriptEngine> engine) {
  Interpreter session(std::move(chart));
  session.engine_ = std::move(engine);
  return session;
}

Interpreter::Interpreter(Interpreter&&) noexcept = default;
Interpreter& Interpreter::operator=(Interpreter&&) noexcept = default;
Interpreter::~Interpreter() = default;

// Copies the session member by member so that both can run on separately. The clock, the script
// engine and the invoked children sit behind owning pointers, so each needs its own clone. A
// failure in any of them returns an error and drops the half-filled copy; this session is never
// changed.
ExecResult<Interpreter> Interpreter::snapshot() const {
  Interpreter copy;
  copy.chart_ = chart_;
  copy.hierarchy_ = hierarchy_;
  copy.configuration_ = configuration_;
  copy.data_model_ = data_model_;
  copy.queue_ = queue_;
  copy.clock_ = clock_->clone();
  if (!copy.clock_) {
    return std::unexpected(
        ExecutionError{ExecutionError::Snapshot{"the session clock cannot be copied"}});
  }
  copy.log_lines_ = log_lines_;
  copy.pending_sends_ = pending_sends_;
  copy.send_counter_ = send_counter_;
  for (const auto& [state, children] : invoked_) {
    std::vector<InvokedChild> copied;
    for (const InvokedChild& c : children) {
      // The recursion copies the whole tree of child sessions. One child that cannot be copied, at
      // any depth, fails the snapshot of the outermost session.
      auto child = c.child->snapshot();
      if (!child) return std::unexpected(std::move(child.error()));
      copied.push_back(InvokedChild{c.invokeid, c.finalize,
                                    std::make_unique<Interpreter>(std::move(*child)), c.done,
                                    c.autoforward});
    }
    copy.invoked_.emplace(state, std::move(copied));
  }
  if (engine_) {
    copy.engine_ = engine_->clone();
    if (!copy.engine_) {
      return std::unexpected(ExecutionError{ExecutionError::Snapshot{
          "the script engine " + engine_->backend_name() + " cannot be copied"}});
    }
  }
  copy.engine_factory_ = engine_factory_;
  copy.parent_outbox_ = parent_outbox_;
  copy.bound_states_ = bound_states_;
  copy.loader_ = loader_;
  copy.event_io_ = event_io_;
  copy.depth_ = depth_;
  // This copies the pointer, not the counter, so the copy and this session draw on one common
  // budget.
  copy.session_budget_ = session_budget_;
  return copy;
}

std::string Interpreter::session_id() const { return "session-" + chart_->name; }

// Active states without a node or without a name are skipped, so the result can be shorter than
// the configuration.
std::vector<std::string> Interpreter::active_names() const {
  std::vector<std::string> names;
  for (StateId id : configuration_.active) {
    const auto* node = chart_->state(id);
    if (node != nullptr && node->name()) names.push_back(*node->name());
  }
  return names;
}

ExecutionError Interpreter::no_engine() const {
  return ExecutionError{ExecutionError::NoScriptEngine{chart_->datamodel}};
}

// Needs a script engine. Without one the error carries the data model name of the chart, and
// nothing is evaluated.
ExecResult<Value> Interpreter::evaluate(std::string_view expr) {
  if (!engine_) return std::unexpected(no_engine());
  auto r = engine_->evaluate_expression(expr);
  if (!r) return std::unexpected(script_err(std::move(r.error())));
  return std::move(*r);
}

// Loads the content of every declaration that names a source, by data id. A source
// that cannot be loaded is kept as absent and sets `error_flag`.
std::map<std::string, std::optional<std::string>> Interpreter::load_data_sources(
    std::span<const chart::DataDecl> decls, bool& error_flag) {
  std::map<std::string, std::optional<std::string>> loaded;
  for (const auto& d : decls) {
    // Declarations without a source get no entry at all. A missing entry therefore means "no
    // source", while an entry holding nothing means "source failed".
    if (!d.src) continue;
    std::optional<std::string> content;
    // Without a loader, every declared source counts as failed.
    if (loader_) {
      auto r = loader_->load(*d.src);
      if (r && *r) content = std::move(**r);
    }
    if (!content) error_flag = true;
    // If two declarations share an id, the later one replaces the earlier, even when the later one
    // failed to load.
    loaded.insert_or_assign(d.id, std::move(content));
  }
  return loaded;
}

// Binds the data model through the engine at session start. Loader and engine
// failures never end the start: they set the error flag, reported as one
// "error.execution" once everything was tried.
ExecResult<> Interpreter::bind_engine_data() {
  const std::string sid = session_id();
  std::vector<chart::DataDecl> decls = chart_->data_decls;
  // Only the exact word "late" postpones the state declarations. Any other value, including the
  // empty text finalise stores when the document names no binding, joins them to the chart's own
  // declarations here.
  if (chart_->binding != "late") {
    for (const auto& [state, list] : chart_->state_data_decls) {
      decls.insert(decls.end(), list.begin(), list.end());
    }
  }
  bool error_flag = false;
  auto loaded = load_data_sources(decls, error_flag);
  std::optional<std::string> location;
  if (event_io_) location = event_io_->location(sid);
  const bool ecmascript = chart_->datamodel == "ecmascript";
  // Failing to set up the session or to register the processor does return an error from start.
  // Only the steps around them, loading, binding and scripts, merely set the flag.
  if (auto r = engine_->set_up_session(sid, chart_->name); !r) {
    return std::unexpected(script_err(std::move(r.error())));
  }
  if (location) {
    if (auto r = engine_->register_io_processor("basichttp", *location); !r) {
      return std::unexpected(script_err(std::move(r.error())));
    }
  }
  for (const auto& d : decls) {
    script_engine::ScriptResult<void> r;
    // Points into loaded and stays null for a declaration without a source. Both this pointer and
    // the optional behind it must be tested before the text is read.
    const std::optional<std::string>* recorded = nullptr;
    if (d.src) {
      auto it = loaded.find(d.id);
      if (it != loaded.end()) recorded = &it->second;
    }
    // Inline content wins over everything else. Next comes a source that, under ecmascript, starts
    // with an angle bracket once trimmed: it is declared as content. What remains is bound as an
    // expression, or with no value if the source failed or no expression was given.
    if (d.content) {
      r = engine_->declare_from_content(d.id, *d.content);
    } else if (ecmascript && recorded && *recorded &&
               fenk_common::trim_white_space(**recorded).starts_with("<")) {
      r = engine_->declare_from_content(d.id, fenk_common::trim_white_space(**recorded));
    } else {
      std::optional<std::string> value;
      if (d.src) {
        if (recorded && *recorded)
          value = ecmascript ? scxml_parse::data_content_init_expr(**recorded) : **recorded;
      } else {
        value = d.expr;
      }
      r = engine_->bind_data(d.id, value ? std::optional<std::string_view>(*value) : std::nullopt);
    }
    // A failed declaration is bound again without a value, and the result of that second try is
    // ignored. The loop goes on, so one bad declaration does not keep the others from being bound.
    if (!r) {
      (void)engine_->bind_data(d.id, std::nullopt);
      error_flag = true;
    }
  }
  // Unlike the declarations, scripts stop at the first failure, and the later ones do not run.
  for (const auto& script : chart_->init_scripts) {
    if (!engine_->run_script(script)) {
      error_flag = true;
      break;
    }
  }
  if (error_flag) raise_error_execution();
  return {};
}

// Binds the declarations of one state on its first entry under late binding.
bool Interpreter::bind_late(StateId id) {
  // False means "no error to report", which also covers early binding and a state that is already
  // bound.
  if (chart_->binding != "late" || bound_states_.contains(id)) return false;
  bool error_flag = false;
  auto it = chart_->state_data_decls.find(id);
  if (it != chart_->state_data_decls.end()) {
    auto loaded = load_data_sources(it->second, error_flag);
    // Sources are loaded even without an engine, so a failed load is still reported although
    // nothing is bound.
    if (engine_) {
      for (const auto& d : it->second) {
        std::optional<std::string> value;
        if (d.src) {
          auto rec = loaded.find(d.id);
          if (rec != loaded.end() && rec->second) {
            value = chart_->datamodel == "ecmascript"
                        ? scxml_parse::data_content_init_expr(*rec->second)
                        : *rec->second;
          }
        } else {
          value = d.expr;
        }
        auto r = engine_->bind_data(d.id,
                                    value ? std::optional<std::string_view>(*value) : std::nullopt);
        if (!r) {
          (void)engine_->bind_data(d.id, std::nullopt);
          error_flag = true;
        }
      }
    }
  }
  // The state is marked even after a failure, so entering it again neither retries nor resets its
  // data.
  bound_states_.insert(id);
  return error_flag;
}

// Data is bound before any state is entered, so that entry actions can already use it. The session
// then runs until it settles, which means start may process many events before it returns.
ExecResult<> Interpreter::start() {
  if (engine_) {
    if (auto r = bind_engine_data(); !r) return r;
  }
  // With initial 3 and initial_states 3 and 5, targets becomes 3, 3, 5, so
  // enter_initial_target_set can receive a repeated id.
  std::vector<StateId> targets{chart_->initial};
  if (!chart_->initial_states.empty()) {
    targets.insert(targets.end(), chart_->initial_states.begin(), chart_->initial_states.end());
  }
  if (auto r = enter_initial_target_set(targets); !r) return r;
  check_parallel_completion();
  if (auto r = run_to_quiescence(); !r) return std::unexpected(std::move(r.error()));
  return {};
}

// Only queues the event. It is handled by the next run_to_quiescence.
void Interpreter::send_external(Event event) { queue_.push_external(std::move(event)); }

// Moves every delayed send whose due time the clock has reached to its destination,
// in due-time order (ties in the order they were sent).
bool Interpreter::deliver_due_sends() {
  const std::uint64_t now = clock_->now_ms();
  std::vector<clock::PendingSend> due;
  std::vector<clock::PendingSend> waiting;
  // The split keeps the sending order in both lists. With the clock at 100 and sends due at 100,
  // 40 and 150, the due ones go out as 40, 100, and 150 stays pending.
  for (auto& p : pending_sends_) (p.due_ms <= now ? due : waiting).push_back(std::move(p));
  pending_sends_ = std::move(waiting);
  std::stable_sort(due.begin(), due.end(),
                   [](const auto& a, const auto& b) { return a.due_ms < b.due_ms; });
  for (auto& p : due) {
    if (p.to_parent) {
      parent_outbox_.push_back(std::move(p.event));
    } else {
      queue_.push_external(std::move(p.event));
    }
  }
  // True also when everything went to the parent outbox, in which case the caller loops once more
  // and finds nothing new.
  return !due.empty();
}

// Works in rounds: transitions without an event first, then one internal event, then the children,
// and only then one external event. Returns the number of external events handled. The step count
// runs over the whole call and is not reset between external events.
ExecResult<std::size_t> Interpreter::run_to_quiescence() {
  // The limits stop a run before the step that would pass them, so a failed run has
  // done exactly the counted work it reports.
  std::size_t steps = 0;
  std::size_t externals = 0;
  auto runaway = [](std::size_t count) {
    return std::unexpected(ExecutionError{ExecutionError::RunawayLoop{count}});
  };
  deliver_due_sends();
  for (;;) {
    for (;;) {
      if (steps >= kMaxSteps) {
        // At the limit the next transitions are selected but not taken. A chart that settles after
        // exactly kMaxSteps steps therefore passes, and only one with more to do fails.
        auto probe = select_transitions(std::nullopt);
        if (!probe) return std::unexpected(std::move(probe.error()));
        if (!probe->empty()) return runaway(steps);
        break;
      }
      auto taken = process_event(std::nullopt);
      if (!taken) return std::unexpected(std::move(taken.error()));
      if (!*taken) break;
      ++steps;
    }
    if (!queue_.internal.empty()) {
      if (steps >= kMaxSteps) return runaway(steps);
      Event ev = std::move(queue_.internal.front());
      queue_.internal.pop_front();
      auto taken = process_event(std::move(ev));
      if (!taken) return std::unexpected(std::move(taken.error()));
      // An internal event counts as a step even if it triggered no transition.
      ++steps;
      continue;
    }
    if (auto r = drive_invoked_children(); !r) return std::unexpected(std::move(r.error()));
    // Children may have queued internal events here, and these go before any external event.
    if (!queue_.internal.empty()) continue;
    if (queue_.external.empty()) {
      // The clock is checked again only once both queues are empty. If nothing is due either, the
      // session has settled.
      if (deliver_due_sends()) continue;
      return externals;
    }
    if (externals >= kMaxSteps) return runaway(externals);
    Event ev = std::move(queue_.external.front());
    queue_.external.pop_front();
    // Must come before process_event, which takes the event by move.
    forward_to_autoforward_children(ev);
    auto taken = process_event(std::move(ev));
    if (!taken) return std::unexpected(std::move(taken.error()));
    ++externals;
  }
}

}  // namespace fenk_statecharts::execution
