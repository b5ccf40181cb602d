// Audit log throughput against SQLite's own floor, on 100,000 records in one run:
//   append:  AuditLog::append against a plain insert loop with the same pragmas and one
//            transaction per row (target: at least 0.9x);
//   verify:  AuditLog::verify against a loop that only scans the rows and hashes them
//            (target: at least 0.7x).
// Usage: audit_bench [records] [folder]. The folder defaults to /dev/shm when it exists, so
// that the disk's flush time does not hide the log's own cost; pass a disk folder to see
// the rates with real flushes.
#include <fmt/core.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "audit/audit.h"
#include "audit/sqlite.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

tarv::audit::Entry entry(long i) {
  return tarv::audit::Entry{1700000000000 + i,
                            "read_file",
                            i % 3 ? "allow" : "deny",
                            i % 3 ? "executed" : "denied",
                            i % 3 ? "" : "missing_capability:proc.exec",
                            "alice"};
}

void die(const std::string& what) {
  std::fprintf(stderr, "audit_bench: %s\n", what.c_str());
  std::exit(1);
}

// The floor for appends: the same schema and pragmas, one autocommitted insert per row, no
// chain.
struct PlainTable {
  tarv::sqlite::Connection db;
  tarv::sqlite::Statement insert;
};

PlainTable plain_table(const std::string& path) {
  auto db = tarv::sqlite::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) die(db.error().message);
  if (!db->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=5000;"))
    die("pragmas");
  if (!db->exec("CREATE TABLE audit (id INTEGER PRIMARY KEY AUTOINCREMENT, prev_hash TEXT NOT "
                "NULL, at_ms INTEGER NOT NULL, tool TEXT NOT NULL, decision TEXT NOT NULL, "
                "outcome TEXT NOT NULL, reason TEXT NOT NULL, principal TEXT NOT NULL DEFAULT "
                "'', hash TEXT NOT NULL)"))
    die("schema");
  auto st = db->prepare(
      "INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, principal, hash) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      true);
  if (!st) die(st.error().message);
  return PlainTable{std::move(*db), std::move(*st)};
}

double plain_inserts(PlainTable& t, long from, long to) {
  auto* st = &t.insert;
  const std::string hash(64, 'a');
  auto t0 = Clock::now();
  for (long i = from; i < to; ++i) {
    auto e = entry(i);
    (void)st->bind_text(1, hash);
    (void)st->bind_int64(2, e.at_ms);
    (void)st->bind_text(3, e.tool);
    (void)st->bind_text(4, e.decision);
    (void)st->bind_text(5, e.outcome);
    (void)st->bind_text(6, e.reason);
    (void)st->bind_text(7, e.principal);
    (void)st->bind_text(8, hash);
    if (!st->step()) die("insert");
    st->reset();
  }
  return seconds_since(t0);
}

// The floor for verification: read every row of the log and hash its chain message.
double scan_and_hash(tarv::sqlite::Connection* db, long expect) {
  auto t0 = Clock::now();
  auto st = db->prepare(
      "SELECT id, prev_hash, at_ms, tool, decision, outcome, reason, principal, hash FROM audit "
      "ORDER BY id ASC");
  if (!st) die(st.error().message);
  std::string msg;
  long rows = 0;
  unsigned sink = 0;
  while (*st->step()) {
    tarv::audit::EntryView e{st->column_int64(2), st->column_text(3), st->column_text(4),
                             st->column_text(5),  st->column_text(6), st->column_text(7)};
    tarv::audit::chain_message(e, st->column_text(1), msg);
    sink += tarv::sha256(msg)[0];
    ++rows;
  }
  double s = seconds_since(t0);
  if (rows != expect) die("scan count");
  if (sink == 1) std::fputs("", stderr);  // keeps the hashing from being optimised away
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  long n = argc > 1 ? std::stol(argv[1]) : 100000;
  std::string folder = argc > 2 ? argv[2]
                       : std::filesystem::is_directory("/dev/shm")
                           ? "/dev/shm"
                           : std::filesystem::temp_directory_path().string();
  std::string base = fmt::format("{}/tarv-audit-bench-{}", folder, ::getpid());
  std::string plain_path = base + "-plain.db";
  std::string log_path = base + "-log.db";

  PlainTable plain = plain_table(plain_path);
  auto log = tarv::AuditLog::open_inner(log_path, std::nullopt);
  if (!log) die(log.error().message);

  // In alternating blocks, so that load from elsewhere on the machine falls on both sides.
  double plain_s = 0, append_s = 0;
  const long block = std::max(1L, n / 20);
  for (long from = 0; from < n; from += block) {
    long to = std::min(n, from + block);
    plain_s += plain_inserts(plain, from, to);
    auto t0 = Clock::now();
    for (long i = from; i < to; ++i) {
      if (!log->append(entry(i))) die("append");
    }
    append_s += seconds_since(t0);
  }

  auto reader = tarv::sqlite::Connection::open(log_path, SQLITE_OPEN_READWRITE);
  if (!reader) die(reader.error().message);
  Clock::time_point t0;
  // Alternated and best of three, so that neither side gains from a cache the other warmed.
  double floor_s = 1e300, verify_s = 1e300;
  for (int round = 0; round < 3; ++round) {
    floor_s = std::min(floor_s, scan_and_hash(&*reader, n));
    t0 = Clock::now();
    auto verified = log->verify();
    verify_s = std::min(verify_s, seconds_since(t0));
    if (!verified || *verified != n) die("verify");
  }

  fmt::print("records: {} in {}\n", n, folder);
  fmt::print(
      "append: {:>10.0f} rows/s   plain insert loop: {:>10.0f} rows/s   ratio {:.2f}x (target >= "
      "0.9x)\n",
      n / append_s, n / plain_s, plain_s / append_s);
  fmt::print(
      "verify: {:>10.0f} rows/s   scan+hash floor:   {:>10.0f} rows/s   ratio {:.2f}x (target >= "
      "0.7x)\n",
      n / verify_s, n / floor_s, floor_s / verify_s);

  for (const auto& p : {plain_path, log_path}) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(p + suffix);
  }
  return 0;
}
