/*
 * Drives the audit log from many threads through one gateway, and directly in batches, then checks
 * what the database file holds. Each test keeps its database in a temporary folder of its own and
 * ends by calling verify(), which is expected to give the number of records in the chain. The
 * gateway tests share one gateway among all their writers, while the batch test makes SQLite
 * itself refuse one insert.
 */
#include "server/gateway.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "test_dir.h"

namespace tarv {
namespace {

TEST(Gateway, RecordsFromManyThreadsKeepOneChain) {
  testing::TempDir dir;
  std::string path = dir.file("g.db");
  Gateway gw(Policy::deny_all(), AuditLog::open_inner(path, std::nullopt).value());
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&gw, t] {
      for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(gw.record(audit::Entry{audit::now_ms(), "t" + std::to_string(t), "deny",
                                           "denied", "tool_not_allowlisted", ""}));
      }
    });
  }
  // Clearing the vector destroys the jthreads, and each destructor joins its thread, so all 4 x 25
  // = 100 records have been attempted before the count below.
  threads.clear();
  EXPECT_TRUE(gw.check_writable());
  EXPECT_EQ(AuditLog::open_inner(path, std::nullopt).value().verify().value(), 100);
}

TEST(Gateway, EachRecordIsCommittedWhenItsCallerIsAnswered) {
  testing::TempDir dir;
  std::string path = dir.file("g.db");
  Gateway gw(Policy::deny_all(), AuditLog::open_inner(path, std::nullopt).value());
  std::atomic<int> unseen = 0;
  std::vector<std::jthread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&gw, &path, &unseen, t] {
      auto reader = AuditLog::open_inner(path, std::nullopt).value();
      for (int i = 0; i < 20; ++i) {
        // Thread and round numbers make the name unique, so a match can only be the record this
        // round has just written.
        std::string tool = "t" + std::to_string(t) + "-" + std::to_string(i);
        ASSERT_TRUE(gw.record(audit::Entry{audit::now_ms(), tool, "deny", "denied", "", ""}));
        // Another connection sees it at once: it was committed before record returned.
        auto rows = reader.records().value();
        bool seen = std::any_of(rows.begin(), rows.end(),
                                [&](const audit::Record& r) { return r.entry.tool == tool; });
        if (!seen) ++unseen;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(unseen.load(), 0);
  EXPECT_EQ(AuditLog::open_inner(path, std::nullopt).value().verify().value(), 320);
}

TEST(AuditLog, AFailedInsertInABatchLeavesOnlyItsRecordOut) {
  testing::TempDir dir;
  std::string path = dir.file("g.db");
  auto log = AuditLog::open_inner(path, std::nullopt).value();
  {
    sqlite3* conn = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &conn), SQLITE_OK);
    // The trigger is stored in the database file, so it also acts on inserts made through the
    // log's connection, which was opened earlier. ABORT undoes only the failing statement and
    // leaves an enclosing transaction open.
    ASSERT_EQ(sqlite3_exec(conn,
                           "CREATE TRIGGER refuse BEFORE INSERT ON audit WHEN NEW.tool = 'bad' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(conn);
  }
  std::vector<audit::Entry> batch;
  for (const char* tool : {"a", "bad", "b"}) {
    batch.push_back(audit::Entry{1, tool, "allow", "executed", "", ""});
  }
  auto results = log.append_batch(std::move(batch));
  ASSERT_EQ(results.size(), 3u);
  // Results come back one per entry in batch order. These checks must stop the test on failure,
  // because the lines below read the error and the hashes out of them.
  ASSERT_TRUE(results[0]);
  ASSERT_FALSE(results[1]);
  EXPECT_NE(results[1].error().message.find("refused"), std::string::npos);
  ASSERT_TRUE(results[2]);
  EXPECT_EQ(results[2]->prev_hash, results[0]->hash);  // the chain skips the refused one
  EXPECT_EQ(log.verify().value(), 2);
  // A batch with nothing to keep commits nothing and the log goes on.
  std::vector<audit::Entry> only_bad{audit::Entry{1, "bad", "allow", "executed", "", ""}};
  EXPECT_FALSE(log.append_batch(std::move(only_bad)).front());
  EXPECT_TRUE(log.append(audit::Entry{1, "c", "allow", "executed", "", ""}));
  EXPECT_EQ(log.verify().value(), 3);
}

}  // namespace
}  // namespace tarv
