/*
 * Checks how the JSON events of different agent harnesses are turned into one common form: a kind
 * of action, its target, the tool name and the working folder. Most tests are tables of Row values
 * that check() parses and compares, one table per harness, since each harness names its fields and
 * tools differently. An event that lacks the field its kind depends on must give an error, whereas
 * an unknown tool becomes Other with its own name as the target. The remaining tests cover the
 * result events sent after a tool has run, path expansion, value formatting and the names by which
 * a harness is chosen.
 */
#include "hook/hook_event.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using nlohmann::json;
using tarv::hook::Harness;
using tarv::hook::HookEvent;
using tarv::hook::HookKind;
using tarv::hook::parse_event;
using tarv::hook::parse_harness;
using tarv::hook::parse_post_event;
using tarv::hook::value_to_text;

// One row: an event as the harness sends it and either the event it becomes or the error.
struct Row {
  const char* event;
  // Compared only when the row expects success; in an error row it merely shows which kind was
  // being read.
  HookKind kind;
  const char* target;  // nullptr: the error below is expected
  // Holds the expected tool when target is set, and the exact error text when target is null.
  const char* tool_or_error;
};

// Parses every row for one harness and prints the event on a mismatch. A failed ASSERT leaves this
// function, so the rows after it are not tried, but the calling test carries on.
void check(Harness harness, std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    // Rows must hold well-formed JSON: json::parse throws on bad text, and that would end the
    // whole test. Events of the wrong shape, such as "[]", are well formed and reach parse_event.
    auto got = parse_event(harness, json::parse(row.event));
    if (row.target == nullptr) {
      ASSERT_FALSE(got.has_value()) << row.event;
      EXPECT_EQ(got.error(), row.tool_or_error) << row.event;
    } else {
      ASSERT_TRUE(got.has_value()) << row.event << ": " << got.error();
      EXPECT_EQ(got->kind, row.kind) << row.event;
      EXPECT_EQ(got->target, row.target) << row.event;
      EXPECT_EQ(got->tool, row.tool_or_error) << row.event;
    }
  }
}

// Short names keep the table rows readable.
constexpr HookKind R = HookKind::Read, W = HookKind::Write, X = HookKind::Exec, F = HookKind::Fetch,
                   O = HookKind::Other;

