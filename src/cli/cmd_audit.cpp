// The audit commands that read the trail: verify, audit, report, export and tamper-test.
#include <fmt/core.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "audit/audit_settings.h"
#include "audit/report.h"
#include "audit/sqlite.h"
#include "base/output_file.h"
#include "base/process.h"
#include "cli/cmd_audit_util.h"
#include "cli/commands.h"

namespace tarv {
namespace {

void out(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }
void err(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stderr); }

// The listing goes to an operator's terminal, and its texts come from agents: a line feed
// could forge a record line and an escape sequence could drive the terminal. Control
// characters are shown escaped instead.
std::string printable(std::string_view s) {
  std::string o;
  o.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    // U+0080..U+009F (C1 controls, e.g. the one-byte CSI) are 0xC2 0x80..0x9F in UTF-8.
    if (c == 0xC2 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0x80) {
      o += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(s[i + 1]));
      ++i;
    } else if (c == '\n') {
      o += "\\n";
    } else if (c == '\r') {
      o += "\\r";
    } else if (c == '\t') {
      o += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      o += fmt::format("\\u{{{:x}}}", c);
    } else {
      o += static_cast<char>(c);
    }
  }
  return o;
}

// The output path argument: the first word after the subcommand, exactly as typed.
std::string output_path(const char* fallback) {
  const auto& args = process_args();
  return args.size() > 2 ? args[2] : std::string(fallback);
}

// The summary line of report and export, on standard output, unless the output path is
// standard output itself (`tarv export /dev/stdout | jq`): then it would be read as part of
// the data, and goes to standard error instead.
void summary(const std::string& target, const std::string& line) {
  struct stat written {
  }, stdout_st{};
  bool same = ::stat(target.c_str(), &written) == 0 && ::fstat(STDOUT_FILENO, &stdout_st) == 0 &&
              written.st_dev == stdout_st.st_dev && written.st_ino == stdout_st.st_ino;
  if (same) {
    err(line);
  } else {
    out(line);
  }
}

// Pads to `width` characters (not bytes); longer values stay whole.
std::string pad(const std::string& s, std::size_t width) {
  std::size_t chars = 0;
  for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
  return chars >= width ? s : s + std::string(width - chars, ' ');
}

}  // namespace

CmdResult cmd_verify() {
  std::string path = audit_db_path();
  auto log = open_existing_audit_log();
  if (!log) return std::unexpected(to_cmd_error(log.error()));
  auto n = log->verify();
  if (!n) {
    err(fmt::format("tarv verify: FAILED — {}\n", n.error().message));
    exit_process(1);
  }
  out(fmt::format("tarv verify: OK — {} records, audit chain intact ({})\n", *n, path));
  // Settings are read in this order so that their warnings come out in it.
  anchor::AnchorAuth auth = anchor_auth();
  anchor::Anchorer anchorer(std::move(auth), anchor_notary());
  std::string label = log->key_label();
  // The records are read only when there are anchors, and then only the anchored one. A
  // log that cannot be read is an error of the command, not a failed anchor check.
  std::optional<audit::Error> unreadable;
  auto report = anchorer.verify_rows(
      [&](std::uint64_t n) {
        auto row = log->row_hash(n);
        if (!row) unreadable = row.error();
        return row;
      },
      label);
  if (unreadable) return std::unexpected(to_cmd_error(*unreadable));
  if (!report) {
    err(fmt::format("tarv verify: ANCHOR CHECK FAILED — {}\n", report.error().message));
    exit_process(1);
  }
  if (*report) {
    out(fmt::format("tarv verify: anchor OK ({}) — head matches anchor #{} (count={}, {})\n",
                    (*report)->scheme, (*report)->seq, (*report)->count, anchor_path()));
  }
  return {};
}

CmdResult cmd_audit() {
  std::string path = audit_db_path();
  auto log = open_existing_audit_log();
  if (!log) return std::unexpected(to_cmd_error(log.error()));
  auto records = log->records();
  if (!records) return std::unexpected(to_cmd_error(records.error()));
  bool json_form = false;
  for (const auto& a : process_args()) json_form = json_form || a == "--json";

  if (!json_form) {
    if (records->empty()) {
      out(fmt::format("tarv audit: no records in {}\n", path));
      return {};
    }
    std::string text = fmt::format("tarv audit: {} records in {}\n", records->size(), path);
    for (const auto& r : *records) {
      const auto& e = r.entry;
      text +=
          fmt::format("  #{} {} {} {}", pad(std::to_string(r.id), 4), pad(printable(e.decision), 6),
                      pad(printable(e.outcome), 9), printable(e.tool));
      if (!e.reason.empty()) text += fmt::format(" [{}]", printable(e.reason));
      text += fmt::format("  {}…\n", printable(report::first_chars(r.hash, 16)));
    }
    out(text);
    return {};
  }

  bool verified = log->verify().has_value();
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& r : *records) {
    const auto& e = r.entry;
    rows.push_back({{"at_ms", e.at_ms},
                    {"decision", e.decision},
                    {"hash", report::first_chars(r.hash, 16)},
                    {"id", r.id},
                    {"outcome", e.outcome},
                    {"principal", e.principal},
                    {"reason", e.reason},
                    {"tool", e.tool}});
  }
  nlohmann::json j = {{"count", records->size()},
                      {"keyed", log->key().has_value()},
                      {"records", std::move(rows)},
                      {"verified", verified}};
  out(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  return {};
}

