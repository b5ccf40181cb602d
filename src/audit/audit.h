#pragma once
// The tamper-evident audit log: one SQLite database whose rows form a hash chain, plain
// SHA-256 or HMAC-SHA-256 under an operator key.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audit/audit_chain.h"
#include "audit/audit_record.h"
#include "audit/digest.h"
#include "audit/sqlite.h"

namespace tarv {

namespace audit {

/// The newest state of a log: its number of rows and the newest row's hash ("" when empty).
struct Head {
  std::int64_t count = 0;
  std::string hash;
};

/// How a log is opened beyond its path and key.
struct OpenOptions {
  /// Create the database when it does not exist. Readers of an existing trail pass false,
  /// so that a mistyped path is an error instead of an empty log that verifies.
  bool create = true;
  /// Leave the write-ahead log in place, unmerged, when the connection closes. A process
  /// that appends one record and exits then neither re-creates the log file (and syncs
  /// its folder) nor merges it into the database on every run; it is merged and
  /// emptied once it holds `kKeptWalPages` pages, and every reader sees its records.
  bool keep_wal = false;
  /// Open an existing log only to read it: nothing is ever written to it (no settings,
  /// schema, migration or key), and a log on a read-only file system can be read. Implies
  /// `create` false.
  bool read_only = false;
  /// Keep a reserve of free space beside the database (see `AuditLog::kReserveBytes`), made
  /// now when it is missing. A record that meets a full disk is written in the room the
  /// reserve gives up; `AuditLog::restore_reserve` makes it again once there is room.
  /// Ignored for a database in memory and with `read_only`.
  bool reserve = false;
};

/// The reserve file of the database at `db_file`: its path with "-reserve" appended.
std::string reserve_path(const std::string& db_file);

/// The size in pages (about two per record) at which a kept write-ahead log is merged.
inline constexpr int kKeptWalPages = 100;

/// The `v` of the meta row with key `k`; none when there is no such row.
Result<std::optional<std::string>> meta_get(sqlite::Connection& conn, std::string_view k);

/// Inserts the meta row, or replaces the value of the row with the same key.
Result<void> meta_set(sqlite::Connection& conn, std::string_view k, std::string_view v);

}  // namespace audit

namespace audit {

/// Reads records of an existing log by id, for a caller that only needs to see a record
/// that another writer says it made: a read-only connection of its own that writes nothing
/// and checks no key, with its one statement prepared when it opens, so that each lookup
/// is one indexed read that sees every record committed before it starts.
class RecordLookup {
 public:
  static Result<RecordLookup> open(const std::string& path);
  /// The row with the id `id`; none when there is no such row.
  Result<std::optional<Record>> find(std::int64_t id);

 private:
  RecordLookup(sqlite::Connection conn, sqlite::Statement st)
      : conn_(std::move(conn)), st_(std::move(st)) {}
  sqlite::Connection conn_;
  sqlite::Statement st_;
};

}  // namespace audit

/// The open audit log. Owns its connection; used by one thread at a time; movable, not
/// copyable. Several processes may append to one database at once: each append reads the
/// newest hash and inserts its row inside one immediate write transaction, so the chain
/// never forks. Ids are never issued twice, not even after rows were deleted and the
/// table's id counter set back while the log was open, so a deletion stays a gap.
class AuditLog {
 public:
  /// Opens (by default creating) the log at `path`, applying the key policy: a keyed log
  /// needs its own key, a key attaches only to an empty unkeyed log.
  static audit::Result<AuditLog> open_inner(const std::string& path, std::optional<Bytes> key,
                                            audit::OpenOptions options = {});
  /// `open_inner` with a copy of `key`.
  static audit::Result<AuditLog> open_with_key(const std::string& path,
                                               std::span<const std::uint8_t> key);

  AuditLog(AuditLog&&) noexcept = default;
  AuditLog& operator=(AuditLog&&) noexcept = default;

