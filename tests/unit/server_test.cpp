// The tools/call decision path as tables: each stage's answer and the audit row it leaves.
#include "server/server.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>

#include "audit/audit.h"
#include "server/catalog.h"

namespace tarv::server {
namespace {

namespace fs = std::filesystem;
using fenk_mcp::McpMethod;
using fenk_mcp::RequestContext;
using nlohmann::json;

/// One call's answer and the row it left (none when it left no row).
struct Answer {
  // Set for every dispatch. It holds either the tool result or a protocol error, so a refusal such
  // as "denied: write_file" is still a value here, while a missing tool name is an error.
  fenk_mcp::McpOutcome outcome;
  std::optional<audit::Record> row;

  // Reads the first content item of a tool result. It is meant for a call that produced a value,
  // since a protocol error has no content to read; at() throws if a key or the first item is
  // missing.
  std::string text() const { return outcome->at("content").at(0).at("text").get<std::string>(); }
  // A result without the isError key counts as a success, because value() falls back to false.
  bool is_error() const { return outcome->value("isError", false); }
};

// A one-way, two-state workflow. The first write_file moves "draft" to "written"; every other
// action, and a second write_file, is rejected and leaves the state as it was.
class FakeGate final : public workflow::WorkflowGate {
 public:
  workflow::ActionOutcome try_action(std::string_view action) override {
    using Kind = workflow::ActionOutcome::Kind;
    if (action == "write_file" && state_ == "draft") {
      state_ = "written";
      // The state is changed before it is returned, so an advance names the state reached
      // ("written"), while a rejection names the state that refused the action.
      return {Kind::Advanced, state_};
    }
    return {Kind::Rejected, state_};
  }

 private:
  std::string state_ = "draft";
};

// Keeps each pushed message with its session id, in order of arrival. A test keeps its own
// shared_ptr and hands a copy to the server, so it can read the list after Options has been moved
// away. There is no lock, so the calls that push must come from one thread at a time.
class FakePush final : public SessionPush {
 public:
  void push_message(const std::string& session, json params) override {
    pushed.emplace_back(session, std::move(params));
  }
  std::vector<std::pair<std::string, json>> pushed;
};

// The settings of one server. The unique_ptr members make it move-only, so a test fills it in and
// passes it to start() with std::move. Left alone, it gives the reviewer grants, an approver that
// refuses every command, no ceiling, no role policy, no workflow and no push.
struct Options {
  // Not owned: it points at the object that profile::reviewer() returns by reference. The same
  // holds for the ceiling, where null means that with_ceiling() is not called.
  const Profile* default_profile = &profile::reviewer();
  std::unique_ptr<Approver> approver = std::make_unique<DenyByDefault>();
  BudgetLimits limits;
  const Profile* ceiling = nullptr;
  std::optional<std::string> role_policy;
  std::unique_ptr<workflow::WorkflowGate> workflow;
  std::shared_ptr<SessionPush> push;
};

// Gives each test its own temporary folder, workspace and audit database. The test calls start()
// to build the server, then call() to send one tools/call through dispatch() and pair the answer
// with the row it left. Rows are read back from the database file, not from the server's memory.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() overwrites the six X characters in place, so it needs a writable string of its
    // own.
    std::string t = (fs::temp_directory_path() / "tarv-server-XXXXXX").string();
    dir_ = mkdtemp(t.data());
    ws_dir_ = dir_ / "ws";
    fs::create_directory(ws_dir_);
    // The database lies beside the workspace folder, not in it, so the log is not among the files
    // that the tools are given to work on.
    db_ = (dir_ / "audit.db").string();
  }
  // This runs while server_ may still hold the database open. POSIX lets an open file be unlinked,
  // so the server can be destroyed later, with the fixture.
  void TearDown() override { fs::remove_all(dir_); }

  void start(Options o = {}) {
    // Starts from nothing allowed, then allowlists every catalog tool with the capabilities it
    // needs, then adds the grants of the default profile. A catalog tool the profile does not
    // cover is therefore refused for a missing capability, and a name outside the catalog as not
    // allowlisted.
    Policy policy = Policy::deny_all();
    for (const auto& def : tools::p0_catalog()) policy.allow_tool(def.name, def.capabilities);
    for (Capability c : o.default_profile->capabilities) policy.grants.insert(c);
    auto log = AuditLog::open_inner(db_, std::nullopt);
    // A fatal assertion here leaves start() only, not the test that called it; the test body then
    // goes on with server_ unset.
    ASSERT_TRUE(log.has_value()) << log.error().message;
    auto ws = Workspace::create(ws_dir_);
    ASSERT_TRUE(ws.has_value());
    std::vector<std::string> hosts{"api.example.com"};
    server_ = std::make_unique<TarvServer>(Gateway(std::move(policy), std::move(*log)),
                                           tools::p0_catalog(), std::move(*ws), EgressPolicy(hosts),
                                           std::move(o.approver));
    server_->with_budget(PrincipalBudgets(o.limits));
    if (o.ceiling) server_->with_ceiling(*o.ceiling);
    // The result is dereferenced at once, so the role text given by a test must be one that
    // parses.
    if (o.role_policy) server_->with_policy_config(*PolicyConfig::from_text(*o.role_policy));
    if (o.workflow) server_->with_workflow(std::move(o.workflow));
    if (o.push) server_->with_push(o.push);
  }