CmdResult cmd_report() {
  std::string path = audit_db_path();
  std::string target = output_path("tarv-audit.html");
  auto log = open_existing_audit_log();
  if (!log) return std::unexpected(to_cmd_error(log.error()));
  auto records = log->records();
  if (!records) return std::unexpected(to_cmd_error(records.error()));
  auto n = log->verify();
  report::Verdict verdict = n ? report::Verdict(*n) : report::Verdict(n.error().message);
  std::string page = report::render_html(path, *records, verdict, log->key().has_value());
  if (auto w = write_output_file(target, page); !w) {
    return std::unexpected(CmdError::with_cause("cannot write the report", w.error()));
  }
  summary(target, fmt::format("tarv report: wrote {} record(s) to {} (verify: {})\n",
                              records->size(), target, n ? "OK" : "FAILED"));
  return {};
}

CmdResult cmd_export() {
  std::string target = output_path("tarv-audit.jsonl");
  auto log = open_existing_audit_log();
  if (!log) return std::unexpected(to_cmd_error(log.error()));
  auto records = log->records();
  if (!records) return std::unexpected(to_cmd_error(records.error()));
  if (auto w = write_output_file(target, report::render_jsonl(*records)); !w) {
    return std::unexpected(CmdError::with_cause("cannot write the export", w.error()));
  }
  summary(target,
          fmt::format("tarv export: wrote {} record(s) to {} (JSONL)\n", records->size(), target));
  return {};
}

CmdResult cmd_tamper_test() {
  // The edit below ruins the log for good: never let it fall on the operator's default log.
  if (!env_text("TARV_AUDIT_DB")) {
    return std::unexpected(CmdError::message(
        "tarv tamper-test: refusing to run without TARV_AUDIT_DB — it permanently edits the "
        "audit log it names; point TARV_AUDIT_DB at a scratch database"));
  }
  std::string path = audit_db_path();
  std::vector<audit::Record> records;
  {
    auto log = open_audit_log();
    if (!log) return std::unexpected(to_cmd_error(log.error()));
    auto r = log->records();
    if (!r) return std::unexpected(to_cmd_error(r.error()));
    records = std::move(*r);
  }
  using nlohmann::json;
  auto emit = [](const json& j) {
    out(j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
  };
  if (records.empty()) {
    emit({{"error", "audit log is empty — run the mission first"},
          {"ok", true},
          {"tampered", false}});
    return {};
  }
  const audit::Record& newest = records.back();
  {
    auto conn = sqlite::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!conn)
      return std::unexpected(
          CmdError::with_cause("cannot open the audit database", conn.error().message));
    conn->busy_timeout(5000);
    auto st =
        conn->prepare("UPDATE audit SET decision = 'allow', outcome = 'executed' WHERE id = ?1");
    if (!st)
      return std::unexpected(
          CmdError::with_cause("cannot edit the audit database", st.error().message));
    if (auto b = st->bind_int64(1, newest.id); !b) {
      return std::unexpected(
          CmdError::with_cause("cannot edit the audit database", b.error().message));
    }
    if (auto s = st->step(); !s) {
      return std::unexpected(
          CmdError::with_cause("cannot edit the audit database", s.error().message));
    }
  }
  auto log = open_audit_log();
  if (!log) return std::unexpected(to_cmd_error(log.error()));
  auto n = log->verify();
  if (!n) {
    emit({{"count_before", records.size()},
          {"edited_id", newest.id},
          {"message", "TAMPERING DETECTED — " + n.error().message},
          {"now", "allow/executed"},
          {"ok", false},
          {"tampered", true},
          {"was", newest.entry.decision + "/" + newest.entry.outcome}});
  } else {
    emit({{"count", *n},
          {"edited_id", newest.id},
          {"message", "verify unexpectedly passed — tampering NOT detected"},
          {"ok", true},
          {"tampered", true}});
  }
  return {};
}

}  // namespace tarv
