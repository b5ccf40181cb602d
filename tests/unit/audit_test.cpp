#include "audit/audit.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "test_dir.h"

namespace tarv {
namespace {

audit::Entry entry(std::string tool, std::string principal = "") {
  return audit::Entry{1700000000000,       std::move(tool), "allow", "executed", "",
                      std::move(principal)};
}

// Runs SQL on a connection of its own, as an outside editor of the file would.
void edit(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

const Bytes kKey(16, 0x41);

TEST(AuditLog, EmptyLogVerifiesWithZeroAndHasEmptyHead) {
  testing::TempDir dir;
  auto log = AuditLog::open_inner(dir.file("a.db"), std::nullopt);
  ASSERT_TRUE(log) << log.error().message;
  EXPECT_EQ(log->verify().value(), 0);
  auto head = log->head().value();
  EXPECT_EQ(head.count, 0);
  EXPECT_EQ(head.hash, "");
}

TEST(AuditLog, FirstRecordMatchesKnownDigestsUnkeyedAndKeyed) {
  // Digests computed outside this program from the documented chain message.
  testing::TempDir dir;
  auto plain = AuditLog::open_inner(dir.file("p.db"), std::nullopt).value();
  auto r = plain.append(entry("read_file")).value();
  EXPECT_EQ(r.id, 1);
  EXPECT_EQ(r.prev_hash, "");
  EXPECT_EQ(r.hash, "5b62e26d1f1aed5b3ab504e8c5b2e0b302b2895d9d29ba29d83617091d7b84a0");

  Bytes key;
  for (int i = 0; i < 16; ++i) key.push_back(static_cast<std::uint8_t>(i));
  auto keyed = AuditLog::open_with_key(dir.file("k.db"), key).value();
  EXPECT_EQ(keyed.append(entry("read_file")).value().hash,
            "f676f82716fcf6307a33ac6bfc88189d9fa8e67f80d3434ed628936c859bd985");
  EXPECT_EQ(audit::key_fpr(key), "e05055096804b7c0");
  EXPECT_EQ(keyed.key_label(), "e05055096804b7c0");
  EXPECT_EQ(plain.key_label(), "unkeyed");
}

TEST(AuditLog, AppendChainsRowsAndHeadFollows) {
  testing::TempDir dir;
  auto log = AuditLog::open_inner(dir.file("a.db"), std::nullopt).value();
  auto a = log.append(entry("read_file")).value();
  auto b = log.append(entry("write_file", "alice")).value();
  EXPECT_EQ(b.prev_hash, a.hash);
  EXPECT_EQ(log.verify().value(), 2);
  auto head = log.head().value();
  EXPECT_EQ(head.count, 2);
  EXPECT_EQ(head.hash, b.hash);
  auto rows = log.records().value();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].entry.principal, "alice");
  EXPECT_EQ(rows[1].hash, b.hash);
  // A row by its position, with the count read alongside.
  const std::pair<std::uint64_t, std::string> at[] = {{0, ""}, {1, a.hash}, {2, b.hash}, {3, ""}};
  for (const auto& [n, hash] : at) {
    auto row = log.row_hash(n).value();
    EXPECT_EQ(row.count, 2) << n;
    EXPECT_EQ(row.hash, hash) << n;
  }
}

TEST(AuditLog, EmptyPrincipalHashesAsAbsentField) {
  testing::TempDir dir;
  auto log = AuditLog::open_inner(dir.file("a.db"), std::nullopt).value();
  EXPECT_NE(log.chain_hash(entry("t", ""), ""), log.chain_hash(entry("t", "p"), ""));
  // "t" with no principal is "t" and the separator run; shifting the principal into the
  // reason would need the separator that the principal field would add.
  audit::Entry moved = entry("t");
  moved.reason = "x";
  audit::Entry other = entry("t", "x");
  EXPECT_NE(log.chain_hash(moved, ""), log.chain_hash(other, ""));
}

TEST(AuditLog, SeparatorsInTextsAreReplacedBeforeChaining) {
  testing::TempDir dir;
  auto log = AuditLog::open_inner(dir.file("a.db"), std::nullopt).value();
  // Without the replacement these two would share a chain message.
  audit::Entry a = entry("t");
  a.reason = "r\x1fp";
  audit::Entry b = entry("t", "p");
  b.reason = "r";
  auto ra = log.append(a).value();
  EXPECT_EQ(ra.entry.reason, "r\xEF\xBF\xBDp");
  EXPECT_NE(ra.hash, log.chain_hash(b, ""));
  audit::Entry c = entry("x\x1ey");
  EXPECT_EQ(log.append(c).value().entry.tool, "x\xEF\xBF\xBDy");
  EXPECT_EQ(log.verify().value(), 2);
  EXPECT_EQ(log.records().value()[0].entry.reason, "r\xEF\xBF\xBDp");
}

TEST(AuditLog, KeyPolicy) {
  testing::TempDir dir;
  const std::string keyed_msg =
      "this audit log is keyed; set TARV_AUDIT_KEY or TARV_AUDIT_KEY_FILE to verify or append";
  const std::string wrong_msg = "wrong audit key: key fingerprint does not match this log";

  // An empty unkeyed log becomes keyed for good.
  std::string p = dir.file("k.db");
  ASSERT_TRUE(AuditLog::open_inner(p, kKey));
  EXPECT_EQ(AuditLog::open_inner(p, std::nullopt).error().message, keyed_msg);
  EXPECT_EQ(AuditLog::open_inner(p, Bytes(16, 0x42)).error().message, wrong_msg);
  ASSERT_TRUE(AuditLog::open_inner(p, kKey));

  // An unkeyed log with rows refuses a key.
  std::string u = dir.file("u.db");
  AuditLog::open_inner(u, std::nullopt).value().append(entry("t")).value();
  EXPECT_EQ(AuditLog::open_inner(u, kKey).error().message,
            "this audit log is unkeyed and has records; cannot attach a key to it");

  // A missing fingerprint row refuses even the right key.
  edit(p, "DELETE FROM meta WHERE k = 'key_fpr'");
  EXPECT_EQ(AuditLog::open_inner(p, kKey).error().message, wrong_msg);

  // An unknown chain mode opens unkeyed without a key and refuses a key.
  std::string m = dir.file("m.db");
  ASSERT_TRUE(AuditLog::open_inner(m, std::nullopt));
  edit(m, "INSERT INTO meta (k, v) VALUES ('chain_mode', 'blake3')");
  EXPECT_TRUE(AuditLog::open_inner(m, std::nullopt));
  EXPECT_EQ(AuditLog::open_inner(m, kKey).error().message,
            "audit log has an unknown chain mode 'blake3'");
}

TEST(AuditLog, OldSchemaGainsPrincipalAndVersionIsSet) {
  testing::TempDir dir;
  std::string p = dir.file("old.db");
  edit(p,
       "CREATE TABLE audit (id INTEGER PRIMARY KEY AUTOINCREMENT, prev_hash TEXT NOT NULL, "
       "at_ms INTEGER NOT NULL, tool TEXT NOT NULL, decision TEXT NOT NULL, outcome TEXT NOT "
       "NULL, reason TEXT NOT NULL, hash TEXT NOT NULL);"
       "INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, hash) VALUES ('', "
       "1700000000000, 'read_file', 'allow', 'executed', '', "
       "'5b62e26d1f1aed5b3ab504e8c5b2e0b302b2895d9d29ba29d83617091d7b84a0');"
       "PRAGMA user_version = 7;");
  auto log = AuditLog::open_inner(p, std::nullopt);
  ASSERT_TRUE(log) << log.error().message;
  EXPECT_EQ(log->verify().value(), 1);
  EXPECT_EQ(log->records().value()[0].entry.principal, "");
  EXPECT_EQ(log->append(entry("t", "bob")).value().id, 2);
  EXPECT_EQ(log->verify().value(), 2);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 2);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST(AuditLog, WrongColumnTypeFailsTheListingNotAsABreak) {
  testing::TempDir dir;
  std::string p = dir.file("a.db");
  AuditLog::open_inner(p, std::nullopt).value().append(entry("t")).value();
  edit(p, "UPDATE audit SET tool = X'41'");
  auto log = AuditLog::open_inner(p, std::nullopt).value();
  EXPECT_FALSE(log.records());
  auto v = log.verify();
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message.find("tampered"), std::string::npos);
}