  // Opens the database anew at each call, so it sees only rows already committed. A failed read
  // gives an empty vector, the same as an empty log.
  std::vector<audit::Record> rows() {
    auto log = AuditLog::open_inner(db_, std::nullopt);
    auto r = log->records();
    return r ? *r : std::vector<audit::Record>{};
  }

  // Finds the row by counting before and after the dispatch and taking the last one if the count
  // grew. This holds only while no other call records a row in between, which is why the test with
  // a held call sends that one straight to dispatch().
  Answer call(const std::string& tool, json args, RequestContext ctx = {}) {
    size_t before = rows().size();
    json params{{"name", tool}, {"arguments", std::move(args)}};
    Answer a{server_->dispatch(ctx, McpMethod::ToolsCall, params), std::nullopt};
    auto after = rows();
    if (after.size() > before) a.row = after.back();
    return a;
  }

  // Builds a context without a session id. An empty subject stands for the anonymous caller, who
  // gets the server's default grants; a named one is judged by scopes and claims.
  static RequestContext as(std::string subject, std::vector<std::string> scopes = {},
                           std::map<std::string, json> claims = {}) {
    RequestContext ctx;
    ctx.principal.subject = std::move(subject);
    ctx.principal.scopes = std::move(scopes);
    ctx.principal.claims = std::move(claims);
    return ctx;
  }

  // Puts a file in the workspace without going through the server, so it leaves no audit row. The
  // temporary stream is closed at the end of its statement, so the content is on disk before the
  // next call reads it.
  void write(const std::string& rel, const std::string& content) {
    fs::create_directories((ws_dir_ / rel).parent_path());
    std::ofstream(ws_dir_ / rel, std::ios::binary) << content;
  }

  fs::path dir_, ws_dir_;
  std::string db_;
  std::unique_ptr<TarvServer> server_;
};

/// What a row should say: decision, outcome, reason.
struct Row {
  // All three are strings, so a swapped order in a braced list still compiles: keep decision,
  // outcome, reason, as in {"allow", "contained", "budget_exceeded:rate"}.
  std::string decision, outcome, reason;
};

void expect_row(const Answer& a, const Row& want, const std::string& label) {
  // Must be fatal, because the lines below dereference the row. It ends this helper only; a caller
  // that goes on to use the row itself needs a check of its own.
  ASSERT_TRUE(a.row.has_value()) << label;
  EXPECT_EQ(a.row->entry.decision, want.decision) << label;
  EXPECT_EQ(a.row->entry.outcome, want.outcome) << label;
  EXPECT_EQ(a.row->entry.reason, want.reason) << label;
}

TEST_F(ServerTest, PolicyRefusalsAndTheDefaultGrants) {
  start();
  write("notes.txt", "hello");
  struct Case {
    std::string tool;
    json args;
    std::string text;
    Row row;
  };
  // With the reviewer grants only read_file runs; the other catalog tools each name the capability
  // they lack. "Read_file" shows that tool names are matched by case: it is not on the allowlist,
  // although "read_file" is.
  const Case cases[] = {
      {"read_file", {{"path", "notes.txt"}}, "hello", {"allow", "executed", ""}},
      {"write_file",
       {{"path", "a"}, {"content", "b"}},
       "denied: write_file — missing_capability:fs.write",
       {"deny", "denied", "missing_capability:fs.write"}},
      {"http_fetch",
       {{"url", "https://api.example.com/"}},
       "denied: http_fetch — missing_capability:net.outbound",
       {"deny", "denied", "missing_capability:net.outbound"}},
      {"run_command",
       {{"command", "true"}},
       "denied: run_command — missing_capability:proc.exec",
       {"deny", "denied", "missing_capability:proc.exec"}},
      {"Read_file",
       {},
       "denied: Read_file — tool_not_allowlisted",
       {"deny", "denied", "tool_not_allowlisted"}},
  };
  for (const auto& c : cases) {
    Answer a = call(c.tool, c.args);
    ASSERT_TRUE(a.outcome.has_value()) << c.tool;
    EXPECT_EQ(a.text(), c.text) << c.tool;
    // A policy refusal is a normal result flagged as an error, not a protocol error, so the agent
    // gets to read the reason.
    EXPECT_EQ(a.is_error(), c.row.decision == "deny") << c.tool;
    expect_row(a, c.row, c.tool);
    EXPECT_EQ(a.row->entry.tool, c.tool);
    EXPECT_EQ(a.row->entry.principal, "");
  }
}

