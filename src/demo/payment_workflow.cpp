/*
 * Holds the payment process as SCXML text and builds a server that runs it. payment_server first
 * sets up the policy and the server, then parses the chart and installs it as the server's
 * workflow. The five action names in the policy are the same words as the chart's event names, so
 * a renamed or added event has to change in both places.
 */
#include "demo/payment_workflow.h"

#include <array>

#include "demo/demo_workspace.h"
#include "workflow/workflow.h"

namespace tarv::demo {

namespace {
// Order comes from the chart: "release" has a transition only out of "approved", so sending it in
// "draft" matches nothing. Both final states have no way out.
constexpr std::string_view kChart =
    "<scxml xmlns=\"http://www.w3.org/2005/07/scxml\" version=\"1.0\" initial=\"draft\" "
    "datamodel=\"null\" name=\"payment_release\">\n"
    "  <state id=\"draft\">\n"
    "    <transition event=\"validate\" target=\"validated\"/>\n"
    "  </state>\n"
    "  <state id=\"validated\">\n"
    "    <transition event=\"submit\" target=\"awaiting_approval\"/>\n"
    "  </state>\n"
    "  <state id=\"awaiting_approval\">\n"
    "    <transition event=\"approve\" target=\"approved\"/>\n"
    "    <transition event=\"reject\" target=\"rejected\"/>\n"
    "  </state>\n"
    "  <state id=\"approved\">\n"
    "    <transition event=\"release\" target=\"released\"/>\n"
    "  </state>\n"
    "  <final id=\"released\"/>\n"
    "  <final id=\"rejected\"/>\n"
    "</scxml>";
// Any edit to the chart text must update this size too, or the build stops.
static_assert(kChart.size() == 592);
}  // namespace

std::string_view payment_release_chart() { return kChart; }

std::expected<std::unique_ptr<server::TarvServer>, CmdError> payment_server(
    const std::string& db, const std::filesystem::path& workspace) {
  Policy policy = Policy::deny_all();
  for (const char* action : {"validate", "submit", "approve", "release", "reject"}) {
    policy.allow_tool(action, {Capability::WorkflowAct});
  }
  // allow_tool states what each action needs; this line is what the server actually holds.
  policy.grants.insert(Capability::WorkflowAct);
  auto server = build_server(
      db, workspace, ServerParts{std::move(policy), {}, {}, std::make_unique<DenyByDefault>()});
  if (!server) return server;
  auto chart = workflow::Workflow::from_scxml(kChart);
  if (!chart) return std::unexpected(CmdError::text(chart.error()));
  (*server)->with_workflow(std::make_unique<workflow::Workflow>(std::move(*chart)));
  return server;
}

}  // namespace tarv::demo
