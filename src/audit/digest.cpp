#include "audit/digest.h"

#include <sodium.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace tarv {
namespace {

// The hook hashes one audit row per process: a library that starts up in microseconds
// (libsodium) rather than one that loads providers first. Initialised once, as its API asks.
void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0xf];
  }
  return out;
}

std::optional<Bytes> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    int hi = hex_value(text[2 * i]);
    int lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}

Digest32 sha256(std::string_view message) {
  ensure_sodium();
  Digest32 out{};
  crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(message.data()),
                     message.size());
  return out;
}

Digest32 hmac_sha256(std::span<const std::uint8_t> key, std::string_view message) {
  ensure_sodium();
  Digest32 out{};
  static const std::uint8_t empty = 0;
  crypto_auth_hmacsha256_state state;
  // A key of any length: longer than a block it is hashed first, as HMAC defines.
  crypto_auth_hmacsha256_init(&state, key.empty() ? &empty : key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  crypto_auth_hmacsha256_final(&state, out.data());
  sodium_memzero(&state, sizeof state);
  return out;
}

std::expected<Bytes, std::string> os_random_bytes(std::size_t n) {
  // The kernel's source directly: a seed must not depend on a user-space generator's state.
  Bytes out(n);
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(out.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    got += static_cast<std::size_t>(r);
  }
  return out;
}

}  // namespace tarv
