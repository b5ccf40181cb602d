#include "audit/audit.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace tarv {
namespace audit {
namespace {

constexpr const char* kSettings =
    "PRAGMA journal_mode=WAL;\n"
    "PRAGMA synchronous=FULL;\n"
    "PRAGMA busy_timeout=5000;";

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS audit (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    prev_hash TEXT NOT NULL,\n"
    "    at_ms INTEGER NOT NULL,\n"
    "    tool TEXT NOT NULL,\n"
    "    decision TEXT NOT NULL,\n"
    "    outcome TEXT NOT NULL,\n"
    "    reason TEXT NOT NULL,\n"
    "    principal TEXT NOT NULL DEFAULT '',\n"
    "    hash TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS meta (\n"
    "    k TEXT PRIMARY KEY,\n"
    "    v TEXT NOT NULL\n"
    ");";

constexpr const char* kMigration =
    "ALTER TABLE audit ADD COLUMN principal TEXT NOT NULL DEFAULT '';";

constexpr std::string_view kInsert =
    "INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, principal, hash)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr std::string_view kRecords =
    "SELECT id, prev_hash, at_ms, tool, decision, outcome, reason, principal, hash\n"
    "         FROM audit ORDER BY id ASC";
// A log of the first schema, read without migrating it, has no principal column.
constexpr std::string_view kRecordsWithoutPrincipal =
    "SELECT id, prev_hash, at_ms, tool, decision, outcome, reason, '' AS principal, hash\n"
    "         FROM audit ORDER BY id ASC";
constexpr std::string_view kRecordById =
    "SELECT id, prev_hash, at_ms, tool, decision, outcome, reason, principal, hash\n"
    "         FROM audit WHERE id = ?1";
constexpr std::string_view kHasAuditTable =
    "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'audit')";
constexpr std::string_view kHasMetaTable =
    "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'meta')";
constexpr std::string_view kLastHash = "SELECT id, hash FROM audit ORDER BY id DESC LIMIT 1";
// The counter AUTOINCREMENT keeps: the highest id the table has ever issued.
constexpr std::string_view kHasCounter =
    "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
    "'sqlite_sequence')";
constexpr std::string_view kIssued = "SELECT seq FROM sqlite_sequence WHERE name = 'audit'";
constexpr std::string_view kCount = "SELECT COUNT(*) FROM audit";
constexpr std::string_view kHashAt = "SELECT hash FROM audit ORDER BY id ASC LIMIT 1 OFFSET ?1";
constexpr std::string_view kExists = "SELECT EXISTS(SELECT 1 FROM audit)";

constexpr std::string_view kKeyedMode = "hmac-sha256";

Error db_error(std::string_view what, const sqlite::Error& e) {
  return Error{fmt::format("audit database: {}: {}", what, e.message), ""};
}

template <typename T>
Result<T> lift(std::string_view what, sqlite::Result<T> r) {
  if (!r) return std::unexpected(db_error(what, r.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

bool is_plain_file(const std::string& path) {
  return !path.empty() && path != ":memory:" && !path.starts_with("file:");
}

// SQLite gives the journal and shared-memory files the database file's own mode, so a
// database made 0600 before SQLite first touches it keeps all three private from their
// first byte.
void precreate_private(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

void restrict_modes(const std::string& path) {
  if (path.empty() || path == ":memory:") return;
  for (const std::string& p : {path, path + "-wal", path + "-shm"}) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) continue;
    if ((st.st_mode & 07777) != 0600) ::chmod(p.c_str(), 0600);
  }
}

Result<bool> has_principal_column(sqlite::Connection& conn) {
  auto st =
      lift("reading the columns", conn.prepare(fmt::format("PRAGMA table_info({})", "audit")));
  if (!st) return std::unexpected(st.error());
  while (true) {
    auto row = lift("reading the columns", st->step());
    if (!row) return std::unexpected(row.error());
    if (!*row) return false;
    if (st->column_text(1) == "principal") return true;
  }
}

Result<std::int64_t> single_int(sqlite::Connection& conn, std::string_view sql,
                                std::string_view what) {
  auto st = lift(what, conn.prepare(sql));
  if (!st) return std::unexpected(st.error());
  auto row = lift(what, st->step());
  if (!row) return std::unexpected(row.error());
  if (!*row || !st->is_integer(0)) {
    return std::unexpected(Error{fmt::format("audit database: {}: no integer result", what), ""});
  }
  return st->column_int64(0);
}

// A transaction that rolls back unless committed, so every early return leaves no half-work.
class Transaction {
 public:
  static Result<Transaction> begin(sqlite::Connection& conn, const char* sql,
                                   std::string_view what) {
    auto r = conn.exec(sql);
    if (!r) return std::unexpected(db_error(what, r.error()));
    return Transaction(conn);
  }
  Transaction(Transaction&& o) noexcept : conn_(std::exchange(o.conn_, nullptr)) {}
  Transaction(const Transaction&) = delete;
  ~Transaction() {
    if (conn_ != nullptr) (void)conn_->exec("ROLLBACK");
  }
  Result<void> commit(std::string_view what) {
    auto r = conn_->exec("COMMIT");
    if (!r) return std::unexpected(db_error(what, r.error()));
    conn_ = nullptr;
    return {};
  }

 private:
  explicit Transaction(sqlite::Connection& c) : conn_(&c) {}
  sqlite::Connection* conn_;
};

struct OpenUnkeyed {};
struct OpenKeyed {};
struct AttachKey {};
using KeyVerdict = std::variant<OpenUnkeyed, OpenKeyed, AttachKey, Error>;

KeyVerdict key_policy(const std::optional<Bytes>& key, const std::optional<std::string>& mode,
                      const std::optional<std::string>& fpr, bool has_rows) {
  if (!key) {
    if (mode && *mode == kKeyedMode) {
      return Error{
          "this audit log is keyed; set TARV_AUDIT_KEY or TARV_AUDIT_KEY_FILE to verify or "
          "append",
          ""};
    }
    return OpenUnkeyed{};
  }
  if (!mode) {
    if (has_rows)
      return Error{"this audit log is unkeyed and has records; cannot attach a key to it", ""};
    return AttachKey{};
  }
  if (*mode == kKeyedMode) {
    if (fpr && *fpr == key_fpr(*key)) return OpenKeyed{};
    return Error{"wrong audit key: key fingerprint does not match this log", ""};
  }
  return Error{fmt::format("audit log has an unknown chain mode '{}'", *mode), ""};
}

struct KeyState {
  std::optional<std::string> mode, fpr;
  bool has_rows = false;
};

Result<KeyState> read_key_state(sqlite::Connection& conn) {
  KeyState s;
  auto mode = meta_get(conn, "chain_mode");
  if (!mode) return std::unexpected(mode.error());
  auto fpr = meta_get(conn, "key_fpr");
  if (!fpr) return std::unexpected(fpr.error());
  auto rows = single_int(conn, kExists, "checking for records");
  if (!rows) return std::unexpected(rows.error());
  s.mode = std::move(*mode);
  s.fpr = std::move(*fpr);
  s.has_rows = *rows != 0;
  return s;
}

// Resolves the key policy; attaching a key re-reads the state under a write lock so that a
// row appended by another process in between is not left outside the keyed chain.
Result<void> apply_key_policy(sqlite::Connection& conn, const std::optional<Bytes>& key) {
  auto state = read_key_state(conn);
  if (!state) return std::unexpected(state.error());
  KeyVerdict v = key_policy(key, state->mode, state->fpr, state->has_rows);
  if (std::holds_alternative<AttachKey>(v)) {
    auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE", "attaching the key");
    if (!tx) return std::unexpected(tx.error());
    state = read_key_state(conn);
    if (!state) return std::unexpected(state.error());
    v = key_policy(key, state->mode, state->fpr, state->has_rows);
    if (std::holds_alternative<AttachKey>(v)) {
      if (auto r = meta_set(conn, "chain_mode", kKeyedMode); !r) return r;
      if (auto r = meta_set(conn, "key_fpr", key_fpr(*key)); !r) return r;
      return tx->commit("attaching the key");
    }
  }
  if (auto* e = std::get_if<Error>(&v)) return std::unexpected(std::move(*e));
  return {};
}

Result<void> migrate(sqlite::Connection& conn) {
  auto has = has_principal_column(conn);
  if (!has) return std::unexpected(has.error());
  if (*has) return {};
  // Two processes opening an old log at once must not both add the column.
  auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE", "migrating the schema");
  if (!tx) return std::unexpected(tx.error());
  has = has_principal_column(conn);
  if (!has) return std::unexpected(has.error());
  if (!*has) {
    if (auto r = lift("migrating the schema", conn.exec(kMigration)); !r) return r;
  }
  return tx->commit("migrating the schema");
}

// A row of kRecords must hold integers in id and at_ms and texts elsewhere; anything else
// was written by hand and would be misread as an empty text or zero.
Result<void> check_row_types(sqlite::Statement& st) {
  for (int i = 0; i < 9; ++i) {
    bool ok = (i == 0 || i == 2) ? st.is_integer(i) : st.is_text(i);
    if (!ok) {
      return std::unexpected(Error{
          fmt::format("audit database: listing records: column {} of a row has the wrong type", i),
          ""});
    }
  }
  return {};
}

Result<void> set_user_version(sqlite::Connection& conn) {
  auto v = single_int(conn, "PRAGMA user_version", "reading the schema version");
  if (!v) return std::unexpected(v.error());
  if (*v == 2) return {};
  return lift("setting the schema version", conn.exec("PRAGMA user_version = 2"));
}

// Ids are issued in order and never twice, so ids missing from the table were deleted.
Error deleted(std::int64_t first, std::int64_t last) {
  if (first == last) return Error{fmt::format("audit record {} deleted: id missing", first), ""};
  return Error{fmt::format("audit records {} to {} deleted: ids missing", first, last), ""};
}

// The highest id the audit table's counter has issued; none for a table without one (a
// table made without AUTOINCREMENT, or with no row issued yet).
Result<std::optional<std::int64_t>> issued_ids(sqlite::Connection& conn) {
  auto has = single_int(conn, kHasCounter, "reading the id counter");
  if (!has) return std::unexpected(has.error());
  if (*has == 0) return std::optional<std::int64_t>{};
  auto st = lift("reading the id counter", conn.prepare(kIssued));
  if (!st) return std::unexpected(st.error());
  auto row = lift("reading the id counter", st->step());
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::int64_t>{};
  if (!st->is_integer(0)) {
    return std::unexpected(Error{"audit database: reading the id counter: not an integer", ""});
  }
  return std::optional<std::int64_t>(st->column_int64(0));
}

// Sets the audit table's counter to at least `id`, so that the next row gets a higher one.
Result<void> issue_after(sqlite::Connection& conn, std::int64_t id) {
  std::string sql = fmt::format(
      "UPDATE sqlite_sequence SET seq = {0}\n"
      "    WHERE name = 'audit' AND NOT (typeof(seq) = 'integer' AND seq >= {0});\n"
      "INSERT INTO sqlite_sequence (name, seq) SELECT 'audit', {0}\n"
      "    WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'audit');",
      id);
  return lift("keeping the id counter", conn.exec(sql.c_str()));
}

}  // namespace

Result<std::optional<std::string>> meta_get(sqlite::Connection& conn, std::string_view k) {
  auto st = lift("reading meta", conn.prepare("SELECT v FROM meta WHERE k = ?1"));
  if (!st) return std::unexpected(st.error());
  if (auto r = lift("reading meta", st->bind_text(1, k)); !r) return std::unexpected(r.error());
  auto row = lift("reading meta", st->step());
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::string>{};
  if (!st->is_text(0)) {
    return std::unexpected(Error{"audit database: reading meta: value is not text", ""});
  }
  return std::optional<std::string>(std::string(st->column_text(0)));
}

Result<void> meta_set(sqlite::Connection& conn, std::string_view k, std::string_view v) {
  auto st = lift("writing meta", conn.prepare("INSERT INTO meta (k, v) VALUES (?1, ?2)\n"
                                              "         ON CONFLICT(k) DO UPDATE SET v = "
                                              "excluded.v"));
  if (!st) return std::unexpected(st.error());
  if (auto r = lift("writing meta", st->bind_text(1, k)); !r) return r;
  if (auto r = lift("writing meta", st->bind_text(2, v)); !r) return r;
  auto done = lift("writing meta", st->step());
  if (!done) return std::unexpected(done.error());
  return {};
}

}  // namespace audit

using audit::Error;
using audit::Result;

namespace audit {
namespace {

// The text of a path inside an SQLite URI: the characters that would end the path or
// start an escape are percent-encoded.
std::string uri_path(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

// SQLite meets a folder standing where it keeps the database or one of its journals with a
// bare "disk I/O error" (or, for the shared-memory file, only at the first write); the names
// are checked first so that the error says what is wrong. SQLite builds the journals' names
// from the database path with its links resolved; other than through a link of the file
// itself, those are the same files.
Result<void> no_folder_at_names(const std::string& path) {
  if (!is_plain_file(path)) return {};
  std::vector<std::string> bases = {path};
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    if (!ec) bases.push_back(real.native());
  }
  for (const std::string& base : bases) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::string name = base + suffix;
      struct stat st {};
      if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return std::unexpected(Error{
            fmt::format("cannot open audit database {}: {} is a folder, not a file", path, name),
            ""});
      }
    }
  }
  return {};
}

bool is_file_with_data(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string reserve_failure(int err) {
  return err == EISDIR ? "it is a folder, not a file" : std::system_category().message(err);
}

// Makes the reserve file with all of its blocks allocated, or leaves none behind. A file
// that is already there with its blocks is kept as it is.
Result<void> make_reserve(const std::string& path, std::uint64_t bytes) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) >= bytes &&
      static_cast<std::uint64_t>(st.st_blocks) * 512 >= bytes) {
    return {};
  }
  auto failed = [&](int err) -> Result<void> {
    ::unlink(path.c_str());
    return std::unexpected(
        Error{fmt::format("audit database: cannot make the {}-byte reserve {}: {}", bytes, path,
                          reserve_failure(err)),
              ""});
  };
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    int err = errno;
    // Not ours to remove: something else stands there.
    return std::unexpected(
        Error{fmt::format("audit database: cannot make the {}-byte reserve {}: {}", bytes, path,
                          reserve_failure(err)),
              ""});
  }
  int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
  if (rc == EOPNOTSUPP || rc == EINVAL) {
    // A file system that cannot allocate without writing: write the bytes instead.
    static const char zeros[64 * 1024] = {};
    rc = 0;
    if (::ftruncate(fd, 0) != 0) rc = errno;
    for (std::uint64_t done = 0; rc == 0 && done < bytes;) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, bytes - done));
      ssize_t put = ::write(fd, zeros, n);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        rc = put < 0 ? errno : ENOSPC;
        break;
      }
      done += static_cast<std::uint64_t>(put);
    }
    if (rc == 0 && ::fsync(fd) != 0) rc = errno;
  }
  if (::close(fd) != 0 && rc == 0) rc = errno;
  if (rc != 0) return failed(rc);
  return {};
}

}  // namespace

