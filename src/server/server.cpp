/*
 * Answers MCP requests for the tool server and takes each counted, readable tool call through one
 * path: grants, policy, budget, then either a workflow step or the tool's executor. The stages
 * fill in a verdict, which is written to the audit log before the session is notified and the
 * caller answered. With a pool installed, tool calls run on its threads, and those that may wait
 * long first need a slot. Shutdown relies on a count of running calls and a shared cancel signal,
 * so stop_calls belongs before wait_calls.
 */
#include "server/server.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace tarv::server {
namespace {

using fenk_mcp::CallToolResult;
using fenk_mcp::McpWireError;
using nlohmann::json;

uint64_t now_secs() {
  auto d = std::chrono::system_clock::now().time_since_epoch();
  auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  // A clock set before 1970 gives a negative count, which the cast would otherwise turn into a
  // huge time.
  return s < 0 ? 0 : static_cast<uint64_t>(s);
}

/// One decision as it is recorded and announced.
struct Verdict {
  CallToolResult result;
  // The policy's answer, "allow" or "deny". The outcome tells what then happened, so a call
  // stopped by the budget is "allow" with "contained".
  std::string decision;
  std::string outcome;
  std::string reason;
};

/// True unless the call is one of the file tools, whose work is local and bounded (or
/// whose parameters are unreadable, which is answered at once).
bool may_wait_outside(const json& params) {
  if (!params.is_object()) return false;
  auto name = params.find("name");
  if (name == params.end() || !name->is_string()) return false;
  const auto& tool = name->get_ref<const std::string&>();
  // A tool not named here counts as one that may wait, so a new tool needs a slot unless it is
  // added to this test.
  return tool != "read_file" && tool != "write_file";
}

const char* kBudgetText =
    "usage budget reached ({}) — this call was contained. Tarv caps how many calls an agent "
    "may make, so a runaway or compromised agent can't hammer your systems or run up an "
    "unbounded bill.";

}  // namespace

TarvServer::TarvServer(Gateway gateway, std::vector<ToolDef> catalog, Workspace workspace,
                       EgressPolicy egress, std::unique_ptr<Approver> approver)
    : gateway_(std::move(gateway)),
      catalog_(std::move(catalog)),
      workspace_(std::move(workspace)),
      egress_(std::move(egress)),
      approver_(std::move(approver)),
      fetcher_(std::make_unique<fetch::AckFetcher>()),
      budgets_(BudgetLimits{}) {}

TarvServer& TarvServer::with_budget(PrincipalBudgets budgets) {
  std::lock_guard lock(budgets_mu_);
  budgets_ = std::move(budgets);
  return *this;
}

TarvServer& TarvServer::with_taint_ledger(TaintLedger ledger) {
  std::lock_guard lock(taint_mu_);
  taint_ = std::move(ledger);
  return *this;
}

TarvServer& TarvServer::with_workflow(std::unique_ptr<workflow::WorkflowGate> workflow) {
  std::lock_guard lock(workflow_mu_);
  workflow_ = std::move(workflow);
  return *this;
}

// Set without a lock, as are the push target, ceiling and pool, and read without one while
// requests run; hence these must be in place before serving starts.
TarvServer& TarvServer::with_policy_config(PolicyConfig config) {
  policy_config_ = std::move(config);
  return *this;
}

TarvServer& TarvServer::with_push(std::shared_ptr<SessionPush> push) {
  push_ = std::move(push);
  return *this;
}

TarvServer& TarvServer::with_ceiling(const Profile& ceiling) {
  // Only the address is kept, so the profile must outlive the server.
  ceiling_ = &ceiling;
  return *this;
}

TarvServer& TarvServer::with_blocking_pool(std::shared_ptr<BlockingPool> pool) {
  std::size_t threads = pool ? pool->max_threads() : 0;
  // An eighth of the threads, at least one, is kept back from long calls: 64 threads leave 56
  // slots and 4 leave 3. A pool of one still gets one slot, since with none a long call could not
  // start.
  std::size_t reserve = std::max<std::size_t>(1, threads / 8);
  long_calls_ =
      pool ? std::make_shared<fenk_mcp::FairSlots>(threads > reserve ? threads - reserve : 1)
           : nullptr;
  pool_ = std::move(pool);
  return *this;
}

TarvServer& TarvServer::with_command_fence(std::vector<hook::ProtectedFile> files) {
  command_fence_ = std::move(files);
  return *this;
}