TEST_F(ServerTest, GrantsByPrincipalCeilingAndRolePolicy) {
  struct Case {
    const char* label;
    const Profile* ceiling;
    std::optional<std::string> roles;
    RequestContext ctx;
    std::string tool;
    std::string reason;  // empty: allowed
  };
  // Once roles are configured, a named caller has only what its roles grant: "u" without a role
  // cannot even read. A role may come from a scope or from the "roles" claim, a comma-separated
  // list in which the "tarv:" prefix is dropped, so "x,tarv:readers" yields fs.read.
  const std::string roles = R"({"roles":{"readers":["fs.read"],"shell":["proc.exec","fs.write"]}})";
  // The ceiling cuts down what a role or scope grants and adds nothing. "shell" grants proc.exec,
  // but under a builder ceiling run_command is still refused. The anonymous caller keeps the
  // reviewer defaults even under an ops ceiling, so it reads but does not write.
  const Case cases[] = {
      {"ceiling reviewer caps ops", &profile::reviewer(), std::nullopt, as("u", {"ops"}),
       "write_file", "missing_capability:fs.write"},
      {"ceiling ops keeps builder", &profile::ops(), std::nullopt, as("u", {"tarv:builder"}),
       "write_file", ""},
      {"builder has no network", &profile::ops(), std::nullopt, as("u", {"builder"}), "http_fetch",
       "missing_capability:net.outbound"},
      {"no role, no read", nullptr, roles, as("u"), "read_file", "missing_capability:fs.read"},
      {"role by claim", nullptr, roles, as("u", {}, {{"roles", "x,tarv:readers"}}), "read_file",
       ""},
      {"role capped by ceiling", &profile::builder(), roles, as("u", {"shell"}), "run_command",
       "missing_capability:proc.exec"},
      {"anonymous uses the default grants", &profile::ops(), roles, as(""), "read_file", ""},
      {"anonymous, no write", &profile::ops(), roles, as(""), "write_file",
       "missing_capability:fs.write"},
  };
  write("notes.txt", "hello");
  for (const auto& c : cases) {
    // Each case starts with an empty log. The previous server has been reset by then, so no
    // connection still holds the old file; on the first pass there is nothing to remove, which is
    // not an error.
    fs::remove(db_);
    Options o;
    o.ceiling = c.ceiling;
    o.role_policy = c.roles;
    start(std::move(o));
    // http_fetch also gets the write arguments. That does no harm, since its case ends in a policy
    // refusal, which does not depend on the arguments.
    json args = c.tool == "read_file" ? json{{"path", "notes.txt"}}
                                      : json{{"path", "out.txt"}, {"content", "x"}};
    if (c.tool == "run_command") args = {{"command", "true"}};
    Answer a = call(c.tool, args, c.ctx);
    ASSERT_TRUE(a.row.has_value()) << c.label;
    if (c.reason.empty()) {
      EXPECT_EQ(a.row->entry.decision, "allow") << c.label;
    } else {
      expect_row(a, {"deny", "denied", c.reason}, c.label);
    }
    EXPECT_EQ(a.row->entry.principal, c.ctx.principal.subject) << c.label;
    server_.reset();
  }
}

TEST_F(ServerTest, BudgetsContainAllowedCallsOnly) {
  write("notes.txt", "hello");
  const std::string text =
      "usage budget reached ({}) — this call was contained. Tarv caps how many calls an agent "
      "may make, so a runaway or compromised agent can't hammer your systems or run up an "
      "unbounded bill.";
  struct Case {
    const char* label;
    // In the cases below the first three values are the session cap, the cap per tool and the rate
    // limit; nullopt leaves that limit off, while zero allows no call at all.
    BudgetLimits limits;
    int allowed_first;
    std::string limit;
  };
  const Case cases[] = {
      {"session", {2, std::nullopt, std::nullopt, 60}, 2, "session"},
      {"per tool", {std::nullopt, 1, std::nullopt, 60}, 1, "tool:read_file"},
      {"rate zero", {std::nullopt, std::nullopt, 0, 60}, 0, "rate"},
  };
  for (const auto& c : cases) {
    fs::remove(db_);
    Options o;
    o.limits = c.limits;
    start(std::move(o));
    // A policy refusal never reaches the budget.
    call("write_file", {{"path", "x"}, {"content", "y"}});
    // Uses up the budget exactly, so the read after the loop is the first one over it. For "rate
    // zero" the loop does not run and the very first read is contained.
    for (int i = 0; i < c.allowed_first; ++i) {
      EXPECT_EQ(call("read_file", {{"path", "notes.txt"}}).row->entry.outcome, "executed");
    }
    Answer a = call("read_file", {{"path", "notes.txt"}});
    EXPECT_TRUE(a.is_error()) << c.label;
    std::string want = text;
    want.replace(want.find("{}"), 2, c.limit);
    EXPECT_EQ(a.text(), want) << c.label;
    // The decision stays "allow" because the policy did permit the call; only the outcome and the
    // reason show that the budget stopped it.
    expect_row(a, {"allow", "contained", "budget_exceeded:" + c.limit}, c.label);
    // Another principal has its own budget.
    if (c.limits.rate_limit != 0u) {
      EXPECT_FALSE(call("read_file", {{"path", "notes.txt"}}, as("other")).is_error()) << c.label;
    }
    server_.reset();
  }
}

