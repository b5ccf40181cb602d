// The executors of the five tools. Each turns every failure into an error result with a
// plain-language text; nothing here raises a protocol error.
#include <fenk_common/json.h>
#include <fenk_common/lossy_utf8.h>
#include <fenk_common/text.h>
#include <fmt/core.h>

#include <algorithm>

#include "guards/sandbox.h"
#include "guards/shell_runner.h"
#include "server/file_access.h"
#include "server/server.h"
#include "server/truncate.h"

namespace tarv::server {
namespace {

using fenk_mcp::CallToolResult;
using nlohmann::json;

/// An argument that is a JSON string; any other type counts as missing.
const std::string* string_arg(const json& arguments, const char* name) {
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(name);
  if (it == arguments.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

Executed error(std::string text, std::string reason = {}) {
  return {CallToolResult::error(std::move(text)), std::move(reason)};
}

Executed text(std::string text, std::string reason = {}) {
  return {CallToolResult::text(std::move(text)), std::move(reason)};
}

/// A captured stream as it appears in the command's result, or nothing when it holds only
/// white space. A stream cut short by the capture still holds more than the 65,536
/// characters that `truncate` keeps, so the result is the same as for the whole output.
std::optional<std::string> shown_stream(const shell::Captured& stream) {
  std::string decoded = fenk_common::lossy_utf8(stream.bytes);
  if (fenk_common::trim_white_space(decoded).empty() && !stream.rest_has_text) return std::nullopt;
  return truncate(decoded);
}

}  // namespace

Executed TarvServer::execute_allowed(const std::string& tool, const json& arguments,
                                     const std::atomic<bool>* cancel) {
  if (tool == "http_fetch" || tool == "run_command") {
    if (auto blocked = taint_guard(tool, arguments)) return std::move(*blocked);
  }
  if (tool == "read_file") return read_file(arguments);
  if (tool == "write_file") return write_file(arguments);
  if (tool == "http_fetch") return http_fetch(arguments);
  if (tool == "run_code") return run_code(arguments, cancel);
  if (tool == "run_command") return run_command(arguments, cancel);
  return text(fmt::format(
      "allowed: {} — recorded in the audit log. (Execution is wired in a later P0 step.)", tool));
}

std::optional<Executed> TarvServer::taint_guard(const std::string& tool, const json& arguments) {
  std::string outbound = fenk_common::compact_json(arguments);
  std::optional<size_t> matched;
  bool unseen = false;
  {
    std::lock_guard lock(taint_mu_);
    if (auto hit = taint_.scan(outbound)) matched = hit->size();
    unseen = taint_.full();
  }
  if (!matched && unseen) {
    // Something read, in this session or another (fingerprints are shared, and a read in
    // one session can be sent from the next), may be in the call without a fingerprint
    // to find it by: refuse rather than let it out unseen, until the server restarts.
    return error(fmt::format("{} blocked by the taint guard: the taint ledger is full, so data "
                             "this session read from your workspace can no longer be recognised "
                             "(possible exfiltration). The call was not executed.",
                             tool),
                 "taint_block:taint-ledger-full");
  }
  if (!matched) return std::nullopt;
  return error(
      fmt::format("{} blocked by the taint guard: the request carries data previously read from "
                  "your workspace (possible exfiltration). Matched a {}-char fingerprint; the "
                  "call was not executed.",
                  tool, *matched),
      "taint_block:exfil");
}

Executed TarvServer::read_file(const json& arguments) {
  const std::string* path = string_arg(arguments, "path");
  if (path == nullptr) return error("read_file: missing 'path' string argument.");
  auto content = files::read_text(workspace_, *path);
  if (!content) return error(fmt::format("read_file '{}': {}", *path, content.error().message()));
  {
    std::lock_guard lock(taint_mu_);
    taint_.record(*content);
  }
  return text(std::move(*content));
}

Executed TarvServer::write_file(const json& arguments) {
  const std::string* path = string_arg(arguments, "path");
  if (path == nullptr) return error("write_file: missing 'path' string argument.");
  const std::string* content = string_arg(arguments, "content");
  if (content == nullptr) return error("write_file: missing 'content' string argument.");
  auto written = files::write_text(workspace_, *path, *content);
  if (!written) return error(fmt::format("write_file '{}': {}", *path, written.error().message()));
  return text(fmt::format("wrote {} bytes to '{}'", content->size(), *path));
}

Executed TarvServer::http_fetch(const json& arguments) {
  const std::string* url = string_arg(arguments, "url");
  if (url == nullptr) return error("http_fetch: missing 'url' string argument.");
  auto host = egress_.check(*url);
  if (!host) return error(fmt::format("egress denied: {}", host.error()));
  fetch::FetchOutcome got = fetcher_->get(*url);
  if (std::holds_alternative<fetch::NotRetrieved>(got)) {
    return text(fmt::format(
        "egress allowed: {} — request permitted by the allowlist (retrieval not enabled).", *host));
  }
  if (auto* refused = std::get_if<fetch::Refused>(&got)) {
    return error(fmt::format("fetch contained: {}", refused->text));
  }
  auto& fetched = std::get<fetch::Fetched>(got);
  {
    std::lock_guard lock(taint_mu_);
    taint_.record(fetched.body, TaintSource::Output);
  }
  return text(fmt::format("fetched {} (HTTP {}) — {} byte(s):\n{}", *host, fetched.status,
                          fetched.body.size(), fetched.body));
}

Executed TarvServer::run_code(const json& arguments, const std::atomic<bool>* cancel) {
  const std::string* language = string_arg(arguments, "language");
  std::string lang = language != nullptr ? *language : "javascript";
  if (lang != "js" && lang != "javascript") {
    return error(
        fmt::format("run_code: unsupported language '{}' — P0 supports javascript.", lang));
  }
  const std::string* source = string_arg(arguments, "source");
  if (source == nullptr) return error("run_code: missing 'source' string argument.");
  sandbox::SandboxOutcome ran = sandbox::run_javascript(*source, sandbox::SandboxLimits{}, cancel);
  // The console part is bounded by the engine's console limit; the first line and the
  // result are cut to what the answer frame has left.
  std::string console;
  if (!ran.console_lines.empty()) {
    console = "\nconsole:\n";
    for (size_t i = 0; i < ran.console_lines.size(); ++i) {
      if (i > 0) console += "\n";
      console += ran.console_lines[i];
    }
  }
  uint64_t room = kRunCodeTextWireBytes - std::min(kRunCodeTextWireBytes, wire_bytes(console));
  auto with_console = [&](std::string first) { return cut_to_wire(first, room) + console; };
  switch (ran.kind) {
    case sandbox::OutcomeKind::Aborted:
      return error(with_console(
          fmt::format("sandboxed execution aborted (resource ceiling): {}", ran.message)));
    case sandbox::OutcomeKind::Threw:
      return error(with_console(fmt::format("sandboxed code threw: {}", ran.message)));
    case sandbox::OutcomeKind::SyntaxError:
      return error(
          cut_to_wire(fmt::format("sandboxed code has a syntax error: {}", ran.message), room));
    case sandbox::OutcomeKind::Unavailable:
      return error(fmt::format("sandbox unavailable: {}", ran.message));
    case sandbox::OutcomeKind::Completed:
      break;
  }
  std::string out = "sandboxed run completed." + console;
  std::string result = "\nresult: " + ran.result.value_or("undefined");
  room = kRunCodeTextWireBytes - std::min(kRunCodeTextWireBytes, wire_bytes(out));
  out += cut_to_wire(result, room);
  return text(std::move(out));
}

Executed TarvServer::run_command(const json& arguments, const std::atomic<bool>* cancel) {
  const std::string* command = string_arg(arguments, "command");
  if (command == nullptr) return error("run_command: missing 'command' string argument.");
  // The audit trail is no part of the workspace for commands either: what the file tools
  // may not change, a command may not name to change it.
  if (auto word =
          hook::command_fence(*command, workspace_.root(), workspace_.root(), command_fence_)) {
    return error(
        fmt::format("run_command '{}': {}", *command, Workspace::fenced_refusal(*word).message()));
  }
  std::string approver(approver_->id());
  auto review = approver_->review(ApprovalRequest{"run_command", *command});
  if (!review) {
    return error(fmt::format("run_command not approved: {}", review.error()),
                 "approval_denied:" + approver);
  }
  std::string reason = "approved_by:" + approver;
  auto ran = shell::run(*command, workspace_.root().string(), cancel);
  if (!ran) return error(fmt::format("run_command failed to spawn: {}", ran.error()), reason);
  std::string out = fmt::format("approved + executed. exit code: {}", ran->exit_code);
  if (auto shown = shown_stream(ran->out)) out += "\nstdout:\n" + *shown;
  if (auto shown = shown_stream(ran->err)) out += "\nstderr:\n" + *shown;
  if (ran->exit_code == 0) return text(std::move(out), std::move(reason));
  return error(std::move(out), std::move(reason));
}

}  // namespace tarv::server
