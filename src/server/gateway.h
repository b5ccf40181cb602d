#pragma once
// The gateway of the tool server: the deny-by-default policy beside the audit log that
// records every decision taken under it.

#include <memory>

#include "audit/audit.h"
#include "guards/policy.h"

namespace tarv {

/// The policy (allowlist and default grant set), read without a lock, and the audit log.
/// Records of calls that finish together are written in one transaction with one durable
/// commit (group commit); each caller is answered only once its own record is durable,
/// and the records form one chain in the order they were handed in. Built once before
/// serving; safe to use from any thread.
class Gateway {
 public:
  Gateway(Policy policy, AuditLog audit);
  Gateway(Gateway&& other) noexcept;
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;
  ~Gateway();

  /// The policy; read-only once serving starts.
  const Policy& policy() const { return policy_; }

  /// Appends one decision to the log and returns once it is durable; the append's error
  /// unchanged. Blocks the calling thread meanwhile.
  audit::Result<void> record(audit::Entry entry);

  /// Whether the log can take a record now, so that a caller can refuse to act before an
  /// action whose record could not be kept: a reserve the log gave up must be made again,
  /// the log's file system must be writable with room to spare, and the database's write
  /// lock must be free, unless the log committed a moment ago (then it evidently is).
  audit::Result<void> check_writable();

 private:
  struct Log;
  Policy policy_;
  std::unique_ptr<Log> log_;
};

}  // namespace tarv