TEST_F(ServerTest, ExecutorAnswersAndTheirRows) {
  Options o;
  o.default_profile = &profile::ops();
  // Commands are compared with this list after outer white space is trimmed, but with case kept: "
  // echo hi\n" runs, "ECHO hi" does not.
  std::vector<std::string> approved{"exit 3", "echo hi", "printf ''"};
  o.approver = std::make_unique<Preapproved>(approved);
  start(std::move(o));
  // The token has 20 characters, the length of the fingerprint that the taint answers below
  // report.
  write("notes.txt", "the secret token is 0123456789abcdef0123\n");
  // Exactly the largest size read_file accepts, and the next file is one byte over it, so the pair
  // pins the limit as inclusive.
  write("big.bin", std::string(1048576, 'a'));
  write("bigger.bin", std::string(1048577, 'a'));
  // A lone 0xE9 byte is "é" in Latin-1 but an unfinished sequence in UTF-8.
  write("latin1.txt", "caf\xE9");
  fs::create_directory(dir_ / "outside");
  // The link itself lies in the workspace and its path has no "..", so the escape shows only once
  // the link is resolved.
  fs::create_symlink(dir_ / "outside", ws_dir_ / "out-link");
  // Opening a FIFO for reading normally blocks until a writer appears. The read has to turn it
  // down as not a regular file, or the test would hang.
  mkfifo((ws_dir_ / "pipe").c_str(), 0600);

  const std::string c = "contained", e = "executed";
  struct Case {
    std::string tool;
    json args;
    std::string text;  // "*" prefix: the text starts with the rest
    std::string outcome;
    std::string reason;
  };
  // The order matters, because all cases share one server and its taint ledger. The fetch of /v1
  // passes before notes.txt is read; after that read, a URL or command carrying the token is
  // blocked, while write_file may still copy it, since that stays in the workspace. A case that
  // must pass with the token in it has to come before the read.
  const Case cases[] = {
      {"read_file", json::object(), "read_file: missing 'path' string argument.", c, ""},
      {"read_file", {{"path", 7}}, "read_file: missing 'path' string argument.", c, ""},
      {"read_file", {{"path", "big.bin"}}, std::string(1048576, 'a'), e, ""},
      {"read_file",
       {{"path", "bigger.bin"}},
       "read_file 'bigger.bin': file too large: 1048577 bytes (max 1048576)",
       c,
       ""},
      {"read_file",
       {{"path", "latin1.txt"}},
       "read_file 'latin1.txt': file is not valid UTF-8",
       c,
       ""},
      {"read_file", {{"path", "pipe"}}, "read_file 'pipe': io error: not a regular file", c, ""},
      {"read_file",
       {{"path", "/etc/passwd"}},
       "read_file '/etc/passwd': denied (workspace containment): absolute paths are not allowed: "
       "/etc/passwd",
       c,
       ""},
      {"read_file",
       {{"path", "a/../../x"}},
       "read_file 'a/../../x': denied (workspace containment): path escapes the workspace: "
       "a/../../x",
       c,
       ""},
      {"write_file",
       {{"path", "out-link/x.txt"}, {"content", "no"}},
       "write_file 'out-link/x.txt': denied (workspace containment): path resolves outside the "
       "workspace (symlink): out-link/x.txt",
       c,
       ""},
      {"write_file",
       {{"path", "deep/er/new.txt"}, {"content", "héllo"}},
       "wrote 6 bytes to 'deep/er/new.txt'",
       e,
       ""},
      {"write_file", {{"path", "x"}}, "write_file: missing 'content' string argument.", c, ""},
      {"http_fetch",
       {{"url", "http://api.example.com/"}},
       "egress denied: scheme 'http' is not allowed (allowed: https)",
       c,
       ""},
      {"http_fetch",
       {{"url", "https://api.example.com/v1"}},
       "egress allowed: api.example.com — request permitted by the allowlist (retrieval not "
       "enabled).",
       e,
       ""},
      {"read_file", {{"path", "notes.txt"}}, "the secret token is 0123456789abcdef0123\n", e, ""},
      {"http_fetch",
       {{"url", "https://api.example.com/?q=0123456789abcdef0123"}},
       "http_fetch blocked by the taint guard: the request carries data previously read from your "
       "workspace (possible exfiltration). Matched a 20-char fingerprint; the call was not "
       "executed.",
       c,
       "taint_block:exfil"},
      {"run_command",
       {{"command", "echo 0123456789abcdef0123"}},
       "run_command blocked by the taint guard: the request carries data previously read from "
       "your workspace (possible exfiltration). Matched a 20-char fingerprint; the call was not "
       "executed.",
       c,
       "taint_block:exfil"},
      {"write_file",
       {{"path", "copy.txt"}, {"content", "0123456789abcdef0123"}},
       "wrote 20 bytes to 'copy.txt'",
       e,
       ""},
      {"run_command",
       {{"command", "printf ''"}},
       "approved + executed. exit code: 0",
       e,
       "approved_by:preapproved"},
      {"run_command",
       {{"command", "exit 3"}},
       "approved + executed. exit code: 3",
       c,
       "approved_by:preapproved"},
      {"run_command",
       {{"command", " echo hi\n"}},
       "approved + executed. exit code: 0\nstdout:\nhi\n",
       e,
       "approved_by:preapproved"},
      {"run_command",
       {{"command", "ECHO hi"}},
       "run_command not approved: command is not on the pre-approved list",
       c,
       "approval_denied:preapproved"},
      {"run_command", json::object(), "run_command: missing 'command' string argument.", c, ""},
      {"run_code",
       {{"language", "Javascript"}, {"source", "1"}},
       "run_code: unsupported language 'Javascript' — P0 supports javascript.",
       c,
       ""},
      {"run_code", {{"language", "js"}}, "run_code: missing 'source' string argument.", c, ""},
      {"run_code", {{"source", "1+1"}}, "sandboxed run completed.\nresult: 2", e, ""},
      {"run_code",
       {{"language", "js"}, {"source", "console.log('a', 1); console.log([1, 2]); 'done'"}},
       "sandboxed run completed.\nconsole:\na 1\n[ 1, 2 ]\nresult: done",
       e,
       ""},
      {"run_code",
       {{"source", "null.x"}},
       "sandboxed code threw: Uncaught TypeError: Cannot read properties of null (reading 'x')",
       c,
       ""},
      {"run_code",
       {{"source", "let = ;"}},
       "sandboxed code has a syntax error: SyntaxError: expected an identifier in declaration (at "
       "4..5)",
       c,
       ""},
      {"run_code",
       {{"source", "for (;;) {}"}},
       "sandboxed execution aborted (resource ceiling): step limit exceeded — execution aborted "
       "(possible non-terminating computation)",
       c,
       ""},
  };
  for (const auto& k : cases) {
    std::string label = k.tool + " " + k.args.dump();
    Answer a = call(k.tool, k.args);
    ASSERT_TRUE(a.outcome.has_value()) << label;
    EXPECT_EQ(a.text(), k.text) << label;
    // Every case has passed the policy, so an error here means contained. That includes a command
    // that ran and ended with a non-zero code, such as "exit 3".
    EXPECT_EQ(a.is_error(), k.outcome == c) << label;
    expect_row(a, {"allow", k.outcome, k.reason}, label);
  }
  // "héllo" has five characters, but "é" takes two bytes in UTF-8, so the file and the answer both
  // count 6.
  EXPECT_EQ(fs::file_size(ws_dir_ / "deep/er/new.txt"), 6u);
  EXPECT_FALSE(fs::exists(dir_ / "outside" / "x.txt"));
}

