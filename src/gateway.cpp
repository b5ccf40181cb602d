/*
 * Runs each audit append and write check under one mutex, dropping whatever value a successful
 * append returns.
 */
#include "gateway.h"

namespace tarv {

audit::Result<void> Gateway::record(audit::Entry entry) {
  std::lock_guard lock(mu_);
  auto r = audit_.append(std::move(entry));
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

audit::Result<void> Gateway::check_writable() {
  std::lock_guard lock(mu_);
  return audit_.check_writable();
}

}  // namespace tarv
