/*
 * Reads the audit trail's location and keys from environment variables and turns them into opened
 * logs, a notary, an anchor authentication and the list of files to protect. Nothing is cached
 * here, so each call goes through the settings again and a warning can repeat. The database path
 * is the base for the openers, the default anchor path and `evidence_paths`. The key readers try a
 * hex variable first and then a file: an unusable hex value falls through to the file, while an
 * unusable file ends the search with no key.
 */
#include "audit/audit_settings.h"

#include <fcntl.h>
#include <fenk_common/text.h>
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/process.h"

namespace tarv {
namespace {

// The line is written as it is, so a '%' in a path or error text is not taken as a format; callers
// supply the newline.
void warn(const std::string& line) { std::fputs(line.c_str(), stderr); }

// A trimmed variable that is empty counts as absent, without a warning.
std::optional<std::string> trimmed_env(const char* name) {
  auto v = env_text(name);
  if (!v) return std::nullopt;
  std::string t(fenk_common::trim_white_space(*v));
  if (t.empty()) return std::nullopt;
  return t;
}

std::expected<Bytes, std::string> read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  Bytes out;
  std::uint8_t buf[4096];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The error text is copied before the descriptor is closed, because close may change errno.
      std::string e = std::strerror(errno);
      ::close(fd);
      return std::unexpected(e);
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

}  // namespace

std::string audit_db_path() { return env_text("TARV_AUDIT_DB").value_or("tarv-audit.db"); }

std::optional<Bytes> audit_key() {
  if (auto hex = trimmed_env("TARV_AUDIT_KEY")) {
    auto bytes = hex_decode(*hex);
    if (!bytes) {
      warn("tarv: TARV_AUDIT_KEY is not valid hex; ignoring\n");
    } else if (bytes->size() < 16) {
      // The limit counts decoded bytes: 30 hex digits give 15 bytes and are refused, 32 digits
      // give 16 and pass.
      warn("tarv: TARV_AUDIT_KEY is too short (need ≥16 bytes / 32 hex chars); ignoring\n");
    } else {
      return bytes;
    }
  }
  if (auto path = trimmed_env("TARV_AUDIT_KEY_FILE")) {
    auto bytes = read_file(*path);
    if (!bytes) {
      warn(fmt::format("tarv: cannot read TARV_AUDIT_KEY_FILE: {}; ignoring\n", bytes.error()));
      return std::nullopt;
    }
    // The file is taken raw, without trimming or hex decoding, so a trailing newline counts
    // towards the 16 bytes and becomes part of the key.
    if (bytes->size() < 16) {
      warn("tarv: TARV_AUDIT_KEY_FILE is too short (need ≥16 bytes); ignoring\n");
      return std::nullopt;
    }
    return std::move(*bytes);
  }
  return std::nullopt;
}

namespace {

// The file path inside a "file:" URI ("file:/a/b.db?mode=ro", "file:///a/b.db"); none
// for an in-memory database.
std::optional<std::string> uri_file(std::string_view uri) {
  // Skips the 5 characters of "file:"; the caller has already checked that prefix.
  std::string_view rest = uri.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slash);
  }
  // The query is cut off before decoding, so an escaped "%3F" stays in the file name as a question
  // mark instead of ending it.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    // Both digits must lie inside the text: "a%20b" becomes "a b", while a '%' without two hex
    // digits after it is kept literally.
    if (rest[i] == '%' && i + 2 < rest.size() &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += rest[i];
    }
  }
  if (out.empty() || out == ":memory:") return std::nullopt;
  return out;
}

// The database file as SQLite names it when the file itself is a link: every link
// followed, that of the file itself even when it leads to a file not made yet. Nothing
// otherwise: the files beside it are then the same files, whatever links lead to its
// folder, and the fence compares them with their links resolved.
std::optional<std::filesystem::path> resolved_file(const std::string& text) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(text), ec);
  if (ec || !fs::is_symlink(p, ec)) return std::nullopt;
  // The limit of 40 hops ends the walk when links form a cycle.
  for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
    fs::path target = fs::read_symlink(p, ec);
    if (ec) return std::nullopt;
    // A relative target counts from the link's own folder, not the current one: /data/a.db
    // pointing to real/b.db gives /data/real/b.db.
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  // The weak form accepts a path whose last parts do not exist, so a database still to be created
  // resolves too.
  p = fs::weakly_canonical(p, ec);
  if (ec) return std::nullopt;
  return p;
}

}  // namespace

