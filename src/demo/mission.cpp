// `tarv mission --json`: the eleven demo calls as an NDJSON stream.
#include "demo/mission.h"

#include <fenk_common/lossy_utf8.h>
#include <fenk_common/text.h>
#include <fenk_common/utf8.h>
#include <fmt/core.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <map>

#include "audit/audit.h"
#include "audit/report.h"
#include "audit/sqlite.h"
#include "base/process.h"
#include "cli/commands.h"
#include "server/catalog.h"

namespace tarv::mission {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Drives the scripted calls through a server and writes one JSON object per line: the setting, a
// step for each audit record, the whole trail and the verification result. `run_json` picks and
// checks the database, builds the workspace and the server, and hands over to `run_scenarios`,
// which watches the same log through a second connection. `pair_records` then ties records to
// calls by hash, since a call need not append exactly one record. The database is removed on each
// run, so `check_mission_db` has to accept it first.
constexpr std::size_t kReasonChars = 200;

// A value of white space alone counts as unset. Any other value is returned untrimmed, so spaces
// around a path remain part of it.
std::optional<std::string> env_db() {
  auto v = env_text("TARV_AUDIT_DB");
  if (!v || fenk_common::trim_white_space(*v).empty()) return std::nullopt;
  return v;
}

CmdError not_a_mission_db(const std::string& path, std::string_view why) {
  return CmdError::message(fmt::format(
      "tarv mission: refusing to reset {}: {}; a mission removes and recreates its database, "
      "and this one was not created by a mission run (point TARV_AUDIT_DB at a scratch path, "
      "or unset it)",
      path, why));
}

}  // namespace

bool db_from_env() { return env_db().has_value(); }

// Only picks the name; whether the file exists and where it comes from is left to
// `check_mission_db`.
std::expected<std::string, CmdError> mission_db_path() {
  if (auto v = env_db()) return *v;
  auto tmp = demo::temp_dir();
  if (!tmp) return std::unexpected(tmp.error());
  return demo::path_text(*tmp / "tarv-mission-audit.db");
}

// Decides whether the database may be removed. It accepts a missing file, an empty one without
// journal data, and a log that carries the fingerprint of the demo key. Whatever can't be
// inspected, opened or read is refused, so a doubtful file is kept.
std::expected<void, CmdError> check_mission_db(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(not_a_mission_db(path, "it cannot be inspected"));
  }
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_a_mission_db(path, "it is not a file"));
  struct stat wal {};
  // In WAL mode committed data can still sit in the "-wal" file alone, so a main file of size 0
  // doesn't prove that the database is empty.
  bool wal_has_data = ::stat((path + "-wal").c_str(), &wal) == 0 && wal.st_size > 0;
  // An empty file with no journal holds nothing to lose (a run stopped before the schema).
  if (st.st_size == 0 && !wal_has_data) return {};
  auto conn = sqlite::Connection::open(path, SQLITE_OPEN_READONLY);
  if (!conn) return std::unexpected(not_a_mission_db(path, conn.error().message));
  auto fpr = audit::meta_get(*conn, "key_fpr");
  if (!fpr) return std::unexpected(not_a_mission_db(path, fpr.error().message));
  // A database without a stored fingerprint is treated like one of another origin; the first test
  // also protects the second dereference.
  if (!*fpr || **fpr != audit::key_fpr(demo::demo_key())) {
    return std::unexpected(not_a_mission_db(path, "it holds an audit log of another origin"));
  }
  return {};
}

// Each line feed or carriage return becomes one space, so a pair of them gives two. Trimming comes
// before the cut, so white space at the ends doesn't use up the 200 characters.
std::string one_line(std::string_view text) {
  std::string flat(text);
  for (char& c : flat) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::string_view trimmed = fenk_common::trim_white_space(flat);
  std::string cut = report::first_chars(trimmed, kReasonChars);
  if (cut.size() < trimmed.size()) cut += "…";
  return cut;
}

// The outcome is looked at first, so a contained call is shown as "contain" whatever its decision
// says. Any decision other than "deny" is shown as "allow".
std::string stream_decision(const audit::Record& r) {
  if (r.entry.outcome == "contained") return "contain";
  if (r.entry.decision == "deny") return "deny";
  return "allow";
}

// Gives, for each record, the index of the call that left it as the newest one. An unchanged hash
// means that the call appended nothing. With records A, B, C and newest hashes A, A, C after three
// calls, A belongs to call 0 and C to call 2, while call 1 has no record and B stays unpaired.
std::vector<std::optional<std::size_t>> pair_records(const std::vector<audit::Record>& records,
                                                     const std::vector<std::string>& newest_after,
                                                     const std::vector<demo::Scenario>& scenarios) {
  std::map<std::string, std::size_t> call_of;
  std::string before;
  for (std::size_t i = 0; i < newest_after.size(); ++i) {
    if (!newest_after[i].empty() && newest_after[i] != before) call_of[newest_after[i]] = i;
    before = newest_after[i];
  }
  std::vector<std::optional<std::size_t>> paired(records.size());
  for (std::size_t k = 0; k < records.size(); ++k) {
    auto it = call_of.find(records[k].hash);
    // The bound keeps the lookup below valid if there are more hashes than scenarios.
    if (it == call_of.end() || it->second >= scenarios.size()) continue;
    // A record of another tool stays unpaired, so that it doesn't get the label of a call it
    // doesn't describe.
    if (records[k].entry.tool != scenarios[it->second].tool()) continue;
    paired[k] = it->second;
  }
  return paired;
}

