#pragma once
// What the audit commands share: turning an audit error into the command error value.

#include "audit/audit_record.h"
#include "cli/cmd_error.h"

namespace tarv {

/// The command error for an audit-trail error: its message as it stands, with its cause
/// under "Caused by:" when there is one.
inline CmdError to_cmd_error(const audit::Error& e) {
  if (e.cause.empty()) return CmdError::message(e.message);
  return CmdError::with_cause(e.message, e.cause);
}

}  // namespace tarv