std::vector<std::filesystem::path> evidence_paths() {
  namespace fs = std::filesystem;
  std::vector<fs::path> out;
  // Adds a path once, made absolute but with its links kept. Empty texts and paths that cannot be
  // made absolute are skipped, so one bad setting does not drop the rest.
  auto add = [&](const std::string& text) {
    if (text.empty()) return;
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(text), ec);
    if (!ec && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
  };
  std::string db = audit_db_path();
  // A URI is reduced to its file, ":memory:" has none, and other values are used as the path
  // itself.
  std::optional<std::string> db_file = db.starts_with("file:")
                                           ? uri_file(db)
                                           : (db == ":memory:" ? std::nullopt : std::optional(db));
  if (db_file) {
    // SQLite names the journals, and the log its reserve, after the database with its links
    // resolved: through a link those are other files than the names built from the path.
    std::vector<std::string> bases = {*db_file};
    if (auto real = resolved_file(*db_file)) bases.push_back(real->string());
    for (const std::string& base : bases) {
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) add(base + suffix);
      // Removing the reserve would leave the next full disk to lose a record.
      add(audit::reserve_path(base));
    }
  }
  add(anchor_path());
  // For a URI setting, `anchor_path` appends ".anchors" to the whole URI. This adds the name built
  // from the plain file as well: "file:/a/b.db?mode=ro" also yields /a/b.db.anchors. For a plain
  // path both are equal and `add` drops the second.
  if (db_file && !env_text("TARV_AUDIT_ANCHORS")) add(*db_file + ".anchors");
  for (const char* name :
       {"TARV_AUDIT_KEY_FILE", "TARV_ANCHOR_KEY_FILE", "TARV_ANCHOR_PUBKEY_FILE"}) {
    if (auto path = trimmed_env(name)) add(*path);
  }
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::string text = exe.string();
    // A binary replaced while it runs reads " (deleted)".
    if (text.ends_with(" (deleted)")) text.resize(text.size() - 10);
    add(text);
  }
  // `add` would join a bare program name to the current folder and list an unrelated file, so a
  // slash is required.
  if (auto bin = env_text("TARV_BIN"); bin && bin->find('/') != std::string::npos) add(*bin);
  return out;
}

std::vector<std::filesystem::path> secret_key_paths() {
  std::vector<std::filesystem::path> out;
  for (const char* name : {"TARV_AUDIT_KEY_FILE", "TARV_ANCHOR_KEY_FILE"}) {
    auto path = trimmed_env(name);
    if (!path || path->empty()) continue;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(*path), ec);
    // Duplicates are kept here: two variables naming the same file give two entries.
    if (!ec) out.push_back(std::move(p));
  }
  return out;
}

audit::Result<AuditLog> open_audit_log(audit::OpenOptions options) {
  return AuditLog::open_inner(audit_db_path(), audit_key(), options);
}

audit::Result<AuditLog> open_existing_audit_log() {
  return AuditLog::open_inner(audit_db_path(), audit_key(), {.create = false, .read_only = true});
}

std::string anchor_path() {
  if (auto p = env_text("TARV_AUDIT_ANCHORS")) return *p;
  return audit_db_path() + ".anchors";
}

std::string redact_userinfo(const std::string& value) {
  // scheme://userinfo@host...: the userinfo ends at the last '@' before the path.
  auto scheme_end = value.find("://");
  std::size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  std::size_t auth_end = value.find_first_of("/?#", start);
  if (auth_end == std::string::npos) auth_end = value.size();
  // Searching backwards finds the last '@', so a password that contains one is hidden whole; an
  // '@' later in the path or query is not considered.
  std::size_t at = value.rfind('@', auth_end == 0 ? 0 : auth_end - 1);
  if (at == std::string::npos || at < start) return value;
  return value.substr(0, start) + "***" + value.substr(at);
}

std::unique_ptr<anchor::FileNotary> anchor_notary() {
  std::string path = anchor_path();
  // A URL only causes the warning; the notary works on the local path either way.
  if (auto url = trimmed_env("TARV_AUDIT_ANCHOR_URL")) {
    warn(fmt::format(
        "tarv: TARV_AUDIT_ANCHOR_URL={} ignored — built without --features net; using the local "
        "anchor file only.\n",
        redact_userinfo(*env_text("TARV_AUDIT_ANCHOR_URL"))));
  }
  return std::make_unique<anchor::FileNotary>(std::move(path));
}

std::optional<std::array<std::uint8_t, 32>> key32(const char* hex_var, const char* file_var,
                                                  const char* what) {
  std::array<std::uint8_t, 32> out{};
  if (auto hex = trimmed_env(hex_var)) {
    auto bytes = hex_decode(*hex);
    if (bytes && bytes->size() == 32) {
      std::copy(bytes->begin(), bytes->end(), out.begin());
      return out;
    }
    warn(fmt::format("tarv: {} must be 64 hex chars (32 bytes); ignoring\n", hex_var));
  }
  if (auto path = trimmed_env(file_var)) {
    auto bytes = read_file(*path);
    if (!bytes) {
      warn(fmt::format("tarv: cannot read {}: {}; ignoring\n", file_var, bytes.error()));
      return std::nullopt;
    }
    // The length must match exactly, so a 32-byte key saved with a trailing newline has 33 bytes
    // and is refused.
    if (bytes->size() != 32) {
      warn(fmt::format("tarv: {} must be exactly 32 bytes ({}); ignoring\n", file_var, what));
      return std::nullopt;
    }
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
  }
  return std::nullopt;
}

// The order sets the precedence: the public key is looked at only when no usable seed was found,
// and the audit key only when neither can be used. A public key of the right length can still be
// rejected by `ed25519_verifying`, which also leads to the MAC.
anchor::AnchorAuth anchor_auth() {
  if (auto seed = key32("TARV_ANCHOR_KEY", "TARV_ANCHOR_KEY_FILE", "Ed25519 seed")) {
    return anchor::AnchorAuth::ed25519_signing(*seed);
  }
  if (auto pub = key32("TARV_ANCHOR_PUBKEY", "TARV_ANCHOR_PUBKEY_FILE", "Ed25519 public key")) {
    auto auth = anchor::AnchorAuth::ed25519_verifying(*pub);
    if (auth) return std::move(*auth);
    warn(fmt::format("tarv: {}; falling back to the audit key\n", auth.error()));
  }
  return anchor::AnchorAuth::mac(audit_key());
}

}  // namespace tarv
