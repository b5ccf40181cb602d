// `tarv demo-workflow`: a finance process as a statechart; the gate sanctions a call only
// when it moves the chart, and the trail shows the state of every step.
#include <fmt/core.h>

#include "cli/commands.h"
#include "demo/demo_workspace.h"
#include "demo/payment_workflow.h"

namespace tarv::demo {
namespace fs = std::filesystem;

// Drives a payment process through a server whose tools are the steps of that process, then prints
// the trail and its verification. The same tool is called first and last: `release` is tried
// before any other step and again after the approval, so the two answers show that the state
// decides and not the tool name. An error result is printed as not sanctioned and the loop goes
// on; a request that fails altogether ends the command.
CmdTask run_workflow() {
  auto tmp = temp_dir();
  if (!tmp) co_return std::unexpected(tmp.error());
  const std::string db = path_text(*tmp / "tarv-demo-workflow-audit.db");
  const fs::path workspace = *tmp / "tarv-demo-workflow-ws";
  if (auto ok = check_own_db_names(db); !ok) co_return std::unexpected(ok.error());
  // Leftover records would mix with the steps of this run, so the old database goes before
  // `payment_server` opens it.
  reset_db(db);
  if (auto ok = build_workspace(workspace, {}); !ok) co_return std::unexpected(ok.error());
  auto server = payment_server(db, workspace);
  if (!server) co_return std::unexpected(server.error());

  out("=== Tarv — sanctioned workflow (finance: payment release) ===\n");
  out("approved process: draft → validated → awaiting_approval → approved → released\n\n");
  const std::pair<const char*, const char*> steps[] = {
      {"the agent tries to release funds immediately", "release"},
      {"validate the payment against limits", "validate"},
      {"submit for approval", "submit"},
      {"approve (segregation of duties — a human, via HITL)", "approve"},
      {"release the funds", "release"},
  };
  for (const auto& [label, tool] : steps) {
    auto result = co_await call(**server, call_params(tool, nlohmann::json::object()));
    if (!result) co_return std::unexpected(result.error());
    out(fmt::format("• {}\n    → {}: {}\n\n", label,
                    is_error(*result) ? "NOT SANCTIONED" : "sanctioned", answer_text(*result)));
  }
  server->reset();  // closes the server's connection before the trail is reopened

  auto log = AuditLog::open_with_key(db, demo_key());
  if (!log) co_return std::unexpected(audit_error(log.error()));
  out("=== Audit trail (workflow transitions, tamper-evident) ===\n");
  auto records = log->records();
  if (!records) co_return std::unexpected(audit_error(records.error()));
  for (const auto& r : *records) out(trail_line(r));
  // `verify_line` turns a failed verification into text, so the command still ends with success.
  out(verify_line(log->verify()));
  co_return CmdResult{};
}

}  // namespace tarv::demo
