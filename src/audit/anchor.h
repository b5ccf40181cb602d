#pragma once
// Anchoring: committing the audit log's row count and newest hash to an append-only file
// kept apart from the database, each anchor authenticated (SHA-256, HMAC-SHA-256 or
// Ed25519) and linked to the one before it. Catches the removal of the newest rows, which
// the chain alone cannot.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "audit/audit_record.h"
#include "audit/digest.h"
#include "audit/ed25519.h"

namespace tarv::anchor {

/// One anchor, as written and as read back.
struct Anchor {
  std::uint64_t seq = 0;    ///< position in the file, from 1
  std::uint64_t count = 0;  ///< audit rows at the time of anchoring
  std::string head;         ///< hash of the newest row then; "" for an empty log
  std::string key_fpr;      ///< the log's key fingerprint, or "unkeyed"
  std::int64_t at_ms = 0;   ///< time of anchoring, ms since the Unix epoch
  std::string prev;         ///< `sig` of the anchor before; "" for the first
  std::string scheme;       ///< "sha256", "hmac" or "ed25519"
  std::string sig;          ///< the authenticator, lower-case hexadecimal
};

/// The bytes an anchor's authenticator covers: every field but `sig`, joined by 0x1F.
std::string anchor_message(const Anchor& a);

/// The anchor as one compact JSON line with sorted keys (no line feed).
std::string to_line(const Anchor& a);

/// One anchor line read back, or the first field that is missing or of the wrong kind.
std::expected<Anchor, std::string> from_line(std::string_view line);

/// SHA-256 of the message without a key, HMAC-SHA-256 with one; lower-case hexadecimal.
std::string mac_hex(const std::optional<Bytes>& key, std::string_view message);

/// How anchors are authenticated: a MAC (keyed or not) or Ed25519 (with or without the
/// signing key; without it anchors can be checked but not written).
class AnchorAuth {
 public:
  struct Mac {
    std::optional<Bytes> key;
  };
  struct Ed25519 {
    std::optional<Ed25519Seed> signing;
    Ed25519Public verifying{};
  };

  /// The MAC form: scheme "sha256" without a key, "hmac" with one.
  static AnchorAuth mac(std::optional<Bytes> key);
  /// The Ed25519 form that signs with `seed` and verifies with its public key.
  static AnchorAuth ed25519_signing(const Ed25519Seed& seed);
  /// The verifying-only Ed25519 form; "invalid Ed25519 public key" for bytes that are no
  /// point of the curve.
  static std::expected<AnchorAuth, std::string> ed25519_verifying(const Ed25519Public& key);

  /// "sha256", "hmac" or "ed25519".
  std::string scheme() const;
  /// False only for the verifying-only Ed25519 form.
  bool can_write() const;
  /// The authenticator of an anchor message, or the refusal of a verifying-only form.
  std::expected<std::string, std::string> authenticate(std::string_view message) const;
  /// Whether the anchor's scheme and authenticator fit this form.
  std::expected<void, std::string> check(const Anchor& a, std::string_view message) const;

  const std::variant<Mac, Ed25519>& form() const { return form_; }

 private:
  explicit AnchorAuth(std::variant<Mac, Ed25519> f) : form_(std::move(f)) {}
  std::variant<Mac, Ed25519> form_;
};

/// Keeps other anchor writers out while alive.
class NotaryHold {
 public:
  virtual ~NotaryHold() = default;
};

/// Where anchor lines are kept.
class Notary {
 public:
  virtual ~Notary() = default;
  /// Appends the line and a line feed.
  virtual audit::Result<void> append_line(std::string_view line) = 0;
  /// The stored lines that are not blank, in order.
  virtual audit::Result<std::vector<std::string>> lines() = 0;
  /// Holds other writers off until the returned hold is dropped, so that two anchors
  /// written at once cannot take the same `seq`.
  virtual audit::Result<std::unique_ptr<NotaryHold>> hold() { return nullptr; }
};

/// A notary over a local file, kept at mode 0600.
class FileNotary : public Notary {
 public:
  explicit FileNotary(std::string path) : path_(std::move(path)) {}
  audit::Result<void> append_line(std::string_view line) override;
  audit::Result<std::vector<std::string>> lines() override;
  audit::Result<std::unique_ptr<NotaryHold>> hold() override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// The result of a successful verification: the last anchor's scheme, seq and count.
struct AnchorReport {
  std::string scheme;
  std::uint64_t seq = 0;
  std::uint64_t count = 0;
};

/// What the anchor check reads of a log, given the position `n` of a row (from 1, in
/// ascending id order): the row count and the hash of the row at `n` ("" for 0 or beyond
/// the count).
using RowReader = std::function<audit::Result<audit::RowHash>(std::uint64_t n)>;

/// Writes and verifies anchors with one authentication form and one notary.
class Anchorer {
 public:
  Anchorer(AnchorAuth auth, std::unique_ptr<Notary> notary)
      : auth_(std::move(auth)), notary_(std::move(notary)) {}

  /// Appends the next anchor for a log with `count` rows and newest hash `head`.
  audit::Result<Anchor> anchor(std::uint64_t count, const std::string& head,
                               const std::string& key_fpr, std::int64_t at_ms);
  /// Walks the anchor chain and holds the last anchor against the records (ascending id):
  /// none when there are no anchors, the report when all holds, else the first failure.
  audit::Result<std::optional<AnchorReport>> verify(const std::vector<audit::Record>& records,
                                                    const std::string& key_fpr);
  /// The same check reading the log through `rows`, which is called once, and only when
  /// there are anchors: no record is held in memory.
  audit::Result<std::optional<AnchorReport>> verify_rows(const RowReader& rows,
                                                         const std::string& key_fpr);

 private:
  AnchorAuth auth_;
  std::unique_ptr<Notary> notary_;
};

}  // namespace tarv::anchor
