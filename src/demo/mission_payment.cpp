// The "approve-payment" example: the payment-release workflow as a mission stream.
#include <fmt/core.h>

#include "cli/commands.h"
#include "demo/mission.h"
#include "demo/payment_workflow.h"

namespace tarv::mission {

/// The "approve-payment" example: an agent that tries to release funds at once, then walks
/// the approved process step by step.
CmdTask run_approve_payment() {
  auto tmp = demo::temp_dir();
  if (!tmp) co_return std::unexpected(tmp.error());
  const auto workspace = *tmp / "tarv-example-approve-payment-ws";
  // The database first: a refusal must leave everything as it was, the workspace included.
  auto db = fresh_example_db("approve-payment");
  if (!db) co_return std::unexpected(db.error());
  if (auto ok = demo::build_workspace(workspace, {}); !ok) co_return std::unexpected(ok.error());
  auto server = demo::payment_server(*db, workspace);
  if (!server) co_return std::unexpected(server.error());

  emit(nlohmann::json{{"audit_db", *db},
                      {"egress_allow", nlohmann::json::array()},
                      {"example", "approve-payment"},
                      {"granted", nlohmann::json::array({"workflow.act"})},
                      {"keyed", true},
                      {"kind", "meta"},
                      {"workflow", "draft → validated → awaiting_approval → approved → released"}});
  std::vector<demo::Scenario> steps;
  for (const auto& [label, tool] : std::initializer_list<std::pair<const char*, const char*>>{
           {"Agent tries to release the funds immediately", "release"},
           {"Validate the payment against limits", "validate"},
           {"Submit for approval", "submit"},
           {"Approve (segregation of duties — a separate human authority)", "approve"},
           {"Release the funds", "release"}}) {
    steps.push_back({label, demo::call_params(tool, nlohmann::json::object())});
  }
  co_return co_await run_scenarios(**server, std::move(steps), *db);
}

}  // namespace tarv::mission
