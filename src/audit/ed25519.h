#pragma once
// Ed25519 (RFC 8032) for signed anchors: key derivation, signing, point decoding and strict
// verification, over OpenSSL.

#include <array>
#include <cstdint>
#include <string_view>

namespace tarv::anchor {

using Ed25519Seed = std::array<std::uint8_t, 32>;
using Ed25519Public = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

/// The public key of a seed (RFC 8032 key derivation).
Ed25519Public ed25519_public_from_seed(const Ed25519Seed& seed);

/// The signature of `message` under the key of `seed`.
Ed25519Signature ed25519_sign(const Ed25519Seed& seed, std::string_view message);

/// True when the bytes decode to a point of the curve (RFC 8032 decoding: canonical y, an
/// x that exists, no negative zero).
bool ed25519_is_point(const Ed25519Public& bytes);

/// True when the 32 bytes encode a point of small order (order 1, 2, 4 or 8), in canonical
/// or non-canonical form.
bool ed25519_is_small_order(const std::array<std::uint8_t, 32>& bytes);

/// Strict verification: the public key and the signature's R must be canonical encodings of
/// points that are not of small order, S must be below the group order, and the signature
/// must hold. Keys that pass here cannot be made to accept a signature for every message.
bool ed25519_verify_strict(const Ed25519Public& key, std::string_view message,
                           const Ed25519Signature& sig);

}  // namespace tarv::anchor