TEST_F(ServerTest, WithoutAnApproverTheShellStaysOff) {
  Options o;
  o.default_profile = &profile::ops();
  start(std::move(o));
  // Ops grants the capability, so the policy allows the call and it is the default approver that
  // stops it. The command is one that would leave a trace if it ran.
  Answer a = call("run_command", {{"command", "touch ran.txt"}});
  EXPECT_EQ(a.text(),
            "run_command not approved: no approver configured — shell stays off until HITL is set "
            "up");
  expect_row(a, {"allow", "contained", "approval_denied:none"}, "deny-by-default");
  EXPECT_FALSE(fs::exists(ws_dir_ / "ran.txt"));
}

TEST_F(ServerTest, ProtocolErrorsLeaveNoRow) {
  start();
  auto no_name = server_->dispatch({}, McpMethod::ToolsCall, json{{"arguments", json::object()}});
  ASSERT_FALSE(no_name.has_value());
  EXPECT_EQ(no_name.error(),
            fenk_mcp::McpWireError::invalid_params("tools/call", "missing field `name`"));
  auto other = server_->dispatch({}, McpMethod::ResourcesList, json::object());
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error(), fenk_mcp::McpWireError::unknown_method("resources/list"));
  // A listing accepts null params. It also leaves no row, as the last check of this test shows.
  auto listing = server_->dispatch({}, McpMethod::ToolsList, nullptr);
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(listing->at("tools").size(), 5u);
  EXPECT_FALSE(listing->contains("nextCursor"));
  EXPECT_TRUE(rows().empty());
}

