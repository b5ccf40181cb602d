// The anchor commands: committing the log's head to the anchor file, and minting the
// Ed25519 key pair that signs anchors.
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "audit/audit_settings.h"
#include "audit/ed25519.h"
#include "audit/report.h"
#include "base/output_file.h"
#include "base/process.h"
#include "cli/cmd_audit_util.h"
#include "cli/commands.h"

namespace tarv {

// Takes the record count and hash from the log's current head and has the Anchorer write them as a
// new anchor. Failures are returned as a CmdError for the caller to print.
CmdResult cmd_anchor() {
  auto log = open_audit_log();
  if (!log) return std::unexpected(to_cmd_error(log.error()));
  auto head = log->head();
  if (!head) return std::unexpected(to_cmd_error(head.error()));
  std::string label = log->key_label();
  std::string path = anchor_path();
  // Settings are read in this order so that their warnings come out in it.
  anchor::AnchorAuth auth = anchor_auth();
  // anchor_auth() has a statement of its own because C++ does not fix the order in which two
  // arguments of one call are evaluated.
  anchor::Anchorer anchorer(std::move(auth), anchor_notary());
  auto a =
      anchorer.anchor(static_cast<std::uint64_t>(head->count), head->hash, label, audit::now_ms());
  if (!a) return std::unexpected(to_cmd_error(a.error()));
  std::fputs(
      fmt::format("tarv anchor: wrote anchor #{} ({}, count={}, head={}…, key={}) to {}\n", a->seq,
                  a->scheme, a->count, report::first_chars(a->head, 16), a->key_fpr, path)
          .c_str(),
      stdout);
  // Any one of the three settings silences the note. The anchor is already written by now, so the
  // command still succeeds, and the note stays out of standard output.
  if (!env_text("TARV_ANCHOR_KEY") && !env_text("TARV_ANCHOR_KEY_FILE") && !audit_key()) {
    std::fputs(
        "tarv: note — the anchor is UNKEYED (SHA-256). Set TARV_ANCHOR_KEY (Ed25519, "
        "auditor-verifiable) or TARV_AUDIT_KEY (HMAC) for a forgery-resistant anchor.\n",
        stderr);
  }
  return {};
}

// Creates the secret file first and the public one after it, and prints the key only when both are
// written.
CmdResult cmd_anchor_keygen() {
  const auto& args = process_args();
  std::string path = args.size() > 2 ? args[2] : std::string("tarv-anchor.key");
  struct stat st {};
  // lstat does not follow links, so even a dangling symlink counts as existing. This gives the
  // clear message; O_EXCL below still refuses a file that appears in between.
  if (::lstat(path.c_str(), &st) == 0) {
    std::fputs(fmt::format("tarv anchor-keygen: refusing to overwrite existing {}\n", path).c_str(),
               stderr);
    exit_process(1);
  }
  auto rnd = os_random_bytes(32);
  if (!rnd)
    return std::unexpected(CmdError::message(fmt::format("OS RNG failure: {}", rnd.error())));
  anchor::Ed25519Seed seed{};
  std::copy(rnd->begin(), rnd->end(), seed.begin());
  std::fill(rnd->begin(), rnd->end(), 0);
  // Derived while the seed is still in memory, as it is zeroed once written.
  anchor::Ed25519Public pub = anchor::ed25519_public_from_seed(seed);

  // Exclusive and private from the first byte: a seed file must never be readable by others,
  // nor replace something already there.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return std::unexpected(
        CmdError::with_cause(fmt::format("cannot create {}", path), std::strerror(errno)));
  }
  std::size_t done = 0;
  // A write may take only part: if the first takes 20 of 32 bytes, the next starts at offset 20
  // with 12 left. An interrupted call is repeated with the offset unchanged.
  while (done < seed.size()) {
    ssize_t n = ::write(fd, seed.data() + done, seed.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The error text is taken before close and unlink, which may change errno. Removing the
      // partial file lets a later run use the same path.
      std::string e = n < 0 ? std::strerror(errno) : "short write";
      ::close(fd);
      ::unlink(path.c_str());
      return std::unexpected(CmdError::with_cause(fmt::format("cannot write {}", path), e));
    }
    done += static_cast<std::size_t>(n);
  }
  std::fill(seed.begin(), seed.end(), 0);
  // Write errors can surface as late as fsync or close, so success is not assumed before both have
  // passed.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string e = std::strerror(errno);
    ::unlink(path.c_str());
    return std::unexpected(CmdError::with_cause(fmt::format("cannot write {}", path), e));
  }

  std::string pub_path = path + ".pub";
  // The .pub file holds the raw key bytes; the hex form is only printed, for use in
  // TARV_ANCHOR_PUBKEY.
  std::string pub_bytes(reinterpret_cast<const char*>(pub.data()), pub.size());
  if (auto w = write_output_file(pub_path, pub_bytes); !w) {
    return std::unexpected(
        CmdError::with_cause(fmt::format("cannot write {}", pub_path), w.error()));
  }
  std::string hex = hex_lower(pub);
  std::fputs(fmt::format("tarv anchor-keygen: wrote Ed25519 secret to {} (0600 — keep private) "
                         "and public to {}\n"
                         "  public key (hex): {}\n"
                         "  operator signs:   TARV_ANCHOR_KEY_FILE={} tarv anchor\n"
                         "  auditor verifies: TARV_ANCHOR_PUBKEY={} tarv verify\n",
                         path, pub_path, hex, path, hex)
                 .c_str(),
             stdout);
  return {};
}

}  // namespace tarv
