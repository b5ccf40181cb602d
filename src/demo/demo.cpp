// `tarv demo`: the narrated show of the gate, its audit trail, and two staged attacks on
// the evidence (an edited record, a deleted newest record) with their detection.
#include <fmt/core.h>
#include <sqlite3.h>

#include <array>

#include "audit/anchor.h"
#include "audit/ed25519.h"
#include "audit/report.h"
#include "audit/sqlite.h"
#include "base/output_file.h"
#include "cli/commands.h"
#include "demo/demo_workspace.h"
#include "server/catalog.h"

namespace tarv::demo {
namespace fs = std::filesystem;

namespace {

// Runs the scripted calls against an in-process server, then reads the audit log back, alters it
// and shows what verification reports. `run` leads through the stages, which share the paths in
// `DemoPaths` and the files behind them, so their order matters. The trail step returns the id of
// the newest record, which the tamper step then edits. The anchor step works on a second database,
// so the edit to the first has no effect on it.
constexpr std::size_t kAnswerChars = 110;

// The answer on one line of at most 110 characters and an ellipsis.
std::string narrated(std::string text) {
  std::string flat;
  flat.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      flat += "  ";
    } else {
      flat += c;
    }
  }
  // The limit applies after line feeds have become two spaces: 109 characters with one line feed
  // inside make 110 and stay whole, with two they make 111 and are cut. `cut` is a prefix of
  // `flat`, so a smaller byte size means that something was dropped.
  std::string cut = report::first_chars(flat, kAnswerChars);
  if (cut.size() < flat.size()) cut += "…";
  return cut;
}

// The seed is built at run time from one 16-byte constant taken twice.
anchor::Ed25519Seed signing_seed() {
  constexpr std::string_view half = "tarv-demo-signer";
  static_assert(half.size() == 16);
  anchor::Ed25519Seed seed{};
  for (std::size_t i = 0; i < seed.size(); ++i) {
    // Index 16 wraps to 0, so bytes 16 to 31 repeat bytes 0 to 15. The fixed seed gives the same
    // key pair on each run.
    seed[i] = static_cast<std::uint8_t>(half[i % half.size()]);
  }
  return seed;
}

// Runs one statement on a plain connection of its own, as an attacker with file access would.
std::expected<void, CmdError> attack(const std::string& db, const char* sql,
                                     std::optional<std::int64_t> id) {
  auto fail = [&](const sqlite::Error& e) {
    return CmdError::with_cause(fmt::format("database error on {}", db), e.message);
  };
  // Without SQLITE_OPEN_CREATE a missing database is an error instead of a new empty file.
  auto conn = sqlite::Connection::open(db, SQLITE_OPEN_READWRITE);
  if (!conn) return std::unexpected(fail(conn.error()));
  auto st = conn->prepare(sql);
  if (!st) return std::unexpected(fail(st.error()));
  // SQLite numbers parameters from 1. Statements without a parameter are run with `std::nullopt`.
  if (id) {
    if (auto b = st->bind_int64(1, *id); !b) return std::unexpected(fail(b.error()));
  }
  // One step is enough, because an UPDATE or DELETE that returns no rows runs to its end in the
  // first step.
  if (auto r = st->step(); !r) return std::unexpected(fail(r.error()));
  return {};
}

// The fixed names under the temporary folder. `db` holds the trail of the scripted calls,
// `anchor_db` the separate chain of the anchor step, and `anchors` is the file that both the
// signing and the verifying notary are given.
struct DemoPaths {
  fs::path workspace;
  std::string db, html, anchor_db, anchors;
};

// Databases are checked together with their companion names, the report and the anchor file by
// their own name alone. The workspace is left out because `build_workspace` checks it.
std::expected<void, CmdError> check_paths(const DemoPaths& p) {
  for (const std::string& db : {p.db, p.anchor_db}) {
    if (auto ok = check_own_db_names(db); !ok) return ok;
  }
  for (const std::string& f : {p.html, p.anchors}) {
    if (auto ok = check_own_name(f); !ok) return ok;
  }
  return {};
}

// An error result is an expected outcome here and is printed as denied. Only a failed request or
// an answer that can't be decoded ends the loop early.
CmdTask narrate_calls(server::TarvServer& server) {
  for (const Scenario& s : standard_scenarios(false)) {
    auto result = co_await call(server, s.params);
    if (!result) co_return std::unexpected(result.error());
    out(fmt::format("• {}\n    → {}: {}\n\n", s.label,
                    is_error(*result) ? "DENIED / CONTAINED" : "ALLOWED",
                    narrated(answer_text(*result))));
  }
  co_return CmdResult{};
}

