#pragma once
// Where the audit trail lives and how it is keyed, read from the environment. The readers
// never fail: an unusable value is reported with one line on standard error and treated as
// absent, so the trail falls back to its weaker but working form.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audit/anchor.h"
#include "audit/audit.h"
#include "audit/digest.h"

namespace tarv {

/// `TARV_AUDIT_DB` as set, else "tarv-audit.db".
std::string audit_db_path();

/// The audit log's HMAC key from `TARV_AUDIT_KEY` (hex, at least 16 bytes) or else
/// `TARV_AUDIT_KEY_FILE` (the file's bytes, at least 16); none when neither is usable.
std::optional<Bytes> audit_key();

/// Opens (creating when missing) the log at `audit_db_path()` with `audit_key()`.
audit::Result<AuditLog> open_audit_log(audit::OpenOptions options = {});

/// Opens the existing log at `audit_db_path()` with `audit_key()` for reading only: a
/// missing database is an error, never created, and nothing is written to the log.
audit::Result<AuditLog> open_existing_audit_log();

/// `TARV_AUDIT_ANCHORS` as set, else the database path followed by ".anchors".
std::string anchor_path();

/// A file notary on `anchor_path()`; warns once about an ignored `TARV_AUDIT_ANCHOR_URL`.
std::unique_ptr<anchor::FileNotary> anchor_notary();

/// A 32-byte value from a hex variable or else a raw file variable; `what` names it in the
/// file warning.
std::optional<std::array<std::uint8_t, 32>> key32(const char* hex_var, const char* file_var,
                                                  const char* what);

/// The anchor authentication the settings select: an Ed25519 seed signs; else a valid
/// Ed25519 public key verifies only; else a MAC under the audit key (or none).
anchor::AnchorAuth anchor_auth();

/// The files an agent must never reach, absolute (relative settings taken from the
/// current folder, links left as they are): the audit database with its "-wal", "-shm",
/// "-journal" and "-reserve" files, named both from the path as set and from the path with
/// its links resolved (as SQLite names them), the anchor file, the audit and anchor key
/// files when set, and the running executable (the program `init` wires into harnesses,
/// and `TARV_BIN` when it names a path). Reads the settings without warnings.
std::vector<std::filesystem::path> evidence_paths();

/// The audit and anchor key files when set (absolute, as `evidence_paths` names them): the
/// part of the evidence whose content is a secret.
std::vector<std::filesystem::path> secret_key_paths();

/// The value with the userinfo part of a URL ("user:pass@") replaced by "***", so a warning
/// that echoes it does not leak credentials.
std::string redact_userinfo(const std::string& value);

}  // namespace tarv