TEST_F(ServerTest, WorkflowSanctionsWithoutExecuting) {
  Options o;
  o.default_profile = &profile::ops();
  o.workflow = std::make_unique<FakeGate>();
  start(std::move(o));
  // The rejection leaves the workflow in "draft", so the write_file below can still advance it.
  // The answer is the workflow's and not the approver's, although the default approver would
  // refuse this command as well.
  Answer run = call("run_command", {{"command", "true"}});
  EXPECT_EQ(run.text(), "not sanctioned: 'run_command' is not permitted in workflow state 'draft'");
  expect_row(run, {"allow", "contained", "not_sanctioned:draft"}, "rejected");
  Answer w = call("write_file", {{"path", "f.txt"}, {"content", "x"}});
  EXPECT_FALSE(w.is_error());
  EXPECT_EQ(w.text(), "write_file — workflow advanced to 'written'");
  // With a workflow in place, "executed" records that the state advanced; the tool itself did not
  // run, hence no f.txt.
  expect_row(w, {"allow", "executed", "workflow:written"}, "advanced");
  EXPECT_FALSE(fs::exists(ws_dir_ / "f.txt"));
  Answer denied = call("nope", json::object());
  expect_row(denied, {"deny", "denied", "tool_not_allowlisted"}, "policy first");
}

TEST_F(ServerTest, GatewayNotificationsGoToTheCallersSession) {
  auto push = std::make_shared<FakePush>();
  Options o;
  o.push = push;
  start(std::move(o));
  write("notes.txt", "hello");
  RequestContext with_session = as("alice");
  with_session.session_id = "s1";
  call("read_file", {{"path", "notes.txt"}}, with_session);
  call("write_file", {{"path", "x"}, {"content", "y"}}, with_session);
  call("read_file", {{"path", "notes.txt"}}, as("bob"));  // no session: nothing pushed
  ASSERT_EQ(push->pushed.size(), 2u);
  EXPECT_EQ(push->pushed[0].first, "s1");
  // The comparison is on exact text. It works because nlohmann::json keeps object keys sorted, so
  // dump() gives the same order whatever order they were set in. An allowed, executed call is sent
  // as "info", the refusal below as "warning".
  EXPECT_EQ(
      push->pushed[0].second.dump(),
      R"({"data":{"decision":"allow","outcome":"executed","principal":"alice","reason":"","tool":"read_file"},"level":"info","logger":"tarv.gateway"})");
  EXPECT_EQ(
      push->pushed[1].second.dump(),
      R"({"data":{"decision":"deny","outcome":"denied","principal":"alice","reason":"missing_capability:fs.write","tool":"write_file"},"level":"warning","logger":"tarv.gateway"})");
}

/// Runs one SQL text on its own connection to the audit database.
void exec_sql(const std::string& db, const char* sql, sqlite3** keep = nullptr) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(conn, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(conn);
  // With keep set, the caller takes over the connection and must close it. Closing it here would
  // roll back an open transaction and drop its lock.
  if (keep) {
    *keep = conn;
  } else {
    sqlite3_close(conn);
  }
}

// A file read that the full taint ledger cannot take all of leaves no session able to send
// anything out: what it read may be carried by a call of any session. A ledger of 4,096
// fingerprints stands in for the full-size one.
TEST_F(ServerTest, AFullTaintLedgerRefusesTheOutboundCallsOfEverySession) {
  Options o;
  o.default_profile = &profile::ops();
  start(std::move(o));
  // Swapped in before the first call, so everything read in this test goes into the small ledger.
  server_->with_taint_ledger(TaintLedger(4096));
  {
    std::ofstream big(ws_dir_ / "big.txt");
    // Gives 5,000 different tokens, more than the ledger's 4,096 places. At 22 bytes a line the
    // file is 110,000 bytes, well under the limit of read_file, so the read itself succeeds.
    for (int i = 0; i < 5000; ++i) big << "filler-token-" << (10000000 + i) << "\n";
  }
  auto session = [] {
    RequestContext ctx;
    // Each context gets a signal of its own, so two contexts made here do not share one, while
    // copies of the same context do.
    ctx.session_ended = std::make_shared<fenk_mcp::CancelSignal>();
    return ctx;
  };
  RequestContext reader = session();
  RequestContext other = session();
  const json fetch{{"url", "https://api.example.com/v1"}};
  auto refused = [](const char* tool) {
    return fmt::format(
        "{} blocked by the taint guard: the taint ledger is full, so data this session read "
        "from your workspace can no longer be recognised (possible exfiltration). The call was "
        "not executed.",
        tool);
  };

  // Shows that the fetch passes while the ledger has room, so the refusals below come from the
  // read that follows and not from the request.
  EXPECT_FALSE(call("http_fetch", fetch, other).is_error());
  EXPECT_FALSE(call("read_file", {{"path", "big.txt"}}, reader).is_error());
  for (RequestContext* ctx : {&reader, &other}) {
    // A session begun after the ledger filled up. Together with the two earlier ones this covers
    // sessions that read the file, that read nothing, and that did not yet exist.
    RequestContext later = session();
    for (RequestContext* who : {ctx, &later}) {
      Answer a = call("http_fetch", fetch, *who);
      EXPECT_EQ(a.text(), refused("http_fetch"));
      ASSERT_TRUE(a.row.has_value());
      EXPECT_EQ(a.row->entry.decision, "allow");
      EXPECT_EQ(a.row->entry.outcome, "contained");
      EXPECT_EQ(a.row->entry.reason, "taint_block:taint-ledger-full");
      Answer r = call("run_command", {{"command", "echo hi"}}, *who);
      // No approver is set, so an answer about approval would appear if that stage came first; the
      // taint guard answers before it.
      EXPECT_EQ(r.text(), refused("run_command"));
      ASSERT_TRUE(r.row.has_value());
      EXPECT_EQ(r.row->entry.reason, "taint_block:taint-ledger-full");
    }
  }
  // Calls that send nothing out go on; the callers without a session are refused too.
  EXPECT_FALSE(call("read_file", {{"path", "big.txt"}}, other).is_error());
  EXPECT_EQ(call("http_fetch", fetch).text(), refused("http_fetch"));
}