boost::asio::awaitable<fenk_mcp::McpOutcome> TarvServer::handle_request(fenk_mcp::McpMethod method,
                                                                        json params) {
  // A named context: GCC 12 destroys a temporary passed to a coroutine's by-value
  // parameter twice.
  fenk_mcp::RequestContext context;
  co_return co_await handle_request_in_context(std::move(context), method, std::move(params));
}

boost::asio::awaitable<fenk_mcp::McpOutcome> TarvServer::handle_request_in_context(
    fenk_mcp::RequestContext context, fenk_mcp::McpMethod method, json params) {
  if (pool_ && method == fenk_mcp::McpMethod::ToolsCall) {
    // A call that may wait on the outside first waits for room among such calls, holding
    // no thread meanwhile; one whose caller gives up first never runs, as when it waits in
    // its session's queue.
    std::optional<fenk_mcp::FairSlots::Slot> slot;
    if (may_wait_outside(params)) {
      // Linking stopping_ lets a shutdown release callers that are still queued for a slot, not
      // just those already running.
      auto cancel = fenk_mcp::CancelSignal::linked({context.cancel, stopping_});
      slot = co_await long_calls_->acquire(cancel);
      if (!slot) co_return std::unexpected(McpWireError::transport("request cancelled"));
    }
    // A call may wait for a shell command or an operator; it does so on a thread that
    // serves no connection.
    // A named job: GCC 12 destroys a temporary passed to a coroutine's by-value
    // parameter twice.
    auto job = [this, context = std::move(context), method, params = std::move(params)] {
      return dispatch(context, method, params);
    };
    // The slot sits in this coroutine's frame, so it stays taken until the job has finished on the
    // pool thread.
    co_return co_await run_blocking(*pool_, std::move(job));
  }
  // Without a pool, or for a method other than tools/call, the work is done on the calling thread.
  co_return dispatch(context, method, params);
}

fenk_mcp::McpOutcome TarvServer::dispatch(const fenk_mcp::RequestContext& context,
                                          fenk_mcp::McpMethod method, const json& params) {
  switch (method) {
    case fenk_mcp::McpMethod::ToolsList:
      return list_tools();
    case fenk_mcp::McpMethod::ToolsCall:
      return call_tool(context, params);
    default:
      return std::unexpected(
          McpWireError::unknown_method(std::string(fenk_mcp::wire_name(method))));
  }
}

// The whole catalog is listed whoever asks, so a listed tool may still be denied when it is
// called.
json TarvServer::list_tools() const {
  fenk_mcp::ListToolsResult listing;
  for (const auto& def : catalog_) {
    listing.tools.push_back(fenk_mcp::Tool{def.name, def.description, def.input_schema});
  }
  return listing.to_value();
}

CapabilitySet TarvServer::grants_for(const fenk_mcp::Principal& principal) const {
  // A caller without a subject gets the gateway policy's own grants; the role policy and the
  // ceiling are not consulted.
  if (principal.subject.empty()) return gateway_.policy().grants;
  PrincipalRef ref = principal_ref(principal);
  if (policy_config_) {
    CapabilitySet grants = policy_config_->grants_for(ref);
    // Operator roles need not follow the profiles' ranking, so the ceiling is applied by keeping
    // only the capabilities both sets hold.
    if (ceiling_ != nullptr) grants = intersect(grants, ceiling_->capability_set());
    return grants;
  }
  const Profile* chosen = &profile::profile_for(ref);
  // Built-in profiles are compared by rank and the lower one is used whole: a caller of rank 2
  // under a ceiling of rank 1 gets the ceiling's set. On equal ranks the caller's own profile
  // stays.
  if (ceiling_ != nullptr && ceiling_->rank < chosen->rank) chosen = ceiling_;
  return chosen->capability_set();
}

// The flag is set before the signal, so a job that reaches call_tool afterwards is refused rather
// than started. The mutex is released before cancelling because calls that end need it to lower
// the count.
void TarvServer::stop_calls() {
  {
    std::lock_guard lock(calls_mu_);
    refusing_ = true;
  }
  stopping_->cancel();
}

bool TarvServer::wait_calls(std::chrono::milliseconds limit) {
  std::unique_lock lock(calls_mu_);
  // The condition is tested before waiting, so this returns true at once when nothing runs. Unless
  // stop_calls came first, new calls can keep the count above zero.
  return calls_done_.wait_for(lock, limit, [&] { return calls_ == 0; });
}

