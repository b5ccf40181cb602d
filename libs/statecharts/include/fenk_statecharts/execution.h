#pragma once
// One running session of a chart: a single-threaded, caller-driven interpreter. Nothing
// happens between calls, time does not pass on its own, and no operation blocks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "fenk_statecharts/chart.h"
#include "fenk_statecharts/clock.h"
#include "fenk_statecharts/configuration.h"
#include "fenk_statecharts/data_model.h"
#include "fenk_statecharts/event.h"
#include "fenk_statecharts/event_io.h"
#include "fenk_statecharts/hierarchy.h"
#include "fenk_statecharts/resource.h"
#include "fenk_statecharts/script_engine.h"

namespace fenk_statecharts::execution {

using chart::StateId;

using chart::Action;
using chart::Chart;
using configuration::Configuration;
using data_model::DataModel;
using data_model::Value;
using event::Event;
using event::EventQueue;
using hierarchy::Hierarchy;
using script_engine::ScriptEngine;
using script_engine::ScriptError;

/// The error of every fallible interpreter operation. `debug_text()` gives the form
/// "Variant { field: value }", e.g. "UnknownState { id: StateId(7) }".
struct ExecutionError {
  struct UnknownState {
    StateId id;
  };
  struct RunawayLoop {
    std::size_t macrosteps = 0;
  };
  struct Clock {
    std::string reason;
  };
  struct Snapshot {
    std::string reason;
  };
  struct Script {
    std::string reason;
  };
  struct NoScriptEngine {
    std::string datamodel;
  };
  std::variant<UnknownState, RunawayLoop, Clock, Snapshot, Script, NoScriptEngine> form;

  std::string debug_text() const;
};

template <class T = void>
using ExecResult = std::expected<T, ExecutionError>;

/// A script error as the session's error: `ExecutionError::Script` with its display text.
ExecutionError script_err(ScriptError error);

class Interpreter;

/// A child session started by an invoke of an active state.
struct InvokedChild {
  std::string invokeid;
  std::vector<Action> finalize;
  std::unique_ptr<Interpreter> child;
  bool done = false;
  bool autoforward = false;
};

/// What the literal part of one action asks the session to do; at most one field is set.
struct ActionEffects {
  std::optional<Event> raised;
  std::optional<std::string> log;
  std::optional<clock::ScheduledSend> send;
  std::optional<std::string> cancel;
};

/// Makes a script engine for a new child session.
using EngineFactory = std::function<std::unique_ptr<ScriptEngine>()>;

/// Child sessions one session tree may start in all; shared by the whole tree.
inline constexpr std::uint64_t kSessionBudget = 1024;
/// Nesting depth at which a session starts no more children.
inline constexpr std::uint64_t kMaxInvokeDepth = 32;
/// Counted steps and external events one `run_to_quiescence` call may take.
inline constexpr std::size_t kMaxSteps = 10'000;

/// One running session of a validated chart. It owns the chart, its configuration,
/// variables, event queues, delayed sends, child sessions and clock. Used from one
/// thread at a time; the child-session budget is the only state shared with others.
class Interpreter {
 public:
  /// A session for the chart, not yet started: no state is active, the clock is a
  /// manual clock at 0 ms, the budget is a new counter of 1024, and no engine,
  /// loader or event I/O processor is installed. Never fails.
  explicit Interpreter(Chart chart);
  /// A new session with `engine` installed.
  static Interpreter with_engine(Chart chart, std::unique_ptr<ScriptEngine> engine);

  Interpreter(Interpreter&&) noexcept;
  Interpreter& operator=(Interpreter&&) noexcept;
  ~Interpreter();

  /// An independent deep copy of the session (configuration, variables, queues, pending
  /// sends, child sessions, clock). It shares the read-only chart, the budget counter,
  /// the loader and the event I/O processor. Fails with `ExecutionError::Snapshot` when an engine
  /// or clock of the tree cannot be copied.
  ExecResult<Interpreter> snapshot() const;

  /// Binds data (with an engine), enters the initial configuration and runs the session
  /// to quiescence.
  ExecResult<> start();
  /// Queues an external event; nothing runs until the next `run_to_quiescence`.
  void send_external(Event event);
  /// Delivers the delayed sends that are due, then processes queued work until both
  /// queues are empty. Returns the number of external events processed.
  ExecResult<std::size_t> run_to_quiescence();
  /// True when `id` is an active state.
  bool is_active(StateId id) const { return configuration_.active.contains(id); }

  // Read access for callers, tests and parent sessions.
  const Chart& chart() const { return *chart_; }
  const Hierarchy& hierarchy() const { return hierarchy_; }
  const Configuration& configuration() const { return configuration_; }
  const DataModel& data_model() const { return data_model_; }
  const EventQueue& queue() const { return queue_; }
  const std::vector<std::string>& log_lines() const { return log_lines_; }
  const std::vector<clock::PendingSend>& pending_sends() const { return pending_sends_; }
  const std::map<StateId, std::vector<InvokedChild>>& invoked() const { return invoked_; }
  const std::vector<Event>& parent_outbox() const { return parent_outbox_; }
  std::uint64_t depth() const { return depth_; }
  std::uint64_t send_counter() const { return send_counter_; }
  const std::shared_ptr<std::atomic<std::uint64_t>>& session_budget() const {
    return session_budget_;
  }
  /// The session clock; callers move it, the engine only reads it.
  clock::Clock& clock() { return *clock_; }
  const clock::Clock& clock() const { return *clock_; }

