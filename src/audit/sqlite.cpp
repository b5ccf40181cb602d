/*
 * Owns SQLite handles in move-only objects and turns result codes into returned errors.
 * Connection::open yields a connection, whose prepare yields a Statement; that is bound, stepped,
 * read column by column while a row is ready, and reset before it runs again. A Statement borrows
 * the raw database handle only to fetch error text. SQLite keeps just the latest error per
 * connection, so each failure is copied out before another call is made.
 */
#include "audit/sqlite.h"

#include <sqlite3.h>

#include <chrono>
#include <random>
#include <thread>
#include <utility>

namespace tarv::sqlite {
namespace {
// The handle can be null when opening ran out of memory, and then only the generic text for the
// code is available.
Error error_of(sqlite3* db, int code) {
  const char* msg = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return Error{code, msg != nullptr ? msg : sqlite3_errstr(code)};
}
}  // namespace

// The return codes are dropped: once SQLite is initialized it refuses these options and keeps its
// settings.
void configure_for_one_shot() {
  sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

// Without the self-check, a self-move would finalize the statement and then store the dead pointer
// back.
Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Error Statement::error() const { return error_of(db_, sqlite3_errcode(db_)); }

// Parameters can be bound only before the first step or after a reset; in between SQLite refuses
// with SQLITE_MISUSE.
Result<void> Statement::bind_text(int index, std::string_view value) {
  int rc =
      sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return {};
}

Result<void> Statement::bind_int64(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return {};
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error_of(db_, rc));
}

// The result of sqlite3_reset repeats the failure of the last step, which step has already
// returned. Reset alone would keep the old parameters, so they are cleared separately and become
// NULL.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// Ask for the type before reading the column, since a converting read leaves the reported type
// undefined.
bool Statement::is_integer(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_INTEGER; }

bool Statement::is_text(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_TEXT; }

std::int64_t Statement::column_int64(int i) const { return sqlite3_column_int64(stmt_, i); }

// The text must be fetched before its length, because the fetch may convert the value and change
// its byte count. SQL NULL comes back as an empty view; is_text tells it from an empty string.
std::string_view Statement::column_text(int i) const {
  const unsigned char* p = sqlite3_column_text(stmt_, i);
  int n = sqlite3_column_bytes(stmt_, i);
  if (p == nullptr) return {};
  return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)};
}

Result<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still hands back a handle, which holds the message and must be closed
    // after that is copied.
    Error e = error_of(db, rc);
    sqlite3_close_v2(db);
    return std::unexpected(std::move(e));
  }
  // From here codes carry detail in their upper bits: SQLITE_BUSY_SNAPSHOT is 517, that is 5 + 2 *
  // 256, so compare code & 0xff with SQLITE_BUSY.
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

// The state of one wait for a lock; heap-held so that it stays put when the connection moves.
struct Connection::BusyState {
  std::chrono::milliseconds limit{0};
  std::chrono::steady_clock::time_point started;
  std::minstd_rand rng{std::random_device{}()};
};

Connection::Connection(sqlite3* db) : db_(db) {}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), busy_(std::move(other.busy_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    busy_ = std::move(other.busy_);
  }
  return *this;
}

// close_v2 defers the close until statements still alive are finalized, so the order in
// which an owner drops its statements and its connection does not matter.
Connection::~Connection() { sqlite3_close_v2(db_); }

// A connection has one busy handler, so this and busy_timeout replace each other.
void Connection::busy_wait_fine(int ms) {
  busy_ = std::make_unique<BusyState>();
  busy_->limit = std::chrono::milliseconds(ms);
  sqlite3_busy_handler(
      db_,
      [](void* arg, int attempt) -> int {
        auto* st = static_cast<BusyState*>(arg);
        auto now = std::chrono::steady_clock::now();
        // SQLite restarts the attempt count for each new wait, so the limit applies to one wait
        // and not to the connection's lifetime. Returning 0 below ends the wait with SQLITE_BUSY.
        if (attempt == 0) st->started = now;
        if (now - st->started >= st->limit) return 0;
        // Random steps keep waiting processes from retrying in lockstep.
        std::uniform_int_distribution<int> step(50, 400);
        std::this_thread::sleep_for(std::chrono::microseconds(step(st->rng)));
        return 1;
      },
      busy_.get());
}

Error Connection::error() const { return error_of(db_, sqlite3_errcode(db_)); }

// Statements that ran before the failing one keep their effect unless the batch is inside a
// transaction.
Result<void> Connection::exec(const char* sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    Error e{rc, msg != nullptr ? msg : sqlite3_errstr(rc)};
    sqlite3_free(msg);
    return std::unexpected(std::move(e));
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql, bool persistent) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed, so the view needs no terminating NUL. Text after the first statement is
  // ignored.
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                              persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return Statement(db_, stmt);
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

void Connection::busy_timeout(int ms) { sqlite3_busy_timeout(db_, ms); }

}  // namespace tarv::sqlite