// Tool names are matched with their case, so "read" is Other while "Read" is a file read. Grep and
// Glob without a path count as reading ".", the current folder. NotebookEdit takes its target from
// "notebook_path", yet when that is missing the error speaks of 'file_path', as for the other
// writing tools. A field of the wrong type, such as a numeric command or a tool_input that is a
// string, counts as missing. Task needs no input, because Other takes its target from the tool
// name.
TEST(ParseEvent, ClaudeCode) {
  check(
      Harness::ClaudeCode,
      {
          {R"({"session_id":"s","hook_event_name":"PreToolUse","tool_name":"Bash",
                "tool_input":{"command":"ls -la","description":"list"}})",
           X, "ls -la", "Bash"},
          {R"({"tool_name":"Read","tool_input":{"file_path":"/w/a.txt"}})", R, "/w/a.txt", "Read"},
          {R"({"tool_name":"Write","tool_input":{"file_path":"b.md","content":"x"}})", W, "b.md",
           "Write"},
          {R"({"tool_name":"Edit","tool_input":{"file_path":"c","old_string":"a","new_string":"b"}})",
           W, "c", "Edit"},
          {R"({"tool_name":"MultiEdit","tool_input":{"file_path":"d","edits":[]}})", W, "d",
           "MultiEdit"},
          {R"({"tool_name":"NotebookEdit","tool_input":{"notebook_path":"n.ipynb","new_source":"x"}})",
           W, "n.ipynb", "NotebookEdit"},
          {R"({"tool_name":"NotebookEdit","tool_input":{"new_source":"x"}})", W, nullptr,
           "write/edit: missing 'file_path'"},
          {R"({"tool_name":"WebFetch","tool_input":{"url":"https://a.dev/x","prompt":"p"}})", F,
           "https://a.dev/x", "WebFetch"},
          {R"({"tool_name":"mcp__github__create_issue","tool_input":{"title":"t"}})", O,
           "mcp__github__create_issue", "mcp__github__create_issue"},
          {R"({"tool_name":"Grep","tool_input":{"pattern":"x"}})", R, ".", "Grep"},
          {R"({"tool_name":"Grep","tool_input":{"pattern":"x","path":"src"}})", R, "src", "Grep"},
          {R"({"tool_name":"Glob","tool_input":{"pattern":"**/*.ts"}})", R, ".", "Glob"},
          {R"({"tool_name":"Glob","tool_input":{"pattern":"*.md","path":"/etc"}})", R, "/etc",
           "Glob"},
          {R"({"tool_name":"Task"})", O, "Task", "Task"},
          {R"({"tool_name":"read","tool_input":{"file_path":"a"}})", O, "read", "read"},
          {R"({"tool_name":"Bash","tool_input":{"command":3}})", X, nullptr,
           "Bash: missing 'command'"},
          {R"({"tool_name":"Read"})", R, nullptr, "Read: missing 'file_path'"},
          {R"({"tool_name":"Write","tool_input":"x"})", W, nullptr,
           "write/edit: missing 'file_path'"},
          {R"({"tool_name":"WebFetch","tool_input":{}})", F, nullptr, "WebFetch: missing 'url'"},
          {R"({"tool_name":null})", O, nullptr, "missing 'tool_name' in the hook event"},
          {"[]", O, nullptr, "missing 'tool_name' in the hook event"},
      });
}

// The event name selects the kind and is also what the result reports as the tool. For
// beforeMCPExecution the target depends on what is present: a url makes it a Fetch of that url, a
// tool_name makes it Other with that name, and with neither the event name stands in. An
// after-event is Other even though it carries a file path.
TEST(ParseEvent, Cursor) {
  check(
      Harness::Cursor,
      {
          {R"({"conversation_id":"c","hook_event_name":"beforeShellExecution","command":"npm test",
                "cwd":"/w"})",
           X, "npm test", "beforeShellExecution"},
          {R"({"hook_event_name":"beforeReadFile","file_path":"/w/x","content":"..."})", R, "/w/x",
           "beforeReadFile"},
          {R"({"hook_event_name":"beforeMCPExecution","tool_name":"search","tool_input":"{}"})", O,
           "search", "beforeMCPExecution"},
          {R"({"hook_event_name":"beforeMCPExecution","url":"https://mcp.x/y"})", F,
           "https://mcp.x/y", "beforeMCPExecution"},
          {R"({"hook_event_name":"beforeMCPExecution"})", O, "beforeMCPExecution",
           "beforeMCPExecution"},
          {R"({"hook_event_name":"afterFileEdit","file_path":"a"})", O, "afterFileEdit",
           "afterFileEdit"},
          {R"({"hook_event_name":"beforeReadFile"})", R, nullptr,
           "beforeReadFile: missing 'file_path'"},
          {R"({"hook_event_name":"beforeShellExecution"})", X, nullptr,
           "beforeShellExecution: missing 'command'"},
          {R"({"command":"ls"})", O, nullptr, "Cursor: missing 'hook_event_name'"},
      });
}

// The folder is optional information: when it is missing or not a string, as with the number 7,
// the event still parses and cwd stays empty. One harness puts it inside tool_info, the others at
// the top level of the event.
TEST(ParseEvent, TheFolderTheCallRunsIn) {
  const std::tuple<Harness, const char*, const char*> rows[] = {
      {Harness::ClaudeCode, R"({"tool_name":"Bash","tool_input":{"command":"ls"},"cwd":"/w/sub"})",
       "/w/sub"},
      {Harness::Cursor, R"({"hook_event_name":"beforeShellExecution","command":"ls","cwd":"/c"})",
       "/c"},
      {Harness::Windsurf,
       R"({"agent_action_name":"pre_run_command","tool_info":{"command_line":"ls","cwd":"/d"}})",
       "/d"},
      {Harness::Opencode, R"({"tool":"bash","command":"ls"})", ""},
      {Harness::ClaudeCode, R"({"tool_name":"Bash","tool_input":{"command":"ls"},"cwd":7})", ""},
  };
  for (const auto& [harness, event, cwd] : rows) {
    auto got = parse_event(harness, json::parse(event));
    ASSERT_TRUE(got.has_value()) << event;
    EXPECT_EQ(got->cwd, cwd) << event;
  }
}

// All arguments sit inside "tool_info", so a tool_info that is a plain string counts as having no
// fields. The command must be under "command_line"; a "command" key is not accepted in its place.
// An MCP call has the MCP tool name as its target and falls back to the action name when tool_info
// is absent, so it does not fail.
TEST(ParseEvent, Windsurf) {
  check(Harness::Windsurf,
        {
            {R"({"agent_action_name":"pre_run_command","trajectory_id":"t",
                "tool_info":{"command_line":"make","cwd":"/w"}})",
             X, "make", "pre_run_command"},
            {R"({"agent_action_name":"pre_read_code","tool_info":{"file_path":"a.c"}})", R, "a.c",
             "pre_read_code"},
            {R"({"agent_action_name":"pre_write_code","tool_info":{"file_path":"b.c","edits":[]}})",
             W, "b.c", "pre_write_code"},
            {R"({"agent_action_name":"pre_mcp_tool_use","tool_info":{"mcp_server_name":"gh",
                "mcp_tool_name":"list_issues"}})",
             O, "list_issues", "pre_mcp_tool_use"},
            {R"({"agent_action_name":"pre_mcp_tool_use"})", O, "pre_mcp_tool_use",
             "pre_mcp_tool_use"},
            {R"({"agent_action_name":"post_run_command"})", O, "post_run_command",
             "post_run_command"},
            {R"({"agent_action_name":"pre_read_code","tool_info":"a.c"})", R, nullptr,
             "pre_read_code: missing tool_info.file_path"},
            {R"({"agent_action_name":"pre_write_code"})", W, nullptr,
             "pre_write_code: missing tool_info.file_path"},
            {R"({"agent_action_name":"pre_run_command","tool_info":{"command":"x"}})", X, nullptr,
             "pre_run_command: missing tool_info.command_line"},
            {"[]", O, nullptr, "Windsurf: missing 'agent_action_name'"},
        });
}

// The arguments lie beside the tool name, with no nested object. All four editing tools become
// Write and share one error text, while "read" reports its own name. "glob" is Other here, unlike
// the Glob tool of the first table, which counts as a Read.
TEST(ParseEvent, OpenCode) {
  check(Harness::Opencode,
        {
            {R"({"tool":"bash","command":"ls"})", X, "ls", "bash"},
            {R"({"tool":"read","path":"a"})", R, "a", "read"},
            {R"({"tool":"edit","path":"b"})", W, "b", "edit"},
            {R"({"tool":"write","path":"c"})", W, "c", "write"},
            {R"({"tool":"patch","path":"d"})", W, "d", "patch"},
            {R"({"tool":"apply_patch","path":"e"})", W, "e", "apply_patch"},
            {R"({"tool":"webfetch","url":"https://x"})", F, "https://x", "webfetch"},
            {R"({"tool":"glob"})", O, "glob", "glob"},
            {R"({"tool":"read"})", R, nullptr, "read: missing 'path'"},
            {R"({"tool":"patch"})", W, nullptr, "write/edit: missing 'path'"},
            {R"({"tool":"bash"})", X, nullptr, "bash: missing 'command'"},
            {R"({"tool":"webfetch"})", F, nullptr, "webfetch: missing 'url'"},
            {R"({"tool":1})", O, nullptr, "OpenCode: missing 'tool'"},
        });
}

// Only four tools have a kind of their own here. "webfetch" becomes Other with the tool name as
// target, so its url does not reach the result, although the same event is a Fetch in the table
// above.
TEST(ParseEvent, Pi) {
  check(Harness::Pi, {
                         {R"({"tool":"bash","command":"git status"})", X, "git status", "bash"},
                         {R"({"tool":"read","path":"a"})", R, "a", "read"},
                         {R"({"tool":"write","path":"b"})", W, "b", "write"},
                         {R"({"tool":"edit","path":"c"})", W, "c", "edit"},
                         {R"({"tool":"webfetch","url":"https://x"})", O, "webfetch", "webfetch"},
                         {R"({"tool":"read"})", R, nullptr, "read: missing 'path'"},
                         {R"({"tool":"edit"})", W, nullptr, "write/edit: missing 'path'"},
                         {R"({"tool":"bash"})", X, nullptr, "bash: missing 'command'"},
                         {R"({})", O, nullptr, "Pi: missing 'tool'"},
                     });
}

// Three different tools run commands here, and the error for a missing command names the tool that
// was called. The last row is a bare JSON string, which has no fields and therefore fails like an
// object without "tool".
TEST(ParseEvent, OpenClaw) {
  check(Harness::Openclaw,
        {
            {R"({"tool":"exec","command":"ls"})", X, "ls", "exec"},
            {R"({"tool":"process","command":"top"})", X, "top", "process"},
            {R"({"tool":"code_execution","command":"py"})", X, "py", "code_execution"},
            {R"({"tool":"read","path":"a"})", R, "a", "read"},
            {R"({"tool":"apply_patch","path":"b"})", W, "b", "apply_patch"},
            {R"({"tool":"web_fetch","url":"https://x"})", F, "https://x", "web_fetch"},
            {R"({"tool":"browser"})", O, "browser", "browser"},
            {R"({"tool":"exec"})", X, nullptr, "exec: missing 'command'"},
            {R"({"tool":"web_fetch"})", F, nullptr, "web_fetch: missing 'url'"},
            {R"({"tool":"write"})", W, nullptr, "write/edit: missing 'path'"},
            {R"("exec")", O, nullptr, "OpenClaw: missing 'tool'"},
        });
}

// When an event carries both a command and a url, the terminal call is Exec with the command as
// target. "read_file" stays Other with its own name as the target, even though it gives a path.
TEST(ParseEvent, Hermes) {
  check(Harness::Hermes,
        {
            {R"({"tool_name":"terminal","tool_input":{"command":"ls","url":"https://x"}})", X, "ls",
             "terminal"},
            {R"({"tool_name":"web_extract","tool_input":{"url":"https://x"}})", F, "https://x",
             "web_extract"},
            {R"({"tool_name":"read_file","tool_input":{"path":"a"}})", O, "read_file", "read_file"},
            {R"({"tool_name":"todo"})", O, "todo", "todo"},
            {R"({"tool_input":{"command":"ls"}})", O, nullptr, "Hermes: missing 'tool_name'"},
        });
}

// A leading "@" is removed first, and then "~" alone or "~/" at the start becomes the home folder.
// The order matters: in "@~/.aws/credentials" the tilde is leading only once the "@" is gone.
// Another user's "~other/x" and a tilde or "@" further inside the path are left as they are.
TEST(ExpandPiPath, AsPiReadsItsPaths) {
  using tarv::hook::expand_pi_path;
  const std::pair<const char*, const char*> cases[] = {
      {"~/.ssh/id_rsa", "/home/u/.ssh/id_rsa"},
      {"@/etc/passwd", "/etc/passwd"},
      {"@~/.aws/credentials", "/home/u/.aws/credentials"},
      {"~", "/home/u"},
      {"src/~/x", "src/~/x"},
      {"~other/x", "~other/x"},
      {"a@b", "a@b"},
      {"notes.md", "notes.md"},
  };
  for (auto [path, expanded] : cases) EXPECT_EQ(expand_pi_path(path, "/home/u"), expanded) << path;
}

// The tool is required and the result is not. Harnesses differ in their keys: "tool_name" with
// "tool_response" in one case, "tool" with "result" in others.
TEST(ParsePostEvent, ReadsToolAndResultText) {
  auto post = [](Harness h, const char* text) { return parse_post_event(h, json::parse(text)); };
  auto a = post(Harness::ClaudeCode, R"({"tool_name":"Read","tool_response":{"b":1,"a":"x"}})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->first, "Read");
  // An object result becomes compact JSON with its keys sorted, so "a" comes before "b" whatever
  // order the event had.
  EXPECT_EQ(a->second, R"({"a":"x","b":1})");
  EXPECT_EQ(post(Harness::ClaudeCode, R"({"tool_name":"Read","tool_response":"plain"})")->second,
            "plain");
  // A missing result gives empty text, in contrast to a JSON null, which value_to_text writes as
  // "null".
  EXPECT_EQ(post(Harness::ClaudeCode, R"({"tool_name":"Read"})")->second, "");
  // The raw string holds the JSON escape for a newline, which parsing turns into a real line
  // break; a string result is then passed on without quotes.
  EXPECT_EQ(post(Harness::Pi, R"({"tool":"read","result":"l1\nl2"})")->second, "l1\nl2");
  EXPECT_EQ(post(Harness::ClaudeCode, R"({"tool_response":1})").error(),
            "post: missing 'tool_name'");
  EXPECT_EQ(post(Harness::Openclaw, R"({"result":1})").error(), "post: missing 'tool'");
  // These harnesses get the same error even for an event that names a tool and a result, so the
  // refusal depends on the harness and not on the content.
  for (Harness h : {Harness::Cursor, Harness::Windsurf, Harness::Hermes}) {
    EXPECT_EQ(post(h, R"({"tool":"x","result":"y"})").error(),
              "post-tool reporting is wired for claude-code, opencode, pi, and openclaw");
  }
}

// Strings come out bare, with inner quotes not escaped, so the output is meant as text and cannot
// always be parsed back as JSON. Other values are written as compact JSON.
TEST(ValueToText, StringsBareOtherValuesCompact) {
  EXPECT_EQ(value_to_text(json("a \"q\"")), "a \"q\"");
  EXPECT_EQ(value_to_text(json()), "null");
  EXPECT_EQ(value_to_text(json(3)), "3");
  EXPECT_EQ(value_to_text(json::parse(R"({"b":[true], "a":1})")), R"({"a":1,"b":[true]})");
}

// Words are trimmed and their case is ignored before they are matched. The aliases are separate
// words and not a general rule for separators: "claude_code" is accepted, but "open_code" is not,
// although "open-code" is. An unknown or empty word gives nullopt rather than a default harness.
TEST(ParseHarness, WordsAndAliases) {
  EXPECT_EQ(parse_harness(" Claude "), Harness::ClaudeCode);
  EXPECT_EQ(parse_harness("claude_code"), Harness::ClaudeCode);
  EXPECT_EQ(parse_harness("CASCADE"), Harness::Windsurf);
  EXPECT_EQ(parse_harness("open-code"), Harness::Opencode);
  EXPECT_EQ(parse_harness(tarv::hook::kPiDomainAlias), Harness::Pi);
  EXPECT_EQ(parse_harness("hermes-agent"), Harness::Hermes);
  EXPECT_EQ(parse_harness("open_code"), std::nullopt);
  EXPECT_EQ(parse_harness(""), std::nullopt);
}

}  // namespace