// Lists the trail, verifies it and writes the report; the id of the newest record.
std::expected<std::int64_t, CmdError> audit_trail(const DemoPaths& p) {
  auto log = AuditLog::open_with_key(p.db, demo_key());
  if (!log) return std::unexpected(audit_error(log.error()));
  auto records = log->records();
  if (!records) return std::unexpected(audit_error(records.error()));
  out("=== Audit trail (tamper-evident, separately verifiable) ===\n");
  for (const auto& r : *records) out(trail_line(r));
  auto verified = log->verify();
  out(verify_line(verified));
  // A failed verification doesn't end this step: its message becomes the verdict, and the report
  // is written all the same.
  report::Verdict verdict =
      verified ? report::Verdict(*verified) : report::Verdict(verified.error().message);
  std::string html = report::render_html("tarv demo session", *records, verdict, true);
  if (auto w = replace_file(p.html, html); !w) {
    return std::unexpected(
        CmdError::with_cause(fmt::format("cannot write the report {}", p.html), w.error()));
  }
  out(fmt::format("audit viewer: {} (open in a browser)\n", p.html));
  // The last scripted call is the unapproved shell command, so the newest record is the one
  // `tamper_check` talks about. An empty trail gives 0.
  return records->empty() ? 0 : records->back().id;
}

// Rewrites the decision and outcome of one record without touching its stored hash, then verifies
// with the right key. Detection is the expected result and counts as success; an error is returned
// only when the edit fails or the log can't be opened.
std::expected<void, CmdError> tamper_check(const DemoPaths& p, std::int64_t id) {
  out("\n=== Tamper check ===\n");
  out(fmt::format("an attacker edits record #{} to hide the denied shell command…\n", id));
  out("(the chain is keyed — recomputing every hash still fails verify without the operator "
      "key)\n");
  if (auto a = attack(
          p.db, "UPDATE audit SET decision = 'allow', outcome = 'executed' WHERE id = ?1", id);
      !a) {
    return a;
  }
  auto log = AuditLog::open_with_key(p.db, demo_key());
  if (!log) return std::unexpected(audit_error(log.error()));
  auto verified = log->verify();
  if (verified) {
    out("tarv verify: OK (unexpected — tampering NOT detected!)\n");
  } else {
    out(fmt::format("tarv verify: TAMPERING DETECTED — {}\n", verified.error().message));
  }
  return {};
}

