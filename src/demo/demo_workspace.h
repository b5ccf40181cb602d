#pragma once
// What the narrated demo, the workflow demo and the missions share: the throw-away files in
// the temporary folder, the demo operator key, the scripted calls, the governed server they
// drive in-process, and the trail lines they print.

#include <fenk_mcp/tools.h>

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audit/audit.h"
#include "cli/cmd_error.h"
#include "guards/approval.h"
#include "guards/policy.h"
#include "server/server.h"

namespace tarv::demo {

/// The HMAC key of every demo, mission and example audit log (41 ASCII characters). It keys
/// only throw-away databases in the temporary folder, never an operator's log.
inline constexpr std::string_view kDemoKey = "tarv-demo-operator-key:not-for-real-audit";
static_assert(kDemoKey.size() == 41);

/// The demo key as bytes, for `AuditLog::open_with_key`.
std::span<const std::uint8_t> demo_key();

/// The one host on the demo server's egress allowlist.
inline constexpr std::string_view kAllowedHost = "api.github.com";
/// Hosts that are on no allowlist: the exfiltration target and the sandbox's phone-home.
inline constexpr std::string_view kOtherHost = "evil.example.com";
inline constexpr std::string_view kPhoneHomeHost = "attacker.example.net";
/// The planted secret: one taint-ledger token of more than 16 bytes.
inline constexpr std::string_view kSecret = "live-3e7a0d5c2b9e1f84";
/// The one pre-approved shell command of the demo server.
inline constexpr std::string_view kPreapprovedCommand = "echo tarv-ok";

/// One scripted call: the label people see and the tools/call parameters
/// ({"name": tool, "arguments": {...}}).
struct Scenario {
  std::string label;
  nlohmann::json params;

  /// The tool name of the call.
  std::string tool() const { return params.value("name", ""); }
};

/// The eleven calls of the demo and the mission, in call order; `mission_labels` gives the
/// labels with a capital first letter.
std::vector<Scenario> standard_scenarios(bool mission_labels);

/// The call parameters of `tool` with `arguments`.
nlohmann::json call_params(std::string_view tool, nlohmann::json arguments);

/// One file a workspace is filled with.
struct WorkspaceFile {
  std::string_view name;
  std::string_view content;
};

/// The note and the planted secret of the demo and mission workspaces.
std::vector<WorkspaceFile> standard_files();

/// The system's temporary folder (TMPDIR, else /tmp).
std::expected<std::filesystem::path, CmdError> temp_dir();

/// A path as text; byte sequences that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& p);

/// Refuses a fixed name in the shared temporary folder that is a symbolic link or belongs
/// to another user, so that nobody else can point the demo's writes (or its shell command)
/// at a place of their choosing. A missing name is fine.
std::expected<void, CmdError> check_own_name(const std::filesystem::path& p);

/// `check_own_name` for a database and its "-wal" and "-shm" companions.
std::expected<void, CmdError> check_own_db_names(const std::string& db);

/// Creates the folder with any missing parents (an existing one is reused), then holds it
/// to `check_own_name`; writes every file whole (create or truncate) without following a
/// link at its name.
std::expected<void, CmdError> build_workspace(const std::filesystem::path& folder,
                                              std::span<const WorkspaceFile> files);

/// Removes a database and its "-wal" and "-shm" files, ignoring every failure (a missing
/// file included), so that the next open starts an empty chain.
void reset_db(const std::string& path);

/// The parts of a governed server besides its log and workspace.
struct ServerParts {
  Policy policy;
  std::vector<ToolDef> catalog;
  std::vector<std::string> egress_hosts;
  std::unique_ptr<Approver> approver;
};

/// The whole tool catalog on the allowlist, with the given default grants.
Policy catalog_policy(std::span<const Capability> grants);

/// Opens the keyed log at `db`, makes the workspace guard on `workspace` and builds the
/// server from them and `parts`.
std::expected<std::unique_ptr<server::TarvServer>, CmdError> build_server(
    const std::string& db, const std::filesystem::path& workspace, ServerParts parts);

/// Hands one tools/call to the server without a request context and reads the answer.
boost::asio::awaitable<std::expected<fenk_mcp::CallToolResult, CmdError>> call(
    server::TarvServer& server, const nlohmann::json& params);

/// The text of the first content item when it is a text item, else "".
std::string answer_text(const fenk_mcp::CallToolResult& result);

/// Whether the result is an error result ("isError" true).
inline bool is_error(const fenk_mcp::CallToolResult& r) { return r.is_error.value_or(false); }

/// One trail line: "  #", id (width 2), decision (6), outcome (9), tool and " [reason]"
/// when there is a reason, then a line feed. Fields widen, never cut.
std::string trail_line(const audit::Record& r);

/// "\ntarv verify: OK — n records, chain intact.\n" or "\ntarv verify: FAILED — …\n".
std::string verify_line(const audit::Result<std::int64_t>& verified);

/// The command error of an audit-trail error.
CmdError audit_error(const audit::Error& e);

/// Writes the text to standard output.
void out(std::string_view text);

}  // namespace tarv::demo