std::string reserve_path(const std::string& db_file) { return db_file + "-reserve"; }

}  // namespace audit

Result<AuditLog> AuditLog::open_read_only(const std::string& path, std::optional<Bytes> key) {
  int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (auto r = audit::no_folder_at_names(path); !r) return std::unexpected(r.error());
  std::string target = path;
  if (!path.starts_with("file:")) {
    if (!audit::is_plain_file(path) || !audit::exists(path)) {
      return std::unexpected(Error{fmt::format("audit database not found: {}", path), ""});
    }
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) {
      // Nothing can change a log on a read-only file system, and SQLite cannot make the
      // shared-memory index it needs beside it. Without records in a write-ahead journal
      // the file alone is the log and is read as immutable; a journal with records is
      // read through its index, which must then be there.
      if (!audit::is_file_with_data(path + "-wal")) {
        target = "file:" + audit::uri_path(path) + "?immutable=1";
      } else if (!audit::exists(path + "-shm")) {
        return std::unexpected(
            Error{fmt::format("cannot read audit database {} on a read-only file system: its "
                              "write-ahead journal holds records, but its index {}-shm is missing",
                              path, path),
                  ""});
      }
    }
  }
  auto conn = sqlite::Connection::open(target, flags);
  if (!conn) {
    return std::unexpected(
        Error{fmt::format("cannot open audit database {}: {}", path, conn.error().message), ""});
  }
  conn->busy_wait_fine(5000);
  if (auto r = audit::lift("applying the settings", conn->exec("PRAGMA query_only=1")); !r) {
    return std::unexpected(r.error());
  }
  auto has_audit = audit::single_int(*conn, audit::kHasAuditTable, "reading the schema");
  if (!has_audit) return std::unexpected(has_audit.error());
  auto has_meta = audit::single_int(*conn, audit::kHasMetaTable, "reading the schema");
  if (!has_meta) return std::unexpected(has_meta.error());

  // The key policy without attaching anything: a key offered to an empty unkeyed log is
  // used as attaching it would, but nothing is written.
  audit::KeyState state;
  if (*has_meta) {
    auto mode = audit::meta_get(*conn, "chain_mode");
    if (!mode) return std::unexpected(mode.error());
    auto fpr = audit::meta_get(*conn, "key_fpr");
    if (!fpr) return std::unexpected(fpr.error());
    state.mode = std::move(*mode);
    state.fpr = std::move(*fpr);
  }
  std::string records_sql(audit::kRecords);
  if (*has_audit) {
    auto rows = audit::single_int(*conn, audit::kExists, "checking for records");
    if (!rows) return std::unexpected(rows.error());
    state.has_rows = *rows != 0;
    auto principal = audit::has_principal_column(*conn);
    if (!principal) return std::unexpected(principal.error());
    if (!*principal) records_sql = audit::kRecordsWithoutPrincipal;
  }
  audit::KeyVerdict v = audit::key_policy(key, state.mode, state.fpr, state.has_rows);
  if (auto* e = std::get_if<Error>(&v)) return std::unexpected(std::move(*e));

  const char* file = sqlite3_db_filename(conn->handle(), "main");
  AuditLog log(std::move(key), std::move(*conn));
  log.file_ = file != nullptr ? file : "";
  log.read_only_ = true;
  log.has_table_ = *has_audit != 0;
  log.records_sql_ = std::move(records_sql);
  if (log.has_table_) {
    auto last = audit::lift("preparing statements", log.conn_.prepare(audit::kLastHash, true));
    if (!last) return std::unexpected(last.error());
    log.last_hash_stmt_ = std::move(*last);
  }
  return log;
}