TEST(AuditLog, MissingDatabaseIsNotCreatedWhenOpeningForReading) {
  testing::TempDir dir;
  std::string p = dir.file("absent.db");
  auto log = AuditLog::open_inner(p, std::nullopt, {.create = false});
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error().message, "audit database not found: " + p);
  struct stat st {};
  EXPECT_NE(::stat(p.c_str(), &st), 0);
  for (const char* fresh : {"", ":memory:"}) {
    EXPECT_FALSE(AuditLog::open_inner(fresh, std::nullopt, {.create = false})) << fresh;
  }
}

TEST(AuditLog, AFolderAtTheNameOfTheDatabaseOrAJournalIsNamedInTheError) {
  testing::TempDir dir;
  std::string p = dir.file("audit.db");
  AuditLog::open_inner(p, std::nullopt).value().append(entry("a")).value();
  std::filesystem::create_symlink("audit.db", dir.file("link.db"));
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::string folder = p + suffix;
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // Named by its real name also when the log is opened through a link.
    for (const std::string& opened : {p, dir.file("link.db")}) {
      for (bool read_only : {false, true}) {
        auto log = AuditLog::open_inner(opened, std::nullopt, {.read_only = read_only});
        ASSERT_FALSE(log) << folder;
        EXPECT_EQ(log.error().message, "cannot open audit database " + opened + ": " + folder +
                                           " is a folder, not a file");
      }
    }
    std::filesystem::remove(folder);
  }
  std::string db_folder = dir.file("folder.db");
  ASSERT_TRUE(std::filesystem::create_directory(db_folder));
  EXPECT_EQ(
      AuditLog::open_inner(db_folder, std::nullopt).error().message,
      "cannot open audit database " + db_folder + ": " + db_folder + " is a folder, not a file");
  // A reserve that cannot be made for a folder in its place says so when it is asked for.
  ASSERT_TRUE(std::filesystem::create_directory(audit::reserve_path(p)));
  auto log = AuditLog::open_inner(p, std::nullopt, {.reserve = true}).value();
  EXPECT_TRUE(log.reserve_lost());
  EXPECT_EQ(log.restore_reserve().error().message,
            fmt::format("audit database: cannot make the {}-byte reserve {}: it is a folder, not "
                        "a file",
                        AuditLog::kReserveBytes, audit::reserve_path(p)));
  EXPECT_EQ(log.verify().value(), 1);
}

