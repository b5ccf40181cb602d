#include "taint.h"

#include <cstring>
#include <random>

#include "fenk_common/text.h"
#include "fenk_common/utf8.h"

namespace tarv {
namespace {

bool is_separator(char32_t cp) {
  switch (cp) {
    case '"':
    case '#':
    case '&':
    case '\'':
    case '(':
    case ')':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return fenk_common::is_white_space(cp);
  }
}

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

std::uint64_t draw_seed() {
  std::random_device rd;
  return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
}

}  // namespace

std::size_t TaintLedger::SeededHash::operator()(const std::string& s) const {
  std::uint64_t h = mix(seed ^ s.size());
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, s.data() + i, 8);
    h = mix(h ^ chunk) + seed;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, s.data() + i, s.size() - i);
  return static_cast<std::size_t>(mix(h ^ tail ^ (seed << 1)));
}

TaintLedger::TaintLedger() : fingerprints_(0, SeededHash{draw_seed()}) {}

void TaintLedger::record(std::string_view text) {
  if (fingerprints_.size() >= kMaxFingerprints) return;
  std::string_view whole = fenk_common::trim_white_space(text);
  if (whole.size() >= kMinFingerprintBytes) fingerprints_.emplace(whole);

  size_t i = 0;
  while (i < text.size()) {
    // Skip separators, then take the token up to the next one.
    size_t start = i;
    size_t next = i;
    char32_t cp = fenk_common::decode_utf8_at(text, next);
    if (is_separator(cp)) {
      i = next;
      continue;
    }
    size_t end = next;
    while (end < text.size()) {
      size_t after = end;
      if (is_separator(fenk_common::decode_utf8_at(text, after))) break;
      end = after;
    }
    i = end;
    if (end - start < kMinFingerprintBytes) continue;
    if (fingerprints_.size() > kMaxFingerprints - 1) return;
    fingerprints_.emplace(text.substr(start, end - start));
  }
}

std::optional<std::string> TaintLedger::scan(std::string_view text) const {
  for (const std::string& f : fingerprints_) {
    if (text.find(f) != std::string_view::npos) return f;
  }
  return std::nullopt;
}

}  // namespace tarv
