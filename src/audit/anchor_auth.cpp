// The three ways an anchor is authenticated, and the check of one anchor against them.
#include <fmt/core.h>

#include <algorithm>

#include "audit/anchor.h"

namespace tarv::anchor {

// The choice rests on whether a key is present, not on its length: an empty key that is set still
// selects HMAC. `authenticate` and `check` both go through here, so they compare the same text
// form.
std::string mac_hex(const std::optional<Bytes>& key, std::string_view message) {
  return hex_lower(key ? hmac_sha256(*key, message) : sha256(message));
}

AnchorAuth AnchorAuth::mac(std::optional<Bytes> key) { return AnchorAuth(Mac{std::move(key)}); }

// The public key is derived from the seed here, so the two halves of the pair cannot disagree.
AnchorAuth AnchorAuth::ed25519_signing(const Ed25519Seed& seed) {
  return AnchorAuth(Ed25519{seed, ed25519_public_from_seed(seed)});
}

std::expected<AnchorAuth, std::string> AnchorAuth::ed25519_verifying(const Ed25519Public& key) {
  if (!ed25519_is_point(key)) return std::unexpected("invalid Ed25519 public key");
  return AnchorAuth(Ed25519{std::nullopt, key});
}

// The name is stored in each anchor and covered by its authenticator, and `check` compares it with
// literals of its own; both places must keep the same spelling.
std::string AnchorAuth::scheme() const {
  if (std::holds_alternative<Ed25519>(form_)) return "ed25519";
  return std::get<Mac>(form_).key ? "hmac" : "sha256";
}

bool AnchorAuth::can_write() const {
  const auto* ed = std::get_if<Ed25519>(&form_);
  // A null `ed` means the MAC form, which can write even without a key.
  return ed == nullptr || ed->signing.has_value();
}

std::expected<std::string, std::string> AnchorAuth::authenticate(std::string_view message) const {
  if (const auto* ed = std::get_if<Ed25519>(&form_)) {
    if (!ed->signing) {
      return std::unexpected(
          "no Ed25519 signing key configured — cannot create anchors (set TARV_ANCHOR_KEY)");
    }
    return hex_lower(ed25519_sign(*ed->signing, message));
  }
  return mac_hex(std::get<Mac>(form_).key, message);
}

std::expected<void, std::string> AnchorAuth::check(const Anchor& a,
                                                   std::string_view message) const {
  if (const auto* ed = std::get_if<Ed25519>(&form_)) {
    // The scheme is compared first, so that an anchor made under another configuration is reported
    // as such and not as a bad signature.
    if (a.scheme != "ed25519") {
      return std::unexpected(
          fmt::format("anchor scheme '{}' does not match the configured 'ed25519' key", a.scheme));
    }
    auto raw = hex_decode(a.sig);
    if (!raw) return std::unexpected("anchor signature is not hex");
    // The copy below takes its length from `raw`, so the size must be settled before it: 64 bytes,
    // or 128 hex digits.
    if (raw->size() != 64) return std::unexpected("anchor signature has the wrong length");
    Ed25519Signature sig{};
    std::copy(raw->begin(), raw->end(), sig.begin());
    if (!ed25519_verify_strict(ed->verifying, message, sig)) {
      return std::unexpected("anchor signature is invalid");
    }
    return {};
  }
  const auto& mac = std::get<Mac>(form_);
  std::string expected = mac.key ? "hmac" : "sha256";
  if (a.scheme != expected) {
    return std::unexpected(fmt::format("anchor scheme '{}' does not match the configured '{}' key",
                                       a.scheme, expected));
  }
  // Compared as text, so the same bytes in upper-case hex do not match.
  if (mac_hex(mac.key, message) != a.sig) return std::unexpected("anchor authenticator mismatch");
  return {};
}

}  // namespace tarv::anchor