// One connection per record, as `tarv hook` opens them: the write-ahead log outlives each,
// and is still merged and emptied as it grows rather than growing without end.
TEST(AuditLog, KeptWriteAheadLogStaysBoundedAcrossOneShotConnections) {
  testing::TempDir dir;
  const std::string db = dir.file("k.db");
  const auto wal_size = [&] {
    struct stat st {};
    return ::stat((db + "-wal").c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1L;
  };
  long largest = 0;
  for (int i = 0; i < 300; ++i) {
    auto log = AuditLog::open_inner(db, kKey, {.keep_wal = true});
    ASSERT_TRUE(log) << log.error().message;
    ASSERT_TRUE(log->append(entry("t" + std::to_string(i))));
    log = std::unexpected(audit::Error{});  // closed, as at the end of a process
    EXPECT_GE(wal_size(), 0) << "the log is kept after " << i;
    largest = std::max(largest, wal_size());
  }
  // 32 bytes of header, then frames of a page and 24 bytes each.
  EXPECT_LE(largest, 32 + (audit::kKeptWalPages + 4) * (4096 + 24));
  auto reader = AuditLog::open_inner(db, kKey, {.create = false});
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->verify().value(), 300);
}

TEST(AuditLog, DatabaseFilesArePrivate) {
  testing::TempDir dir;
  std::string p = dir.file("a.db");
  auto log = AuditLog::open_inner(p, std::nullopt).value();
  log.append(entry("t")).value();
  for (const std::string& f : {p, p + "-wal", p + "-shm"}) {
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << f;
  }
}

