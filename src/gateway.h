#pragma once
// The gateway of the tool server: the deny-by-default policy beside the audit log that
// records every decision taken under it.

#include <mutex>

#include "audit.h"
#include "policy.h"

namespace tarv {

/// The policy (allowlist and default grant set), read without a lock, and the audit log
/// behind a mutex held for one append at a time. Built once before serving.
class Gateway {
 public:
  Gateway(Policy policy, AuditLog audit) : policy_(std::move(policy)), audit_(std::move(audit)) {}
  Gateway(Gateway&& other) noexcept
      : policy_(std::move(other.policy_)), audit_(std::move(other.audit_)) {}
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  /// The policy; read-only once serving starts.
  const Policy& policy() const { return policy_; }

  /// Appends one decision to the log under the mutex; the append's error unchanged.
  audit::Result<void> record(audit::Entry entry);

  /// Whether the log can take a write right now (its write lock can be had), so that a
  /// caller can refuse to act before an action whose record could not be kept.
  audit::Result<void> check_writable();

 private:
  Policy policy_;
  std::mutex mu_;
  AuditLog audit_;
};

}  // namespace tarv