TEST_F(ServerTest, NothingRunsWhenTheLogCannotTakeAWrite) {
  auto push = std::make_shared<FakePush>();
  Options o;
  o.default_profile = &profile::ops();
  o.push = push;
  start(std::move(o));
  RequestContext ctx;  // anonymous: the default grants (ops) apply
  ctx.session_id = "s1";
  sqlite3* holder = nullptr;
  exec_sql(db_, "BEGIN IMMEDIATE", &holder);  // another writer holds the lock past the time-out
  Answer a = call("write_file", {{"path", "must-not-exist.txt"}, {"content", "x"}}, ctx);
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  // The failure reaches the caller as an internal protocol error, not as a tool result. The
  // missing file below shows that the log is tried before the tool acts, and no notification goes
  // out for a call without a row.
  ASSERT_FALSE(a.outcome.has_value());
  const auto* internal = a.outcome.error().get_if<fenk_mcp::McpWireError::InternalError>();
  ASSERT_NE(internal, nullptr);
  EXPECT_TRUE(internal->reason.starts_with("audit write failed: ")) << internal->reason;
  EXPECT_FALSE(fs::exists(ws_dir_ / "must-not-exist.txt"));
  EXPECT_FALSE(a.row.has_value());
  EXPECT_TRUE(push->pushed.empty());
}

TEST_F(ServerTest, AFailedRecordAfterExecutionFailsTheRequest) {
  auto push = std::make_shared<FakePush>();
  Options o;
  o.default_profile = &profile::ops();
  o.push = push;
  start(std::move(o));
  // The trigger makes only the insert of a row fail. The database can still be locked for writing,
  // so the check made before execution passes and the tool runs, unlike in the test above.
  exec_sql(db_,
           "CREATE TRIGGER refuse BEFORE INSERT ON audit BEGIN SELECT RAISE(ABORT, 'refused'); "
           "END;");
  RequestContext ctx;  // anonymous: the default grants (ops) apply
  ctx.session_id = "s1";
  Answer a = call("write_file", {{"path", "written.txt"}, {"content", "x"}}, ctx);
  ASSERT_FALSE(a.outcome.has_value());
  const auto* internal = a.outcome.error().get_if<fenk_mcp::McpWireError::InternalError>();
  ASSERT_NE(internal, nullptr);
  EXPECT_TRUE(internal->reason.starts_with("audit write failed: ")) << internal->reason;
  EXPECT_TRUE(fs::exists(ws_dir_ / "written.txt"));  // the tool acted before the write failed
  EXPECT_TRUE(push->pushed.empty());
  Answer d = call("nope", json::object(), ctx);  // a refusal that cannot be recorded fails too
  EXPECT_FALSE(d.outcome.has_value());
}

/// Approves every command, but holds "wait" until released: an operator who has not
/// answered yet.
class HeldApprover final : public Approver {
 public:
  std::expected<void, std::string> review(const ApprovalRequest& request) override {
    if (request.command == "wait") {
      // Signals before it blocks, so a test that waits on reached knows the call is inside the
      // approval stage.
      reached.count_down();
      release.wait();
    }
    return {};
  }
  std::string_view id() const override { return "held"; }
  // Latches work once and must not be counted below zero, so one approver can hold a single "wait"
  // command.
  std::latch reached{1};
  std::latch release{1};
};