TEST(AuditLog, UriPathsAreAcceptedAndTheirFilesMadePrivate) {
  testing::TempDir dir;
  std::string p = dir.file("u.db");
  auto log = AuditLog::open_inner("file:" + p + "?cache=private", std::nullopt).value();
  log.append(entry("t")).value();
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A log that keeps a reserve makes it at open: private, with every block allocated; it is
// made again after it was given up, and a log opened without the option, in memory or for
// reading makes none.
TEST(AuditLog, ReserveIsMadeAtOpenAndAgainOnRequest) {
  testing::TempDir dir;
  std::string p = dir.file("a.db");
  std::string reserve = audit::reserve_path(p);
  EXPECT_EQ(reserve, p + "-reserve");
  {
    auto plain = AuditLog::open_inner(p, std::nullopt).value();
    struct stat st {};
    EXPECT_NE(::stat(reserve.c_str(), &st), 0);
    EXPECT_FALSE(plain.reserve_lost());
    EXPECT_TRUE(plain.restore_reserve());
  }
  auto log = AuditLog::open_inner(p, std::nullopt, {.reserve = true}).value();
  auto held = [&] {
    struct stat st {};
    return ::stat(reserve.c_str(), &st) == 0 && (st.st_mode & 07777) == 0600u &&
           st.st_size == static_cast<off_t>(AuditLog::kReserveBytes) &&
           static_cast<std::uint64_t>(st.st_blocks) * 512 >= AuditLog::kReserveBytes;
  };
  EXPECT_TRUE(held());
  EXPECT_FALSE(log.reserve_lost());
  log.append(entry("t")).value();
  EXPECT_TRUE(held());  // an append that finds room leaves it alone

  // A sparse file in its place holds no room: it is made again at the next open.
  ASSERT_EQ(::truncate(reserve.c_str(), 0), 0);
  ASSERT_EQ(::truncate(reserve.c_str(), static_cast<off_t>(AuditLog::kReserveBytes)), 0);
  auto again = AuditLog::open_inner(p, std::nullopt, {.reserve = true}).value();
  EXPECT_TRUE(held());

  auto reader =
      AuditLog::open_inner(p, std::nullopt, {.create = false, .read_only = true, .reserve = true});
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->reserve_lost());
  auto memory = AuditLog::open_inner(":memory:", std::nullopt, {.reserve = true}).value();
  EXPECT_FALSE(memory.reserve_lost());
  EXPECT_TRUE(memory.restore_reserve());
}

// The ids of the log's rows, in order.
std::vector<std::int64_t> ids_of(AuditLog& log) {
  std::vector<std::int64_t> ids;
  auto records = log.records().value();
  for (const auto& r : records) ids.push_back(r.id);
  return ids;
}

std::vector<std::int64_t> one_to(std::int64_t n) {
  std::vector<std::int64_t> ids;
  for (std::int64_t i = 1; i <= n; ++i) ids.push_back(i);
  return ids;
}

// Ids are issued from 1 up and never twice, so every missing one was deleted: in the
// middle, at the start or at the end (where the table's id counter still names it), and
// whether the log is opened to write or only to read. Only an editor who also sets the
// counter back hides the newest rows from the chain alone.
TEST(AuditLog, VerifyNamesTheIdsOfDeletedRows) {
  struct Case {
    const char* edit;
    std::string verdict;  // empty: verifies
  };
  const Case cases[] = {
      {"DELETE FROM audit WHERE id = 3", "audit record 3 deleted: id missing"},
      {"DELETE FROM audit WHERE id IN (3, 4)", "audit records 3 to 4 deleted: ids missing"},
      {"DELETE FROM audit WHERE id = 2; DELETE FROM audit WHERE id = 5",
       "audit record 2 deleted: id missing"},
      {"DELETE FROM audit WHERE id <= 2", "audit records 1 to 2 deleted: ids missing"},
      {"DELETE FROM audit WHERE id = 6", "audit record 6 deleted: id missing"},
      {"DELETE FROM audit WHERE id >= 3", "audit records 3 to 6 deleted: ids missing"},
      {"DELETE FROM audit", "audit records 1 to 6 deleted: ids missing"},
      {"DELETE FROM audit WHERE id >= 5; UPDATE sqlite_sequence SET seq = 4", ""},
      {"UPDATE sqlite_sequence SET seq = 'x'",
       "audit database: reading the id counter: not an integer"},
  };
  for (const Case& c : cases) {
    for (bool read_only : {false, true}) {
      testing::TempDir dir;
      std::string p = dir.file("a.db");
      {
        auto log = AuditLog::open_inner(p, kKey).value();
        for (int i = 0; i < 6; ++i) log.append(entry("t" + std::to_string(i))).value();
      }
      edit(p, c.edit);
      auto log = AuditLog::open_inner(p, kKey, {.create = false, .read_only = read_only});
      ASSERT_TRUE(log) << log.error().message;
      auto v = log->verify();
      if (c.verdict.empty()) {
        EXPECT_EQ(v.value(), 4) << c.edit;
      } else {
        ASSERT_FALSE(v) << c.edit;
        EXPECT_EQ(v.error().message, c.verdict) << c.edit;
      }
    }
  }
}