  // Installation, before `start`.
  void set_engine_factory(EngineFactory factory) { engine_factory_ = std::move(factory); }
  void set_loader(std::shared_ptr<resource::ResourceLoader> loader) { loader_ = std::move(loader); }
  void set_event_io(std::shared_ptr<event_io::EventIo> io) { event_io_ = std::move(io); }
  /// Places the session in an existing tree: its budget counter and nesting depth.
  void join_tree(std::shared_ptr<std::atomic<std::uint64_t>> budget, std::uint64_t depth) {
    session_budget_ = std::move(budget);
    depth_ = depth;
  }

  // --- Microstep and entry/exit (one transition set, one state) ---

  /// One microstep with an event, or without one; true when transitions were taken.
  ExecResult<bool> process_event(std::optional<Event> event);
  /// Exits one active state: onexit, completion mark, child sessions, active set.
  ExecResult<> exit_state(StateId id);
  /// The full entry of one state.
  ExecResult<> enter_state(StateId id);
  /// Enters `targets` below the document root (the session's initial configuration).
  ExecResult<> enter_initial_target_set(std::span<const StateId> targets);
  /// Enters `targets` along the precomputed `entry_list`.
  ExecResult<> enter_target_set(std::span<const StateId> entry_list,
                                std::span<const StateId> targets);
  /// `targets` with every history pseudo-state replaced by the states it stands for.
  ExecResult<std::vector<StateId>> expand_history_targets(std::span<const StateId> targets) const;
  /// Raises the done event of the parent of final state `id`, if it is compound.
  void emit_done_state_event(StateId id, const std::optional<Value>& content,
                             const std::optional<std::string>& content_expr,
                             std::span<const chart::SendParam> params);
  /// Raises the completion event of every newly completed parallel state.
  void check_parallel_completion();

  // --- Executable content ---

  /// Executes one action.
  ExecResult<> apply_action(const Action& action);
  /// Executes a list of actions; a script error ends the list and becomes
  /// "error.execution", any other error is returned.
  ExecResult<> run_action_block(std::span<const Action> actions);
  /// The onentry content of one state, and the done event of a final state.
  ExecResult<> run_entry_actions(StateId state);
  /// Appends "error.execution" to the internal queue.
  void raise_error_execution();
  /// Appends "error.communication" to the internal queue.
  void raise_error_communication();
  /// Delivers a send at once or parks it until its due time.
  void schedule_send(clock::ScheduledSend scheduled);

  // --- Child sessions ---

  /// Starts the child sessions of one entered state.
  ExecResult<> start_invokes(StateId state, std::span<const chart::InvokeSpec> invokes);
  /// Runs every child and passes what they sent up and their completion to this session.
  ExecResult<> drive_invoked_children();
  /// Hands a copy of an external event to every auto-forwarding child.
  void forward_to_autoforward_children(const Event& event);

 private:
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;
  Interpreter();

  /// A transition selected in a microstep, identified by its source and position.
  struct Selected {
    StateId source;
    std::size_t index = 0;
    chart::Transition transition;
  };
  ExecResult<std::vector<Selected>> select_transitions(const std::optional<Event>& event);
  ExecResult<bool> take_transitions(std::vector<Selected> filtered);
  std::vector<StateId> conflict_exit_set(const Selected& t) const;

  std::vector<std::string> active_names() const;
  std::string session_id() const;
  ExecResult<> bind_engine_data();
  bool bind_late(StateId id);
  std::map<std::string, std::optional<std::string>> load_data_sources(
      std::span<const chart::DataDecl> decls, bool& error_flag);
  bool deliver_due_sends();
  ExecResult<> send_action(const chart::Action::Send& send);
  ExecResult<Value> send_data(const chart::Action::Send& send);
  ExecResult<> apply_effects(ActionEffects effects);
  ExecResult<> foreach_with_engine(const chart::Action::Foreach& each);
  ExecResult<> foreach_literal(const chart::Action::Foreach& each);
  ExecResult<std::optional<Chart>> child_chart(const chart::InvokeSpec& spec);
  ExecResult<Value> evaluate(std::string_view expr);
  ExecutionError no_engine() const;

  /// Never changed after creation, so copies of the session share it.
  std::shared_ptr<const Chart> chart_;
  Hierarchy hierarchy_;
  Configuration configuration_;
  DataModel data_model_;
  EventQueue queue_;
  std::unique_ptr<clock::Clock> clock_;
  std::vector<std::string> log_lines_;
  std::vector<clock::PendingSend> pending_sends_;
  std::uint64_t send_counter_ = 0;
  std::map<StateId, std::vector<InvokedChild>> invoked_;
  std::unique_ptr<ScriptEngine> engine_;
  EngineFactory engine_factory_;
  std::vector<Event> parent_outbox_;
  std::set<StateId> bound_states_;
  std::shared_ptr<resource::ResourceLoader> loader_;
  std::shared_ptr<event_io::EventIo> event_io_;
  std::uint64_t depth_ = 0;
  std::shared_ptr<std::atomic<std::uint64_t>> session_budget_;
};

/// The literal part of executing one action, independent of a session: changes the
/// variables for an assign and returns what the session must do for the rest.
ActionEffects apply_literal(const Action& action, DataModel& variables);

/// The JSON envelope of an event handed to a script engine: compact, keys ascending.
std::string event_envelope_json(const Event& event);

/// The text form of a value used for send parameters, event names and bodies.
std::string value_to_param_string(const Value& value);

/// An event of type platform with no data, as the session raises its errors.
Event platform_error_event(std::string name);

}  // namespace fenk_statecharts::execution