TEST_F(ServerTest, AWaitingCallHoldsUpNoOther) {
  auto approver = std::make_unique<HeldApprover>();
  // Taken before the pointer is moved. The object stays where it is and is owned by the server
  // afterwards, so the reference holds as long as server_ does.
  HeldApprover& held = *approver;
  Options o;
  o.default_profile = &profile::ops();
  o.approver = std::move(approver);
  o.limits.session_cap = 100;  // budgets are charged, and the charge is not held
  start(std::move(o));
  write("notes.txt", "hello");
  std::optional<fenk_mcp::McpOutcome> waiting;
  // Until join() below, this test uses only checks that do not return early: leaving the scope
  // with the thread still joinable would end the program. The thread writes waiting, and the test
  // reads it only after the join.
  std::thread caller([&] {
    json params{{"name", "run_command"}, {"arguments", {{"command", "wait"}}}};
    waiting = server_->dispatch(RequestContext{}, McpMethod::ToolsCall, params);
  });
  held.reached.wait();
  // Meanwhile every other kind of call is answered.
  EXPECT_EQ(call("read_file", {{"path", "notes.txt"}}).text(), "hello");
  EXPECT_FALSE(call("write_file", {{"path", "out.txt"}, {"content", "x"}}).is_error());
  EXPECT_FALSE(call("http_fetch", {{"url", "https://api.example.com/x"}}).is_error());
  EXPECT_FALSE(call("run_command", {{"command", "true"}}).is_error());
  // One row for each of the four calls above; the held call has none until it is released, and its
  // row then comes last, as the fifth.
  EXPECT_EQ(rows().size(), 4u);
  held.release.count_down();
  caller.join();
  ASSERT_TRUE(waiting && waiting->has_value());
  EXPECT_EQ(rows().size(), 5u);
  EXPECT_EQ(rows().back().entry.reason, "approved_by:held");
}

// A call runs until its request is cancelled, and is recorded as contained; a stopping
// server cancels every call under way, waits for their records, and refuses new calls
// before anything is decided for them.
TEST_F(ServerTest, CancelledCallsStopAndAreRecorded) {
  Options o;
  o.default_profile = &profile::ops();
  o.approver = std::make_unique<Preapproved>(std::vector<std::string>{"sleep 1000"});
  start(std::move(o));
  // Each turn upper-cases an 800-character string, so much time passes for few steps. A bare "for
  // (;;) {}" runs into the step limit, as another test shows, and could end before the cancel
  // arrives.
  const std::string endless = "const t = 'ab'.repeat(400); for (;;) t.toUpperCase();";
  struct Case {
    const char* tool;
    json args;
    std::string text;
  } cases[] = {
      {"run_code",
       {{"source", endless}},
       "sandboxed execution aborted (resource ceiling): execution cancelled"},
      {"run_command", {{"command", "sleep 1000"}}, "approved + executed. exit code: -1"},
  };
  for (const auto& c : cases) {
    RequestContext ctx;
    // call() takes the context by value, but both copies share this signal, so cancelling it here
    // reaches the call in the other thread.
    ctx.cancel = std::make_shared<fenk_mcp::CancelSignal>();
    std::optional<Answer> answer;
    std::thread caller([&] { answer = call(c.tool, c.args, ctx); });
    // Gives the call time to get under way, so that the cancel meets running code or a running
    // command.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ctx.cancel->cancel();
    caller.join();
    ASSERT_TRUE(answer && answer->outcome.has_value()) << c.tool;
    EXPECT_EQ(answer->text(), c.text) << c.tool;
    // Only run_command passes an approver, so run_code leaves an empty reason. The tool name is a
    // char pointer and is compared through std::string to compare the text, not the address.
    expect_row(
        *answer,
        {"allow", "contained", c.tool == std::string("run_code") ? "" : "approved_by:preapproved"},
        c.tool);
  }

  std::optional<Answer> running;
  // This call has no cancel signal of its own, so only stop_calls() can end its endless loop.
  std::thread caller([&] { running = call("run_code", {{"source", endless}}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server_->stop_calls();
  // True means that the calls under way have finished within the ten seconds; the row checked
  // below must then exist.
  EXPECT_TRUE(server_->wait_calls(std::chrono::seconds(10)));
  caller.join();
  ASSERT_TRUE(running && running->outcome.has_value());
  EXPECT_EQ(running->text(), "sandboxed execution aborted (resource ceiling): execution cancelled");
  EXPECT_TRUE(running->row.has_value());
  // No file "x" exists, yet the answer is the shutdown error and no row is left: the call is
  // turned away before the policy or the tool sees it.
  Answer refused = call("read_file", {{"path", "x"}});
  ASSERT_FALSE(refused.outcome.has_value());
  EXPECT_EQ(refused.outcome.error(), fenk_mcp::McpWireError::transport("server shutting down"));
  EXPECT_FALSE(refused.row.has_value());
}

}  // namespace
}  // namespace tarv::server