// A log that rows vanish from while it is open goes on from the newest row left, with the
// next id never issued: the deleted ids stay missing, even when the editor also set the
// table's id counter back, spoilt it or removed it.
TEST(AuditLog, AppendsAfterADeletionNeverReuseItsIds) {
  for (const char* rewind :
       {"", "UPDATE sqlite_sequence SET seq = 2", "UPDATE sqlite_sequence SET seq = 'x'",
        "DELETE FROM sqlite_sequence"}) {
    testing::TempDir dir;
    std::string p = dir.file("a.db");
    auto log = AuditLog::open_inner(p, std::nullopt).value();
    for (int i = 0; i < 5; ++i) log.append(entry("t" + std::to_string(i))).value();
    std::string kept = log.records().value()[1].hash;
    edit(p, std::string("DELETE FROM audit WHERE id >= 3;") + rewind);
    auto next = log.append(entry("after")).value();
    EXPECT_EQ(next.id, 6) << rewind;
    EXPECT_EQ(next.prev_hash, kept) << rewind;
    EXPECT_EQ(log.append(entry("later")).value().id, 7) << rewind;
    EXPECT_EQ(log.verify().error().message, "audit records 3 to 5 deleted: ids missing") << rewind;
    // A log opened afterwards knows the counter the first one kept.
    auto other = AuditLog::open_inner(p, std::nullopt).value();
    EXPECT_EQ(other.append(entry("other")).value().id, 8) << rewind;
  }
}

// No path of ours leaves an id unused: an insert the database refuses within a batch
// (before or after the row is made), a transaction it rolls back, a log opened only to
// read. Each leaves the ids 1 to n and a chain that verifies.
TEST(AuditLog, RefusedAndRolledBackAppendsLeaveNoGap) {
  testing::TempDir dir;
  std::string p = dir.file("a.db");
  auto log = AuditLog::open_inner(p, std::nullopt).value();
  log.append(entry("first")).value();
  edit(p,
       "CREATE TRIGGER refuse BEFORE INSERT ON audit WHEN NEW.tool = 'refused' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
       "CREATE TRIGGER undo AFTER INSERT ON audit WHEN NEW.tool = 'undone' "
       "BEGIN SELECT RAISE(ROLLBACK, 'undone'); END;"
       "CREATE TRIGGER late AFTER INSERT ON audit WHEN NEW.tool = 'late' "
       "BEGIN SELECT RAISE(ABORT, 'late'); END;");
  std::vector<audit::Entry> batch = {entry("a"), entry("refused"), entry("late"), entry("b")};
  auto out = log.append_batch(std::move(batch));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].value().id, 2);
  EXPECT_FALSE(out[1]);
  EXPECT_FALSE(out[2]);
  EXPECT_EQ(out[3].value().id, 3);
  EXPECT_EQ(out[3]->prev_hash, out[0]->hash);

  std::vector<audit::Entry> undone = {entry("c"), entry("undone"), entry("d")};
  for (const auto& r : log.append_batch(std::move(undone))) EXPECT_FALSE(r);
  EXPECT_FALSE(log.append(entry("undone")));
  EXPECT_FALSE(AuditLog::open_inner(p, std::nullopt, {.read_only = true})
                   .value()
                   .append(entry("read only")));
  EXPECT_EQ(log.append(entry("e")).value().id, 4);
  EXPECT_EQ(ids_of(log), one_to(4));
  EXPECT_EQ(log.verify().value(), 4);
}

TEST(AuditLog, MemoryDatabaseWorks) {
  auto log = AuditLog::open_inner(":memory:", std::nullopt).value();
  log.append(entry("t")).value();
  EXPECT_EQ(log.verify().value(), 1);
}

}  // namespace
}  // namespace tarv
