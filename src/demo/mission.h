#pragma once
// The mission stream for the dashboard Vantor: one compact JSON object per line (meta,
// step, audit and verify records) over scripted calls through a governed server.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/audit_record.h"
#include "cli/cmd_error.h"
#include "demo/demo_workspace.h"

namespace tarv::mission {

/// TARV_AUDIT_DB exactly as set when it is text and not blank, else
/// "tarv-mission-audit.db" in the temporary folder.
std::expected<std::string, CmdError> mission_db_path();

/// Whether the database path came from TARV_AUDIT_DB (and is therefore no fixed name in
/// the temporary folder).
bool db_from_env();

/// Refuses to reset an existing database that no mission run created (its key fingerprint
/// is not the demo key's), so that a mission never deletes an operator's audit log.
std::expected<void, CmdError> check_mission_db(const std::string& path);

/// The text on one line (CR and LF become spaces), trimmed, cut to 200 characters with
/// "…" appended when anything was cut.
std::string one_line(std::string_view text);

/// "contain" for the outcome "contained", else "deny" for the decision "deny", else "allow".
std::string stream_decision(const audit::Record& r);

/// For every record, the index of the call it belongs to: the call after which it became
/// the newest record (`newest_after[i]`, "" when the call left none), provided its tool is
/// that call's tool. Records of no call get none.
std::vector<std::optional<std::size_t>> pair_records(const std::vector<audit::Record>& records,
                                                     const std::vector<std::string>& newest_after,
                                                     const std::vector<demo::Scenario>& scenarios);

/// Writes one record as a line on standard output.
void emit(const nlohmann::json& record);

/// The audit database of an example: the mission database path, ".", the name.
std::expected<std::string, CmdError> example_db_path(std::string_view name);

/// The example's database, reset after the safety checks (see `check_mission_db`, and
/// `demo::check_own_db_names` for a name in the temporary folder).
std::expected<std::string, CmdError> fresh_example_db(std::string_view name);

/// Runs the calls, then writes one step record per audit record, the audit record and the
/// verify record. `audit_db` is the server's database, read again with the demo key.
CmdTask run_scenarios(server::TarvServer& server, std::vector<demo::Scenario> scenarios,
                      std::string audit_db);

}  // namespace tarv::mission
