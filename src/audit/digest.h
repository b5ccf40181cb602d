#pragma once
// Hashing, MACs, hexadecimal and the OS random source for the audit trail, over libsodium.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

/// An owned byte string: keys, seeds, digests.
using Bytes = std::vector<std::uint8_t>;

/// A 32-byte SHA-256 or HMAC-SHA-256 digest.
using Digest32 = std::array<std::uint8_t, 32>;

/// The bytes as lower-case hexadecimal, two digits per byte.
std::string hex_lower(std::span<const std::uint8_t> bytes);

/// Hexadecimal text (digits in either case) decoded to bytes; none for an odd length or a
/// character that is no hexadecimal digit.
std::optional<Bytes> hex_decode(std::string_view text);

/// SHA-256 of the bytes of `message`.
Digest32 sha256(std::string_view message);

/// HMAC-SHA-256 of `message` under `key` (any length, also empty).
Digest32 hmac_sha256(std::span<const std::uint8_t> key, std::string_view message);

/// `n` bytes from the operating system's random source, or the source's error text.
std::expected<Bytes, std::string> os_random_bytes(std::size_t n);

/// Bytes as a std::string_view (for feeding a byte string to the digests).
inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tarv