  /// Chains and inserts one entry (its separator characters replaced first) and returns the
  /// stored record. On failure nothing is inserted.
  audit::Result<audit::Record> append(audit::Entry entry);
  /// Appends the entries in their order in one write transaction, so that they share one
  /// durable commit; each answer is that of `append` for its entry. An entry whose insert
  /// fails is left out and the chain goes on from the record before it; a failed commit
  /// fails every entry. When the whole batch fails on a full disk and the log holds its
  /// reserve, the reserve is given up and the batch written once more in its room.
  std::vector<audit::Result<audit::Record>> append_batch(std::vector<audit::Entry> entries);
  /// Walks the whole chain; the number of records checked, or an error naming the first break:
  /// a changed row, a broken link, or missing ids (deleted rows, the newest ones included,
  /// which the table's id counter still names).
  audit::Result<std::int64_t> verify();
  /// Every row in ascending id order.
  audit::Result<std::vector<audit::Record>> records();
  /// The row count and newest hash, read consistently with each other.
  audit::Result<audit::Head> head();
  /// The row count and the hash of the `n`-th row in ascending id order (from 1; "" for 0
  /// or beyond the count), read in one transaction. The rows before it are stepped over,
  /// not held, so memory stays flat however long the log.
  audit::Result<audit::RowHash> row_hash(std::uint64_t n);
  /// The hash of the row with the highest id; "" when the log is empty.
  audit::Result<std::string> last_hash();
  /// Takes the database's write lock and lets it go again: whether an append could start now.
  audit::Result<void> check_writable();
  /// Whether the file system that holds the log can take a record now: writable, with at
  /// least `kMinFreeBytes` available. Takes no lock and touches no database page.
  audit::Result<void> check_space() const;
  /// The least free space that `check_space` accepts.
  static constexpr std::uint64_t kMinFreeBytes = 1024 * 1024;
  /// The size of the reserve file that a log opened with `OpenOptions::reserve` keeps.
  static constexpr std::uint64_t kReserveBytes = 1024 * 1024;
  /// True when the log keeps a reserve and has given it up to record on a full disk; until
  /// `restore_reserve` succeeds, the next full disk would lose a record.
  bool reserve_lost() const { return reserve_held_ && !reserve_held_->load(); }
  /// Makes the reserve again when it was given up (nothing when it is held, or the log
  /// keeps none); the error names the reserve and the system's reason.
  audit::Result<void> restore_reserve();
  /// The chain hash of `entry` after `prev` under this log's key.
  std::string chain_hash(const audit::Entry& entry, std::string_view prev) const;

  /// The HMAC key; none for an unkeyed log.
  const std::optional<Bytes>& key() const { return key_; }
  /// The label that names this log's key in anchors: its fingerprint, or "unkeyed".
  std::string key_label() const;

 private:
  AuditLog(std::optional<Bytes> key, sqlite::Connection conn)
      : key_(std::move(key)), conn_(std::move(conn)) {}
  static audit::Result<AuditLog> open_read_only(const std::string& path, std::optional<Bytes> key);
  /// The newest row's id and hash (0 and "" when there is none).
  struct Newest {
    std::int64_t id = 0;
    std::string hash;
  };
  audit::Result<Newest> newest_locked();
  audit::Result<std::string> last_hash_locked();
  std::vector<audit::Result<audit::Record>> append_batch_once(std::vector<audit::Entry> entries);
  /// Notes whether a failed SQLite call failed for want of disk space.
  void note_failure(const sqlite::Error& e);
  audit::Result<audit::Record> insert_chained(audit::Entry entry, std::string prev);
  void merge_kept_wal();

  std::optional<Bytes> key_;
  sqlite::Connection conn_;
  std::string file_;  ///< the database file; empty for a database in memory
  bool read_only_ = false;
  bool has_table_ = true;  ///< false for a read-only database without the audit table
  std::string records_sql_;
  // Prepared once and reused: an append must not pay for parsing SQL.
  sqlite::Statement last_hash_stmt_;
  sqlite::Statement insert_stmt_;
  sqlite::Statement begin_stmt_;
  sqlite::Statement commit_stmt_;
  sqlite::Statement rollback_stmt_;
  // With a kept write-ahead log: its size in pages after the last commit (held apart so
  // that SQLite's pointer to it survives moves of the log).
  std::unique_ptr<int> wal_pages_;
  /// The reserve file; empty when the log keeps none.
  std::string reserve_;
  /// Whether the reserve is held now; none when the log keeps none. Read without the lock
  /// that serialises the log's users.
  std::unique_ptr<std::atomic<bool>> reserve_held_;
  /// Set when an append failed for want of disk space.
  bool disk_full_ = false;
  /// The highest id this log has issued or seen: rows at or below it that vanish were
  /// deleted, and no later row may take their ids.
  std::int64_t high_id_ = 0;
};

}  // namespace tarv
