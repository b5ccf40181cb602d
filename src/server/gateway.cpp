#include "server/gateway.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tarv {
namespace {

using Clock = std::chrono::steady_clock;

// How long after a commit the write lock counts as free without asking the database. The
// probe then costs one statvfs; a database locked by another process past SQLite's time-out
// is still caught once this time has passed without a commit.
constexpr Clock::duration kRecentCommit = std::chrono::milliseconds(100);

/// A record waiting to be written, owned by the thread that waits for it.
struct Pending {
  audit::Entry entry;
  audit::Result<void> result;
  bool done = false;
};

}  // namespace

struct Gateway::Log {
  explicit Log(AuditLog a) : audit(std::move(a)) {}

  std::mutex queue_mu;
  std::condition_variable written;
  std::vector<Pending*> queue;  ///< records handed in, not yet taken by a writer
  bool writing = false;         ///< a thread is writing a batch

  std::mutex conn_mu;  ///< the connection, for a batch or a probe
  AuditLog audit;
  /// When the last commit succeeded (ticks of Clock); 0 before the first and after a
  /// failed write.
  std::atomic<Clock::rep> committed_at{0};

  void write(std::vector<Pending*>& batch) {
    std::vector<audit::Entry> entries;
    entries.reserve(batch.size());
    for (Pending* p : batch) entries.push_back(std::move(p->entry));
    std::vector<audit::Result<audit::Record>> results;
    {
      std::lock_guard lock(conn_mu);
      results = audit.append_batch(std::move(entries));
    }
    bool all = true;
    for (size_t i = 0; i < batch.size(); ++i) {
      if (results[i]) {
        batch[i]->result = {};
      } else {
        batch[i]->result = std::unexpected(std::move(results[i].error()));
        all = false;
      }
    }
    committed_at.store(all ? Clock::now().time_since_epoch().count() : 0);
  }
};

Gateway::Gateway(Policy policy, AuditLog audit)
    : policy_(std::move(policy)), log_(std::make_unique<Log>(std::move(audit))) {}

Gateway::Gateway(Gateway&& other) noexcept = default;

Gateway::~Gateway() = default;

audit::Result<void> Gateway::record(audit::Entry entry) {
  Log& g = *log_;
  Pending mine{std::move(entry), {}, false};
  std::unique_lock lock(g.queue_mu);
  g.queue.push_back(&mine);
  // Whoever finds no write under way writes everything handed in so far, its own record
  // among it; the others wait for that write, or for the next one. While one batch is
  // being made durable, the next one gathers.
  while (!mine.done) {
    if (g.writing) {
      g.written.wait(lock);
      continue;
    }
    g.writing = true;
    std::vector<Pending*> batch;
    batch.swap(g.queue);
    lock.unlock();
    g.write(batch);
    lock.lock();
    for (Pending* p : batch) p->done = true;
    g.writing = false;
    g.written.notify_all();
  }
  return std::move(mine.result);
}

audit::Result<void> Gateway::check_writable() {
  Log& g = *log_;
  if (g.audit.reserve_lost()) {
    // The last full disk took the reserve: the next call's record could not be kept.
    std::lock_guard lock(g.conn_mu);
    if (auto restored = g.audit.restore_reserve(); !restored) return restored;
  }
  if (auto space = g.audit.check_space(); !space) return space;
  Clock::rep last = g.committed_at.load();
  if (last != 0 && Clock::now().time_since_epoch().count() - last < kRecentCommit.count()) {
    return {};
  }
  std::lock_guard lock(g.conn_mu);
  return g.audit.check_writable();
}

}  // namespace tarv
