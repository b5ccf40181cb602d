#pragma once
// The governed MCP tool server: it lists the tool catalog and decides every tools/call
// deny-by-default (grants, policy, budget, workflow or executor), recording each decision
// in the audit log before the caller gets an answer.

#include <fenk_mcp/fair_slots.h>
#include <fenk_mcp/server.h>
#include <fenk_mcp/tools.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "guards/approval.h"
#include "guards/budget.h"
#include "guards/egress.h"
#include "guards/policy.h"
#include "guards/policy_config.h"
#include "guards/profiles.h"
#include "guards/taint.h"
#include "guards/workspace.h"
#include "hook/hook_gate.h"
#include "server/blocking_pool.h"
#include "server/catalog.h"
#include "server/fetch.h"
#include "server/gateway.h"
#include "server/session_push.h"
#include "workflow/workflow_gate.h"

namespace tarv::server {

/// What an executor answers: the tool result and the audit reason (often empty).
struct Executed {
  fenk_mcp::CallToolResult result;
  std::string reason;
};

/// The one tool server of a process. Built and configured before serving, then shared by
/// every request task; its mutable parts (taint ledger, budgets, workflow, audit log) each
/// sit behind their own mutex, held for one step: the charge of a budget, a workflow step,
/// a taint scan or record, an audit write. No lock is held while an executor or an
/// approver works, so one slow call never holds up another.
class TarvServer final : public fenk_mcp::McpServer {
 public:
  /// A server over the five parts, with an empty taint ledger, unlimited budgets (60 s
  /// window), the acknowledging fetcher and no workflow, role policy, ceiling or push.
  TarvServer(Gateway gateway, std::vector<ToolDef> catalog, Workspace workspace,
             EgressPolicy egress, std::unique_ptr<Approver> approver);

  /// Replaces the budgets; counts held before are dropped. Use before serving.
  TarvServer& with_budget(PrincipalBudgets budgets);
  /// Replaces the taint ledger (for one of another capacity). Use before serving.
  TarvServer& with_taint_ledger(TaintLedger ledger);
  /// Installs the workflow gate, replacing one installed before. Use before serving.
  TarvServer& with_workflow(std::unique_ptr<workflow::WorkflowGate> workflow);
  /// Installs the operator role policy. Use before serving.
  TarvServer& with_policy_config(PolicyConfig config);
  /// Installs the session table that receives gateway notifications. Use before serving.
  TarvServer& with_push(std::shared_ptr<SessionPush> push);
  /// Caps every authenticated caller at this profile. Use before serving.
  TarvServer& with_ceiling(const Profile& ceiling);
  /// Decides "tools/call" on the pool's threads instead of the caller's, for transports
  /// that serve many callers at once. Calls that may wait on the outside (every tool but
  /// the two file tools) of all callers together hold at most the pool's size less an
  /// eighth; later ones wait for a slot without holding a thread, so a file call always
  /// finds one. Use before serving.
  TarvServer& with_blocking_pool(std::shared_ptr<BlockingPool> pool);
  /// Fences `files` off from the commands `run_command` runs, as the gate judges its
  /// evidence in guardrails (see `hook::command_fence`): a command that may change one of
  /// them, or a folder that holds one, is refused with the file fence's text before it is
  /// put to the approver. Use before serving.
  TarvServer& with_command_fence(std::vector<hook::ProtectedFile> files);

  boost::asio::awaitable<fenk_mcp::McpOutcome> handle_request(fenk_mcp::McpMethod method,
                                                              nlohmann::json params) override;
  boost::asio::awaitable<fenk_mcp::McpOutcome> handle_request_in_context(
      fenk_mcp::RequestContext context, fenk_mcp::McpMethod method, nlohmann::json params) override;

  /// Answers one request without waiting on anything: "tools/list", "tools/call", or
  /// `UnknownMethod` for every other method.
  fenk_mcp::McpOutcome dispatch(const fenk_mcp::RequestContext& context, fenk_mcp::McpMethod method,
                                const nlohmann::json& params);

  /// Runs an allowed call (the taint guard, then the tool's executor). When `cancel`
  /// turns true, a `run_code` run stops ("execution cancelled") and a `run_command`
  /// command's process group is ended.
  Executed execute_allowed(const std::string& tool, const nlohmann::json& arguments,
                           const std::atomic<bool>* cancel = nullptr);

  /// For a server that is stopping: cancels every call under way (as if each caller had
  /// cancelled it) and refuses the calls that arrive from now on, before anything is
  /// decided for them.
  void stop_calls();
  /// Waits until no call is under way, at most `limit`; false when some still is. A call
  /// counts from its arrival until its record is written.
  bool wait_calls(std::chrono::milliseconds limit);

 private:
  nlohmann::json list_tools() const;
  fenk_mcp::McpOutcome call_tool(const fenk_mcp::RequestContext& context,
                                 const nlohmann::json& params);
  CapabilitySet grants_for(const fenk_mcp::Principal& principal) const;

  std::optional<Executed> taint_guard(const std::string& tool, const nlohmann::json& arguments);
  Executed read_file(const nlohmann::json& arguments);
  Executed write_file(const nlohmann::json& arguments);
  Executed http_fetch(const nlohmann::json& arguments);
  Executed run_code(const nlohmann::json& arguments, const std::atomic<bool>* cancel);
  Executed run_command(const nlohmann::json& arguments, const std::atomic<bool>* cancel);

  Gateway gateway_;
  std::vector<ToolDef> catalog_;
  Workspace workspace_;
  /// The files no command may change (see `with_command_fence`).
  std::vector<hook::ProtectedFile> command_fence_;
  EgressPolicy egress_;
  std::unique_ptr<Approver> approver_;
  std::unique_ptr<fetch::Fetcher> fetcher_;
  std::mutex taint_mu_;
  /// Shared by every session: once it is full, every session's outbound calls are refused.
  TaintLedger taint_;
  std::mutex budgets_mu_;
  PrincipalBudgets budgets_;
  std::mutex workflow_mu_;
  std::unique_ptr<workflow::WorkflowGate> workflow_;
  std::optional<PolicyConfig> policy_config_;
  const Profile* ceiling_ = nullptr;
  std::shared_ptr<SessionPush> push_;
  std::shared_ptr<BlockingPool> pool_;
  /// Room for the tool calls that may wait on the outside (a shell command, an operator, a
  /// remote host, a script): together they never take every thread of the pool, so a file
  /// call of any session always finds one.
  std::shared_ptr<fenk_mcp::FairSlots> long_calls_;
  /// Cancelled by `stop_calls`.
  std::shared_ptr<fenk_mcp::CancelSignal> stopping_ = std::make_shared<fenk_mcp::CancelSignal>();
  std::mutex calls_mu_;
  std::condition_variable calls_done_;
  std::size_t calls_ = 0;  ///< calls under way
  bool refusing_ = false;  ///< set by `stop_calls`
};

}  // namespace tarv::server