fenk_mcp::McpOutcome TarvServer::call_tool(const fenk_mcp::RequestContext& context,
                                           const json& params) {
  {
    std::lock_guard lock(calls_mu_);
    // Testing the flag and raising the count under one lock means a call is either refused or seen
    // by wait_calls, with no gap between.
    if (refusing_) return std::unexpected(McpWireError::transport("server shutting down"));
    ++calls_;
  }
  // Lowers the count on every way out of call_tool, early returns included. It notifies with the
  // mutex held, so a waiter cannot return while the condition variable is still being used.
  struct Counted {
    TarvServer& server;
    ~Counted() {
      std::lock_guard lock(server.calls_mu_);
      if (--server.calls_ == 0) server.calls_done_.notify_all();
    }
  } counted{*this};
  auto read = fenk_mcp::CallToolParams::from_value(params);
  // Unreadable parameters end here, before a decision, a charge or an audit entry.
  if (!read) return std::unexpected(McpWireError::invalid_params("tools/call", read.error()));
  const std::string& tool = read->name;
  const std::string& subject = context.principal.subject;

  Verdict verdict;
  Decision decision = gateway_.policy().decide_with_grants(tool, grants_for(context.principal));
  if (!decision.is_allow()) {
    std::string r = decision.deny_reason()->as_str();
    // A denial does not return here; it goes on to be recorded and announced like other verdicts.
    // It is not charged to the budget.
    verdict = {CallToolResult::error(fmt::format("denied: {} — {}", tool, r)), "deny", "denied", r};
  } else {
    // An allowed call must leave a record; find out before anything runs that the log can
    // take one, rather than after the tool has acted.
    if (auto probe = gateway_.check_writable(); !probe) {
      return std::unexpected(McpWireError::internal_error(
          fmt::format("audit write failed: {}", probe.error().message)));
    }
    std::expected<void, std::string> charged;
    {
      std::lock_guard budget_lock(budgets_mu_);
      // Charged before the workflow or executor is tried, so a call that is contained later has
      // still used up budget.
      charged = budgets_.charge(subject, tool, now_secs());
    }
    if (!charged) {
      const std::string& limit = charged.error();
      verdict = {CallToolResult::error(fmt::format(fmt::runtime(kBudgetText), limit)), "allow",
                 "contained", "budget_exceeded:" + limit};
    } else if (std::unique_lock workflow_lock(workflow_mu_); workflow_) {
      // With a workflow installed, this step takes the place of the executor: the tool itself is
      // not run, and the lock is held while the state advances.
      workflow::ActionOutcome step = workflow_->try_action(tool);
      if (step.advanced()) {
        verdict = {
            CallToolResult::text(fmt::format("{} — workflow advanced to '{}'", tool, step.state)),
            "allow", "executed", "workflow:" + step.state};
      } else {
        verdict = {
            CallToolResult::error(fmt::format(
                "not sanctioned: '{}' is not permitted in workflow state '{}'", tool, step.state)),
            "allow", "contained", "not_sanctioned:" + step.state};
      }
    } else {
      // The lock's scope reaches into this branch. Kept, it would make every other allowed call
      // queue behind this tool's run.
      workflow_lock.unlock();
      // A peer that will send nothing more ends what runs for it, a command as a script:
      // nothing it starts may outlive its session.
      auto cancel =
          fenk_mcp::CancelSignal::linked({context.cancel, stopping_, context.input_ended});
      Executed done = execute_allowed(tool, read->arguments, &cancel->flag());
      // Read before the result is moved out below; a result without an error mark counts as
      // executed.
      bool contained = done.result.is_error.value_or(false);
      verdict = {std::move(done.result), "allow", contained ? "contained" : "executed",
                 std::move(done.reason)};
    }
  }

  std::optional<json> note;
  if (push_ && context.session_id) {
    bool warn = verdict.decision == "deny" || verdict.outcome == "contained";
    note = json{{"level", warn ? "warning" : "info"},
                {"logger", "tarv.gateway"},
                {"data",
                 {{"tool", tool},
                  {"decision", verdict.decision},
                  {"outcome", verdict.outcome},
                  {"reason", verdict.reason},
                  {"principal", subject}}}};
  }

  audit::Entry entry{audit::now_ms(), tool,           verdict.decision,
                     verdict.outcome, verdict.reason, subject};
  // The tool may already have acted by now, yet if the entry cannot be written the caller gets an
  // error in place of the result.
  if (auto recorded = gateway_.record(std::move(entry)); !recorded) {
    return std::unexpected(McpWireError::internal_error(
        fmt::format("audit write failed: {}", recorded.error().message)));
  }
  // Sent only once the entry is recorded, so a session is not told of a decision the log lacks.
  if (note) push_->push_message(*context.session_id, std::move(*note));
  return verdict.result.to_value();
}

}  // namespace tarv::server
