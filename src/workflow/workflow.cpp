/*
 * Runs a statechart as a gate: an action passes only if its event changes the reported state name.
 * Loading copies the state names out of the chart, then starts the session. Each action compares
 * the name before and after, and restores a snapshot if it did not change.
 */
#include "workflow/workflow.h"

#include "fenk_statecharts/scxml_parse.h"

namespace tarv::workflow {

namespace sc = fenk_statecharts;

std::expected<Workflow, std::string> Workflow::from_scxml(std::string_view text) {
  auto chart = sc::scxml_parse::parse_scxml(text);
  if (!chart) return std::unexpected("parse: " + chart.error().debug_text());
  // Collected before the chart is moved into the interpreter below.
  std::map<std::uint32_t, std::pair<std::optional<std::string>, bool>> names;
  const std::uint32_t end = chart->next_state_id().value;
  for (std::uint32_t n = 0; n < end; ++n) {
    const auto* node = chart->state(sc::chart::StateId{n});
    if (node == nullptr) continue;
    const bool leaf = node->is_atomic() || node->is_final() || node->is_history();
    names.emplace(n, std::make_pair(node->name(), leaf));
  }
  Workflow wf{sc::execution::Interpreter(std::move(*chart))};
  wf.names_ = std::move(names);
  if (auto r = wf.session_.start(); !r) return std::unexpected("start: " + r.error().debug_text());
  return wf;
}

std::string Workflow::current_state() const {
  // The map runs in ascending state number, so a transition that leaves the lowest named active
  // leaf in place reads as no change.
  for (const auto& [id, entry] : names_) {
    const auto& [name, leaf] = entry;
    if (leaf && name && session_.is_active(sc::chart::StateId{id})) return *name;
  }
  return "unknown";
}

ActionOutcome Workflow::try_action(std::string_view action) {
  const std::string before = current_state();
  // The copy is put back whenever the action is not sanctioned, so that a refused or
  // failed action changes nothing and nothing it queued fires on a later action.
  auto saved = session_.snapshot();
  // Without a snapshot the action could not be undone, so it is never sent.
  if (!saved) return {ActionOutcome::Kind::Rejected, before};
  sc::event::Event event;
  event.name = std::string(action);
  event.type = sc::event::EventType::External;
  session_.send_external(std::move(event));
  const bool ran = session_.run_to_quiescence().has_value();
  const std::string after = ran ? current_state() : before;
  // A self-transition ends under the same name, so it too is rejected and rolled back.
  if (!ran || after == before) {
    session_ = std::move(*saved);
    return {ActionOutcome::Kind::Rejected, before};
  }
  return {ActionOutcome::Kind::Advanced, after};
}

}  // namespace tarv::workflow
