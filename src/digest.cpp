/*
 * Converts bytes to and from hex, computes SHA-256 and HMAC-SHA-256 through OpenSSL, and draws
 * random bytes from the kernel. Both hash functions share the one algorithm handle that sha256_md
 * keeps for the life of the process. Bad hex comes back as an empty optional, and a failed random
 * read as the errno text.
 */
#include "digest.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace tarv {
namespace {

// Fetched once: an implicit fetch on every call costs more than hashing a short row.
const EVP_MD* sha256_md() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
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
    // The high half goes first: 0xaf becomes "af".
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0xf];
  }
  return out;
}

std::optional<Bytes> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Either case is accepted, so "7F" and "7f" both give 7 << 4 | 15 = 127. Empty text decodes to
    // no bytes.
    int hi = hex_value(text[2 * i]);
    int lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}

Digest32 sha256(std::string_view message) {
  Digest32 out{};
  unsigned int len = 0;
  EVP_Digest(message.data(), message.size(), out.data(), &len, sha256_md(), nullptr);
  return out;
}

Digest32 hmac_sha256(std::span<const std::uint8_t> key, std::string_view message) {
  Digest32 out{};
  unsigned int len = 0;
  // An empty span may have a null data pointer, so HMAC gets a valid address with length 0
  // instead.
  static const std::uint8_t empty = 0;
  HMAC(sha256_md(), key.empty() ? &empty : key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &len);
  return out;
}

std::expected<Bytes, std::string> os_random_bytes(std::size_t n) {
  // The kernel's source directly: a seed must not depend on a user-space generator's state.
  Bytes out(n);
  std::size_t got = 0;
  while (got < n) {
    // May return fewer bytes than asked, or be interrupted by a signal, so the loop continues from
    // what it already has.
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