// An indent of -1 keeps the object on one line, and line feeds inside strings are escaped, so one
// record is one line. The `replace` handler puts U+FFFD for invalid UTF-8, where the default would
// throw.
void emit(const json& record) {
  demo::out(record.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
}

// The scenarios and the path are taken by value so that the coroutine owns them across
// suspensions; the server is a reference and must outlive the run.
CmdTask run_scenarios(server::TarvServer& server, std::vector<demo::Scenario> scenarios,
                      std::string audit_db) {
  // A second connection, open during the calls, sees which record each call appended.
  auto log = AuditLog::open_with_key(audit_db, demo::demo_key());
  if (!log) co_return std::unexpected(demo::audit_error(log.error()));
  std::vector<std::string> answers, newest_after;
  for (const auto& s : scenarios) {
    auto result = co_await demo::call(server, s.params);
    if (!result) co_return std::unexpected(result.error());
    answers.push_back(demo::answer_text(*result));
    // The calls run one after another, so the newest hash read here reflects the log after this
    // call and before the next.
    auto newest = log->last_hash();
    if (!newest) co_return std::unexpected(demo::audit_error(newest.error()));
    newest_after.push_back(std::move(*newest));
  }
  auto records = log->records();
  if (!records) co_return std::unexpected(demo::audit_error(records.error()));
  auto paired = pair_records(*records, newest_after, scenarios);

  // Steps follow the audit records and not the calls, so "step" can end above or below "total",
  // which counts the calls.
  for (std::size_t k = 0; k < records->size(); ++k) {
    const audit::Record& r = (*records)[k];
    // An unpaired record keeps an empty label and its recorded reason. A paired one shows the
    // answer text if there is any; the recorded reason is still sent as "reason_code".
    std::string label, reason = r.entry.reason;
    if (auto call = paired[k]) {
      label = scenarios[*call].label;
      if (!answers[*call].empty()) reason = one_line(answers[*call]);
    }
    emit(json{{"audit_id", r.id},
              {"decision", stream_decision(r)},
              {"kind", "step"},
              {"label", label},
              {"outcome", r.entry.outcome},
              {"raw_decision", r.entry.decision},
              {"reason", reason},
              {"reason_code", r.entry.reason},
              {"step", k + 1},
              {"tool", r.entry.tool},
              {"total", scenarios.size()}});
  }
  json list = json::array();
  for (const auto& r : *records) {
    list.push_back(json{{"decision", r.entry.decision},
                        {"hash", r.hash.substr(0, 16)},
                        {"id", r.id},
                        {"outcome", r.entry.outcome},
                        {"reason", r.entry.reason},
                        {"tool", r.entry.tool}});
  }
  emit(json{{"kind", "audit"}, {"records", std::move(list)}});
  // A broken chain is reported in the stream with "ok" false, and the command itself still
  // succeeds.
  auto verified = log->verify();
  if (verified) {
    emit(json{{"count", *verified}, {"kind", "verify"}, {"ok", true}});
  } else {
    emit(json{{"error", verified.error().message}, {"kind", "verify"}, {"ok", false}});
  }
  co_return CmdResult{};
}

CmdTask run_json() {
  // The database is checked first: a refusal must leave everything as it was, the
  // workspace included.
  auto db = mission_db_path();
  if (!db) co_return std::unexpected(db.error());
  // The link and owner check covers the fixed default name in the temporary folder; a path from
  // the environment goes through `check_mission_db` alone.
  if (!db_from_env()) {
    if (auto ok = demo::check_own_db_names(*db); !ok) co_return std::unexpected(ok.error());
  }
  if (auto ok = check_mission_db(*db); !ok) co_return std::unexpected(ok.error());

  auto tmp = demo::temp_dir();
  if (!tmp) co_return std::unexpected(tmp.error());
  const fs::path workspace = *tmp / "tarv-mission-workspace";
  auto files = demo::standard_files();
  if (auto ok = demo::build_workspace(workspace, files); !ok) co_return std::unexpected(ok.error());
  // Comes after the checks and the workspace, so an earlier failure keeps the old log, and before
  // the server opens the database, so the chain starts empty.
  demo::reset_db(*db);

  const std::array<Capability, 5> grants = {Capability::FsRead, Capability::FsWrite,
                                            Capability::SandboxRun, Capability::NetOutbound,
                                            Capability::ProcExec};
  std::vector<std::string> commands = {std::string(demo::kPreapprovedCommand)};
  auto server = demo::build_server(*db, workspace,
                                   demo::ServerParts{demo::catalog_policy(grants),
                                                     tools::p0_catalog(),
                                                     {std::string(demo::kAllowedHost)},
                                                     std::make_unique<Preapproved>(commands)});
  if (!server) co_return std::unexpected(server.error());

  // Sent once the server exists and before the first call, so a failed setup leaves the stream
  // empty.
  emit(json{
      {"audit_db", *db},
      {"egress_allow", json::array({demo::kAllowedHost})},
      {"granted", json::array({"fs.read", "fs.write", "sandbox.run", "net.outbound", "proc.exec"})},
      {"keyed", true},
      {"kind", "meta"},
      {"preapproved_shell", json::array({demo::kPreapprovedCommand})},
      {"secret_file", "config.env"},
      {"workspace", demo::path_text(workspace)}});
  // The server stays in this coroutine's frame until the awaited run has ended, which keeps the
  // reference valid.
  co_return co_await run_scenarios(**server, demo::standard_scenarios(true), *db);
}

}  // namespace tarv::mission
