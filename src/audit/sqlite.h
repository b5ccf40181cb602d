#pragma once
// A small owning wrapper over the SQLite C API: a connection and its prepared statements,
// with every failure returned as a value that carries SQLite's own message.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tarv::sqlite {

/// A failed SQLite call: the result code and SQLite's message for it.
struct Error {
  int code = 0;
  std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

/// One prepared statement, finalized when dropped. Parameters are 1-based, columns 0-based.
class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  /// Binds text (copied by SQLite, so the view may die after the call).
  Result<void> bind_text(int index, std::string_view value);
  /// Binds a signed 64-bit integer.
  Result<void> bind_int64(int index, std::int64_t value);
  /// Runs to the next row: true when a row is ready, false when the statement is done.
  Result<bool> step();
  /// Makes the statement ready to run again and clears its parameters.
  void reset();

  /// True when column `i` of the current row holds an integer.
  bool is_integer(int i) const;
  /// True when column `i` of the current row holds text.
  bool is_text(int i) const;
  /// Column `i` as a signed 64-bit integer (SQLite's conversion for other types).
  std::int64_t column_int64(int i) const;
  /// Column `i` as its bytes of text, NUL bytes included; valid until the next step.
  std::string_view column_text(int i) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Error error() const;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

/// For a process that opens one connection for a statement or two and exits: no
/// lookaside slots and no page-cache block set up in advance, so that starting SQLite
/// touches little memory. Call before the first connection is opened; later calls do
/// nothing.
void configure_for_one_shot();

/// One database connection, closed when dropped. Used by one thread at a time.
class Connection {
 public:
  /// Opens `path` with SQLite's open flags (`SQLITE_OPEN_*`).
  static Result<Connection> open(const std::string& path, int flags);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  /// Runs a batch of statements separated by semicolons, discarding any rows.
  Result<void> exec(const char* sql);
  /// Prepares one statement; `persistent` hints that it will be reused many times.
  Result<Statement> prepare(std::string_view sql, bool persistent = false);
  /// The row id of the last successful insert on this connection.
  std::int64_t last_insert_rowid() const;
  /// Sets how long a locked database is waited for before SQLITE_BUSY (SQLite's own
  /// handler, which sleeps in growing steps of up to 100 ms).
  void busy_timeout(int ms);
  /// Waits up to `ms` for a locked database like `busy_timeout`, but retries every few
  /// hundred microseconds: a writer that sleeps long is starved by one that commits in a
  /// loop, because the lock is free only for the moment between its transactions.
  void busy_wait_fine(int ms);
  /// The raw handle, for calls this wrapper does not cover.
  sqlite3* handle() const { return db_; }

 private:
  struct BusyState;
  explicit Connection(sqlite3* db);
  Error error() const;
  sqlite3* db_ = nullptr;
  std::unique_ptr<BusyState> busy_;
};

}  // namespace tarv::sqlite