Result<AuditLog> AuditLog::open_inner(const std::string& path, std::optional<Bytes> key,
                                      audit::OpenOptions options) {
  if (options.read_only) return open_read_only(path, std::move(key));
  if (auto r = audit::no_folder_at_names(path); !r) return std::unexpected(r.error());
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (options.create) {
    flags |= SQLITE_OPEN_CREATE;
    if (audit::is_plain_file(path)) audit::precreate_private(path);
  } else if (!path.starts_with("file:")) {
    // The empty path and ":memory:" would open a fresh, empty log: never an existing one.
    struct stat st {};
    if (!audit::is_plain_file(path) || ::stat(path.c_str(), &st) != 0) {
      return std::unexpected(Error{fmt::format("audit database not found: {}", path), ""});
    }
  }
  auto conn = sqlite::Connection::open(path, flags);
  if (!conn) {
    return std::unexpected(
        Error{fmt::format("cannot open audit database {}: {}", path, conn.error().message), ""});
  }
  if (options.keep_wal) {
    sqlite3_db_config(conn->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int persist = 1;
    sqlite3_file_control(conn->handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  }
  // Waiting on a locked database from the first statement on: switching a new database to
  // the write-ahead journal already needs the lock that other openers may hold.
  conn->busy_wait_fine(5000);
  if (auto r = audit::lift("applying the settings", conn->exec(audit::kSettings)); !r) {
    return std::unexpected(r.error());
  }
  // Same 5000 ms, retried finely: several processes appending in a loop must each get their
  // turn within it.
  conn->busy_wait_fine(5000);
  if (auto r = audit::lift("creating the schema", conn->exec(audit::kSchema)); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = audit::migrate(*conn); !r) return std::unexpected(r.error());
  if (auto r = audit::set_user_version(*conn); !r) return std::unexpected(r.error());
  if (path.starts_with("file:")) {
    // A URI names its file indirectly: SQLite knows where it is ("" for memory databases).
    const char* file = sqlite3_db_filename(conn->handle(), "main");
    if (file != nullptr && *file != '\0') audit::restrict_modes(file);
  } else {
    audit::restrict_modes(path);
  }
  const char* file = sqlite3_db_filename(conn->handle(), "main");
  std::string file_name = file != nullptr ? file : "";
  if (auto r = audit::apply_key_policy(*conn, key); !r) return std::unexpected(r.error());

  AuditLog log(std::move(key), std::move(*conn));
  if (options.keep_wal) {
    // The log is merged by `append` instead (see there); the count of its pages comes
    // from every commit.
    log.wal_pages_ = std::make_unique<int>(0);
    sqlite3_wal_autocheckpoint(log.conn_.handle(), 0);
    sqlite3_wal_hook(
        log.conn_.handle(),
        [](void* pages, sqlite3*, const char*, int n) {
          *static_cast<int*>(pages) = n;
          return SQLITE_OK;
        },
        log.wal_pages_.get());
  }
  log.file_ = std::move(file_name);
  if (options.reserve && !log.file_.empty()) {
    // Made at once where there is room; where there is none, the log opens all the same
    // and its holder learns of it from `reserve_lost`.
    log.reserve_ = audit::reserve_path(log.file_);
    bool held = audit::make_reserve(log.reserve_, kReserveBytes).has_value();
    log.reserve_held_ = std::make_unique<std::atomic<bool>>(held);
  }
  log.records_sql_ = audit::kRecords;
  auto last = audit::lift("preparing statements", log.conn_.prepare(audit::kLastHash, true));
  if (!last) return std::unexpected(last.error());
  auto insert = audit::lift("preparing statements", log.conn_.prepare(audit::kInsert, true));
  if (!insert) return std::unexpected(insert.error());
  log.last_hash_stmt_ = std::move(*last);
  log.insert_stmt_ = std::move(*insert);
  // The ids issued before this open stay issued (see `append_batch_once`). A counter that
  // cannot be read was edited by hand, which `verify` reports; the log opens all the same.
  if (auto issued = audit::issued_ids(log.conn_); issued && *issued) log.high_id_ = **issued;
  for (auto [sql, slot] :
       {std::pair{"BEGIN IMMEDIATE", &log.begin_stmt_}, std::pair{"COMMIT", &log.commit_stmt_},
        std::pair{"ROLLBACK", &log.rollback_stmt_}}) {
    auto st = audit::lift("preparing statements", log.conn_.prepare(sql, true));
    if (!st) return std::unexpected(st.error());
    *slot = std::move(*st);
  }
  return log;
}

Result<AuditLog> AuditLog::open_with_key(const std::string& path,
                                         std::span<const std::uint8_t> key) {
  return open_inner(path, Bytes(key.begin(), key.end()));
}

std::string AuditLog::chain_hash(const audit::Entry& entry, std::string_view prev) const {
  return audit::chain_hash(audit::view_of(entry), prev, key_);
}

std::string AuditLog::key_label() const { return key_ ? audit::key_fpr(*key_) : "unkeyed"; }

Result<AuditLog::Newest> AuditLog::newest_locked() {
  if (!has_table_) return Newest{};
  auto& st = last_hash_stmt_;
  auto row = audit::lift("reading the newest hash", st.step());
  if (!row) {
    st.reset();
    return std::unexpected(row.error());
  }
  Newest out;
  if (*row) {
    if (!st.is_text(1)) {
      st.reset();
      return std::unexpected(Error{"audit database: reading the newest hash: not text", ""});
    }
    out.id = st.column_int64(0);
    out.hash = std::string(st.column_text(1));
  }
  st.reset();
  return out;
}

Result<std::string> AuditLog::last_hash_locked() {
  auto newest = newest_locked();
  if (!newest) return std::unexpected(newest.error());
  return std::move(newest->hash);
}

Result<std::string> AuditLog::last_hash() { return last_hash_locked(); }

// Runs one prepared statement to completion and makes it ready for the next run.
static sqlite::Result<void> run_once(sqlite::Statement& st) {
  auto r = st.step();
  st.reset();
  if (!r) return std::unexpected(r.error());
  return {};
}

Result<audit::Record> AuditLog::append(audit::Entry entry) {
  std::vector<audit::Entry> one;
  one.push_back(std::move(entry));
  return std::move(append_batch(std::move(one)).front());
}

// A log kept between processes is indexed afresh by the first connection of each one,
// which reads all of it, and the index that knew which pages were already merged is gone
// with it: merged in the usual way, the log would never start over and grow without end.
// So once it holds `kKeptWalPages` pages it is merged and emptied here, without waiting
// long for other connections: the record is already committed, and a later append will
// try again.
void AuditLog::merge_kept_wal() {
  conn_.busy_timeout(20);
  (void)sqlite3_wal_checkpoint_v2(conn_.handle(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                  nullptr);
  conn_.busy_wait_fine(5000);
}

void AuditLog::note_failure(const sqlite::Error& e) {
  if ((e.code & 0xff) == SQLITE_FULL) disk_full_ = true;
}

Result<void> AuditLog::restore_reserve() {
  if (!reserve_held_ || reserve_held_->load()) return {};
  if (auto made = audit::make_reserve(reserve_, kReserveBytes); !made) return made;
  reserve_held_->store(true);
  return {};
}

std::vector<Result<audit::Record>> AuditLog::append_batch(std::vector<audit::Entry> entries) {
  if (!reserve_held_ || !reserve_held_->load()) return append_batch_once(std::move(entries));
  std::vector<audit::Entry> again = entries;
  disk_full_ = false;
  auto out = append_batch_once(std::move(entries));
  bool none = std::none_of(out.begin(), out.end(), [](const auto& r) { return r.has_value(); });
  if (!disk_full_ || !none) return out;
  // The disk filled under the log, as a call that wrote much may make it: the reserve is
  // what makes room for the records of such calls, and it is made again before any more
  // calls are let through (see `restore_reserve`).
  ::unlink(reserve_.c_str());
  reserve_held_->store(false);
  return append_batch_once(std::move(again));
}

std::vector<Result<audit::Record>> AuditLog::append_batch_once(std::vector<audit::Entry> entries) {
  std::vector<Result<audit::Record>> out;
  out.reserve(entries.size());
  auto fail_all = [&](const Error& e) {
    out.assign(entries.size(), std::unexpected(e));
    return std::move(out);
  };
  if (read_only_) return fail_all(Error{"audit database: opened for reading only", ""});
  // The newest hash and the inserts share one write transaction, so no other process can
  // append between them and fork the chain. The transaction statements are prepared once.
  if (auto r = run_once(begin_stmt_); !r) {
    note_failure(r.error());
    return fail_all(audit::db_error("appending", r.error()));
  }
  auto newest = newest_locked();
  if (!newest) {
    (void)run_once(rollback_stmt_);
    return fail_all(newest.error());
  }
  if (newest->id < high_id_) {
    // Rows this log wrote or saw are gone, and the id counter may have been set back
    // with them: the ids of the deleted rows must stay missing, or the deletion would
    // no longer show.
    if (auto kept = audit::issue_after(conn_, high_id_); !kept) {
      (void)run_once(rollback_stmt_);
      return fail_all(kept.error());
    }
  }
  high_id_ = std::max(high_id_, newest->id);
  std::int64_t highest = high_id_;
  std::string* prev = &newest->hash;
  bool any = false;
  for (auto& entry : entries) {
    auto record = insert_chained(audit::without_separators(std::move(entry)), *prev);
    if (record) {
      *prev = record->hash;
      highest = std::max(highest, record->id);
      any = true;
    } else if (sqlite3_get_autocommit(conn_.handle()) != 0) {
      // SQLite gave up the whole transaction (a full disk, an I/O error): nothing of it
      // is kept.
      return fail_all(record.error());
    }
    // Otherwise only this statement was undone; the chain goes on from the record before.
    out.push_back(std::move(record));
  }
  if (!any) {
    (void)run_once(rollback_stmt_);
    return out;
  }
  if (auto r = run_once(commit_stmt_); !r) {
    note_failure(r.error());
    (void)run_once(rollback_stmt_);
    return fail_all(audit::db_error("appending", r.error()));
  }
  high_id_ = highest;
  if (wal_pages_ && *wal_pages_ >= audit::kKeptWalPages) merge_kept_wal();
  return out;
}

Result<audit::Record> AuditLog::insert_chained(audit::Entry entry, std::string prev) {
  std::string hash = chain_hash(entry, prev);

  auto& st = insert_stmt_;
  auto bind = [&]() -> sqlite::Result<void> {
    if (auto r = st.bind_text(1, prev); !r) return r;
    if (auto r = st.bind_int64(2, entry.at_ms); !r) return r;
    if (auto r = st.bind_text(3, entry.tool); !r) return r;
    if (auto r = st.bind_text(4, entry.decision); !r) return r;
    if (auto r = st.bind_text(5, entry.outcome); !r) return r;
    if (auto r = st.bind_text(6, entry.reason); !r) return r;
    if (auto r = st.bind_text(7, entry.principal); !r) return r;
    if (auto r = st.bind_text(8, hash); !r) return r;
    auto done = st.step();
    if (!done) return std::unexpected(done.error());
    return {};
  };
  auto inserted = bind();
  st.reset();
  if (!inserted) {
    note_failure(inserted.error());
    return std::unexpected(audit::db_error("appending", inserted.error()));
  }
  std::int64_t id = conn_.last_insert_rowid();
  return audit::Record{id, std::move(prev), std::move(entry), std::move(hash)};
}

Result<void> AuditLog::check_writable() {
  if (read_only_) return std::unexpected(Error{"audit database: opened for reading only", ""});
  auto tx = audit::Transaction::begin(conn_, "BEGIN IMMEDIATE", "taking the write lock");
  if (!tx) return std::unexpected(tx.error());
  return {};  // the transaction rolls back unused
}

Result<void> AuditLog::check_space() const {
  if (file_.empty()) return {};
  struct statvfs fs {};
  if (::statvfs(file_.c_str(), &fs) != 0) {
    return std::unexpected(Error{fmt::format("audit database: checking the free space of {}: {}",
                                             file_, std::system_category().message(errno)),
                                 ""});
  }
  if ((fs.f_flag & ST_RDONLY) != 0) {
    return std::unexpected(
        Error{fmt::format("audit database: {} is on a read-only file system", file_), ""});
  }
  // Space an unprivileged writer may use: a disk whose last blocks are kept for root is
  // treated as full, which errs on the side of running nothing unrecorded.
  std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  if (free < kMinFreeBytes) {
    return std::unexpected(Error{
        fmt::format("audit database: the file system of {} has {} bytes free, less than the {} "
                    "needed to record a call",
                    file_, free, kMinFreeBytes),
        ""});
  }
  return {};
}

namespace audit {
namespace {

// The record on the statement's current row, a row of kRecords.
Result<Record> row_record(sqlite::Statement& st) {
  if (auto typed = check_row_types(st); !typed) return std::unexpected(typed.error());
  Record r;
  r.id = st.column_int64(0);
  r.prev_hash = st.column_text(1);
  r.entry.at_ms = st.column_int64(2);
  r.entry.tool = st.column_text(3);
  r.entry.decision = st.column_text(4);
  r.entry.outcome = st.column_text(5);
  r.entry.reason = st.column_text(6);
  r.entry.principal = st.column_text(7);
  r.hash = st.column_text(8);
  return r;
}

}  // namespace
}  // namespace audit

Result<std::vector<audit::Record>> AuditLog::records() {
  if (!has_table_) return std::vector<audit::Record>{};
  auto st = audit::lift("listing records", conn_.prepare(records_sql_));
  if (!st) return std::unexpected(st.error());
  std::vector<audit::Record> out;
  while (true) {
    auto row = audit::lift("listing records", st->step());
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto r = audit::row_record(*st);
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

Result<audit::RecordLookup> audit::RecordLookup::open(const std::string& path) {
  if (!path.starts_with("file:") && !is_plain_file(path)) {
    return std::unexpected(Error{fmt::format("audit database not found: {}", path), ""});
  }
  auto conn =
      sqlite::Connection::open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!conn) {
    return std::unexpected(
        Error{fmt::format("cannot open audit database {}: {}", path, conn.error().message), ""});
  }
  conn->busy_wait_fine(5000);
  auto st = lift("reading a record", conn->prepare(kRecordById));
  if (!st) return std::unexpected(st.error());
  return RecordLookup(std::move(*conn), std::move(*st));
}

Result<std::optional<audit::Record>> audit::RecordLookup::find(std::int64_t id) {
  st_.reset();
  if (auto bound = lift("reading a record", st_.bind_int64(1, id)); !bound) {
    return std::unexpected(bound.error());
  }
  auto row = lift("reading a record", st_.step());
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  auto r = row_record(st_);
  st_.reset();  // ends the read, so that the connection holds no snapshot between lookups
  if (!r) return std::unexpected(r.error());
  return std::optional<Record>(std::move(*r));
}

// Walks the rows as they are read instead of listing them first: the check needs only the
// previous row's hash, and a large log then verifies in constant memory.
Result<std::int64_t> AuditLog::verify() {
  if (!has_table_) return 0;
  auto tx = audit::Transaction::begin(conn_, "BEGIN", "verifying");
  if (!tx) return std::unexpected(tx.error());
  auto st = audit::lift("listing records", conn_.prepare(records_sql_));
  if (!st) return std::unexpected(st.error());
  std::string expected_prev;
  std::string message;
  std::int64_t count = 0;
  // Ids are issued from 1 up and never twice: one missing was deleted, and with a middle
  // row its id is named before the broken link after it.
  std::int64_t last_id = 0;
  while (true) {
    auto row = audit::lift("listing records", st->step());
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    if (auto typed = audit::check_row_types(*st); !typed) return std::unexpected(typed.error());
    std::int64_t id = st->column_int64(0);
    if (id > last_id && id - 1 > last_id)
      return std::unexpected(audit::deleted(last_id + 1, id - 1));
    last_id = std::max(last_id, id);
    std::string_view prev = st->column_text(1);
    if (prev != expected_prev) {
      return std::unexpected(
          Error{fmt::format("audit chain broken at id {}: prev_hash mismatch", id), ""});
    }
    audit::EntryView e{st->column_int64(2), st->column_text(3), st->column_text(4),
                       st->column_text(5),  st->column_text(6), st->column_text(7)};
    audit::chain_message(e, prev, message);
    Digest32 d = key_ ? hmac_sha256(*key_, message) : sha256(message);
    char hex[64];
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
      hex[2 * i] = digits[d[i] >> 4];
      hex[2 * i + 1] = digits[d[i] & 0xf];
    }
    std::string_view stored = st->column_text(8);
    if (stored != std::string_view(hex, 64)) {
      return std::unexpected(Error{fmt::format("audit record {} tampered: hash mismatch", id), ""});
    }
    expected_prev.assign(stored);
    ++count;
  }
  // The newest rows leave no gap behind them, but the counter that issued their ids still
  // names them.
  auto issued = audit::issued_ids(conn_);
  if (!issued) return std::unexpected(issued.error());
  if (*issued && **issued > last_id) return std::unexpected(audit::deleted(last_id + 1, **issued));
  return count;
}

Result<audit::Head> AuditLog::head() {
  if (!has_table_) return audit::Head{};
  // One read transaction: a concurrent append must not fall between the count and the hash,
  // or an anchor would pair a count with another row's hash.
  auto tx = audit::Transaction::begin(conn_, "BEGIN", "reading the head");
  if (!tx) return std::unexpected(tx.error());
  auto count = audit::single_int(conn_, audit::kCount, "counting records");
  if (!count) return std::unexpected(count.error());
  auto hash = last_hash_locked();
  if (!hash) return std::unexpected(hash.error());
  return audit::Head{*count, std::move(*hash)};
}

Result<audit::RowHash> AuditLog::row_hash(std::uint64_t n) {
  if (!has_table_) return audit::RowHash{};
  // One read transaction: an append between the count and the row would pair them wrongly.
  auto tx = audit::Transaction::begin(conn_, "BEGIN", "reading a record");
  if (!tx) return std::unexpected(tx.error());
  auto count = audit::single_int(conn_, audit::kCount, "counting records");
  if (!count) return std::unexpected(count.error());
  audit::RowHash out{*count, {}};
  if (n == 0 || n > static_cast<std::uint64_t>(std::max<std::int64_t>(*count, 0))) return out;
  auto st = audit::lift("reading a record", conn_.prepare(audit::kHashAt));
  if (!st) return std::unexpected(st.error());
  if (auto b = audit::lift("reading a record", st->bind_int64(1, static_cast<std::int64_t>(n - 1)));
      !b) {
    return std::unexpected(b.error());
  }
  auto row = audit::lift("reading a record", st->step());
  if (!row) return std::unexpected(row.error());
  if (*row) {
    if (!st->is_text(0)) {
      return std::unexpected(Error{"audit database: reading a record: hash is not text", ""});
    }
    out.hash = std::string(st->column_text(0));
  }
  return out;
}

}  // namespace tarv
