// The tool server in workflow mode with a real chart: each allowed call is offered to
// the chart, sanctioned or refused by the state it is in, recorded, and never executed.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "audit/audit.h"
#include "server/catalog.h"
#include "server/server.h"
#include "workflow/workflow.h"

namespace tarv::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each event is named after a tool, and each state before the last accepts exactly one, so the
// only way through is read_file, write_file, http_fetch. The final state has no transitions, so
// any call made there is refused.
constexpr const char* kReleaseChart = R"(<scxml initial="draft">
  <state id="draft"><transition event="read_file" target="reviewed"/></state>
  <state id="reviewed"><transition event="write_file" target="approved"/></state>
  <state id="approved"><transition event="http_fetch" target="released"/></state>
  <final id="released"/>
</scxml>)";

class WorkflowServerTest : public ::testing::Test {
 protected:
  // A failed ASSERT returns from here at once and gtest then skips the test body, so no test runs
  // against a half-built server.
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "tarv-wfserver-XXXXXX").string();
    // mkdtemp replaces the X's inside the buffer it is given, so the template has to be a writable
    // string.
    dir_ = mkdtemp(t.data());
    fs::create_directory(dir_ / "ws");
    // Every catalog tool is allowed and the ops capabilities are granted, so that the refusals the
    // test sees come from the chart and not from the policy.
    Policy policy = Policy::deny_all();
    for (const auto& def : tools::p0_catalog()) policy.allow_tool(def.name, def.capabilities);
    for (Capability c : profile::ops().capabilities) policy.grants.insert(c);
    auto log = AuditLog::open_inner((dir_ / "audit.db").string(), std::nullopt);
    ASSERT_TRUE(log.has_value()) << log.error().message;
    auto ws = Workspace::create(dir_ / "ws");
    ASSERT_TRUE(ws.has_value());
    server_ = std::make_unique<TarvServer>(
        Gateway(std::move(policy), std::move(*log)), tools::p0_catalog(), std::move(*ws),
        EgressPolicy(std::vector<std::string>{}), std::make_unique<DenyByDefault>());
    auto wf = workflow::Workflow::from_scxml(kReleaseChart);
    ASSERT_TRUE(wf.has_value()) << wf.error();
    server_->with_workflow(std::make_unique<workflow::Workflow>(std::move(*wf)));
  }
  // gtest calls this before it destroys the fixture's members, so server_ still exists while its
  // directory is removed.
  void TearDown() override { fs::remove_all(dir_); }

  /// The answer's text and error flag, and the reason of the audit row it left.
  struct Answer {
    std::string text;
    bool is_error;
    std::string outcome;
    std::string reason;
  };

  // Sends one call through dispatch, then opens the audit database a second time and takes its
  // newest row. That row belongs to this call only because calls are made one after another.
  Answer call(const std::string& tool, json args) {
    json params{{"name", tool}, {"arguments", std::move(args)}};
    auto out = server_->dispatch({}, fenk_mcp::McpMethod::ToolsCall, params);
    EXPECT_TRUE(out.has_value());
    auto log = AuditLog::open_inner((dir_ / "audit.db").string(), std::nullopt);
    auto rows = log->records();
    const auto& last = rows->back().entry;
    // A result without "isError" counts as a success. The strings are copied out here because last
    // refers into rows, which ends with this function.
    return {out->at("content").at(0).at("text").get<std::string>(), out->value("isError", false),
            last.outcome, last.reason};
  }

  fs::path dir_;
  std::unique_ptr<TarvServer> server_;
};

TEST_F(WorkflowServerTest, CallsAreSanctionedByTheChartsState) {
  struct Step {
    const char* tool;
    json args;
    const char* text;
    const char* reason;
  };
  // The order matters, since all steps share one server and its state. The refused write_file
  // leaves the chart in 'draft', which is why the read_file after it can still advance to
  // 'reviewed'.
  const Step steps[] = {
      {"write_file",
       {{"path", "out.txt"}, {"content", "x"}},
       "not sanctioned: 'write_file' is not permitted in workflow state 'draft'",
       "not_sanctioned:draft"},
      {"read_file",
       {{"path", "in.txt"}},
       "read_file \u2014 workflow advanced to 'reviewed'",
       "workflow:reviewed"},
      {"read_file",
       {{"path", "in.txt"}},
       "not sanctioned: 'read_file' is not permitted in workflow state 'reviewed'",
       "not_sanctioned:reviewed"},
      {"write_file",
       {{"path", "out.txt"}, {"content", "x"}},
       "write_file \u2014 workflow advanced to 'approved'",
       "workflow:approved"},
      {"http_fetch",
       {{"url", "https://example.invalid/"}},
       "http_fetch \u2014 workflow advanced to 'released'",
       "workflow:released"},
      {"run_command",
       {{"command", "true"}},
       "not sanctioned: 'run_command' is not permitted in workflow state 'released'",
       "not_sanctioned:released"},
  };
  for (const Step& s : steps) {
    const Answer a = call(s.tool, s.args);
    // The reason's prefix decides the other expectations: "workflow:reviewed" means no error and
    // outcome "executed", "not_sanctioned:draft" means an error and "contained".
    const bool sanctioned = std::string(s.reason).starts_with("workflow:");
    EXPECT_EQ(a.text, s.text);
    EXPECT_EQ(a.is_error, !sanctioned) << s.tool;
    EXPECT_EQ(a.outcome, sanctioned ? "executed" : "contained") << s.tool;
    EXPECT_EQ(a.reason, s.reason);
  }
  // Sanctioned calls are recorded, not executed.
  EXPECT_FALSE(fs::exists(dir_ / "ws" / "out.txt"));
}

}  // namespace
}  // namespace tarv::server