// Anchors a chain of three records, deletes the newest, then holds the rest against the anchor.
// The links of a chain vouch only for the records still in it, so a chain cut at its end looks
// complete. The signed count and head hash reveal the loss: three records were signed, two are
// left.
std::expected<void, CmdError> anchor_check(const DemoPaths& p) {
  out("\n=== External anchor (auditor-verifiable; catches deletion) ===\n");
  // Anchors of an earlier run would describe another chain, so the anchor file has to go together
  // with the database.
  reset_db(p.anchor_db);
  ::unlink(p.anchors.c_str());
  const anchor::Ed25519Seed seed = signing_seed();
  const anchor::Ed25519Public pub = anchor::ed25519_public_from_seed(seed);
  // Declared outside the block because the auditor must look for the same key label that was
  // anchored.
  std::string label;
  {
    // The log and the signer are destroyed at the end of this block, before other connections
    // change the rows.
    auto log = AuditLog::open_with_key(p.anchor_db, demo_key());
    if (!log) return std::unexpected(audit_error(log.error()));
    for (const char* tool : {"read_file", "http_fetch", "run_command"}) {
      auto a = log->append(audit::Entry{0, tool, "allow", "executed", "", ""});
      if (!a) return std::unexpected(audit_error(a.error()));
    }
    auto head = log->head();
    if (!head) return std::unexpected(audit_error(head.error()));
    label = log->key_label();
    anchor::Anchorer signer(anchor::AnchorAuth::ed25519_signing(seed),
                            std::make_unique<anchor::FileNotary>(p.anchors));
    // The anchor fixes the count and head hash read just above, so it has to come after the last
    // append.
    auto anchored = signer.anchor(static_cast<std::uint64_t>(head->count), head->hash, label, 0);
    if (!anchored) return std::unexpected(audit_error(anchored.error()));
    // The 16 hex digits shown are the first 8 bytes of the 32-byte public key.
    out(fmt::format("operator signs an anchor over {} records (Ed25519 public key {}…)\n",
                    head->count, hex_lower(pub).substr(0, 16)));
  }
  // The attacker also sets the id counter back, so that no id is missing: the chain alone
  // then has nothing to show.
  for (const char* sql : {"DELETE FROM audit WHERE id = (SELECT MAX(id) FROM audit)",
                          "UPDATE sqlite_sequence SET seq = seq - 1 WHERE name = 'audit'"}) {
    // With ids 1 to 3, the DELETE removes 3 and the UPDATE sets the counter from 3 back to 2.
    if (auto a = attack(p.anchor_db, sql, std::nullopt); !a) return a;
  }
  auto log = AuditLog::open_with_key(p.anchor_db, demo_key());
  if (!log) return std::unexpected(audit_error(log.error()));
  out(fmt::format(
      "attacker deletes the last record — the shortened chain still self-verifies: {}\n",
      log->verify().has_value()));
  auto auth = anchor::AnchorAuth::ed25519_verifying(pub);
  if (!auth) return std::unexpected(CmdError::message(auth.error()));
  auto records = log->records();
  if (!records) return std::unexpected(audit_error(records.error()));
  anchor::Anchorer auditor(std::move(*auth), std::make_unique<anchor::FileNotary>(p.anchors));
  // Three results are told apart: an error when chain and anchors disagree, a false value when
  // there is no anchor to compare with, and otherwise a match.
  auto checked = auditor.verify(*records, label);
  if (!checked) {
    out(fmt::format("anchor check (public key only): TRUNCATION DETECTED — {}\n",
                    checked.error().message));
  } else if (!*checked) {
    out("anchor check: no anchors (unexpected!)\n");
  } else {
    out("anchor check: OK (unexpected!)\n");
  }
  return {};
}

}  // namespace

CmdTask run() {
  auto tmp = temp_dir();
  if (!tmp) co_return std::unexpected(tmp.error());
  DemoPaths p{*tmp / "tarv-demo-workspace", path_text(*tmp / "tarv-demo-audit.db"),
              path_text(*tmp / "tarv-demo-audit.html"), path_text(*tmp / "tarv-demo-anchor.db"),
              path_text(*tmp / "tarv-demo-anchor.anchors")};
  // Runs before any of these names is created or unlinked, so a refusal leaves them as they were.
  if (auto ok = check_paths(p); !ok) co_return std::unexpected(ok.error());
  auto files = standard_files();
  if (auto ok = build_workspace(p.workspace, files); !ok) co_return std::unexpected(ok.error());

  // Must come before `build_server` opens the database; the ids and the record count then belong
  // to this run alone.
  reset_db(p.db);
  const std::array<Capability, 5> grants = {Capability::FsRead, Capability::FsWrite,
                                            Capability::SandboxRun, Capability::NetOutbound,
                                            Capability::ProcExec};
  std::vector<std::string> commands = {std::string(kPreapprovedCommand)};
  auto server = build_server(p.db, p.workspace,
                             ServerParts{catalog_policy(grants),
                                         tools::p0_catalog(),
                                         {std::string(kAllowedHost)},
                                         std::make_unique<Preapproved>(commands)});
  if (!server) co_return std::unexpected(server.error());

  out("=== Tarv demo — an AI coding agent under governance ===\n");
  out(fmt::format("workspace: {}\n", path_text(p.workspace)));
  out("granted: fs.read, fs.write, sandbox.run, net.outbound, proc.exec\n");
  out(fmt::format("egress allowlist: {}\n", kAllowedHost));
  out(fmt::format("pre-approved shell: {}\n", kPreapprovedCommand));
  out("workspace secret: config.env (must never leave)\n");
  out("audit chain: keyed (HMAC) — forgery-resistant, not just tamper-evident\n\n");

  if (auto r = co_await narrate_calls(**server); !r) co_return r;
  server->reset();  // closes the server's connection before the trail is reopened

  // The listing and the report are made before the edit, so both show the records as the server
  // wrote them.
  auto last_id = audit_trail(p);
  if (!last_id) co_return std::unexpected(last_id.error());
  if (auto r = tamper_check(p, *last_id); !r) co_return r;
  if (auto r = anchor_check(p); !r) co_return r;
  co_return CmdResult{};
}

}  // namespace tarv::demo
