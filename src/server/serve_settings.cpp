/*
 * Turns environment variables into the lists, limits and sizes the server is set up with. Values
 * are read anew on each call and nothing is cached. Lists share one comma splitter, with or
 * without trimming, while numbers are parsed digit by digit so that stray characters and overflow
 * are refused.
 */
#include "server/serve_settings.h"

#include <fenk_common/text.h>

#include <string_view>

#include "base/process.h"

namespace tarv {
namespace {

std::vector<std::string> split_commas(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    // With no comma left, npos - start still exceeds what remains, and substr stops at the end of
    // the text. Empty pieces are kept: "a,,b" gives "a", "" and "b".
    pieces.emplace_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return pieces;
}

std::vector<std::string> trimmed_pieces(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& piece : split_commas(text)) {
    std::string_view t = fenk_common::trim_white_space(piece);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

}  // namespace

std::string workspace_root() { return env_text("TARV_WORKSPACE").value_or("."); }

std::vector<std::string> egress_schemes() {
  auto value = env_text("TARV_EGRESS_SCHEMES");
  std::vector<std::string> schemes;
  if (value) schemes = trimmed_pieces(*value);
  // Covers an unset variable as well as one holding only commas and blanks, such as " , ".
  if (schemes.empty()) schemes.push_back("https");
  return schemes;
}

std::optional<uint32_t> call_budget(const char* name) {
  auto value = env_text(name);
  if (!value) return std::nullopt;
  std::string_view digits = *value;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so n is at most 4294967295 before the next multiplication and
    // cannot overflow 64 bits.
    if (n > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(n);
}

std::optional<std::expected<uint64_t, std::string>> sandbox_memory_setting() {
  auto value = trimmed_setting("TARV_SANDBOX_MEMORY");
  if (!value) return std::nullopt;
  std::string_view text = *value;
  uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k':
      case 'K':
        unit = 1ull << 10;
        break;
      case 'm':
      case 'M':
        unit = 1ull << 20;
        break;
      case 'g':
      case 'G':
        unit = 1ull << 30;
        break;
      default:
        break;
    }
    if (unit != 1) text.remove_suffix(1);
  }
  constexpr uint64_t kMax = 1ull << 63;
  uint64_t n = 0;
  bool ok = !text.empty();
  for (char c : text) {
    // Stopping above kMax / 10 keeps n * 10 + 9 within 64 bits; the exact limit is checked after
    // the loop.
    if (c < '0' || c > '9' || n > kMax / 10) {
      ok = false;
      break;
    }
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  // Dividing the limit avoids an overflowing product: with "G" n may be at most 8589934592, which
  // gives exactly 2^63. A lone "K" has already failed for want of digits.
  if (ok && (n == 0 || n > kMax / unit)) ok = false;
  if (!ok) return std::unexpected(*value);
  return n * unit;
}

std::vector<std::string> egress_hosts() {
  auto value = env_text("TARV_EGRESS_ALLOW");
  if (!value) return {};
  return split_commas(*value);
}

std::vector<std::string> preapproved_commands() {
  auto value = env_text("TARV_PREAPPROVED");
  if (!value) return {};
  return trimmed_pieces(*value);
}

std::optional<std::string> trimmed_setting(const char* name) {
  auto value = env_text(name);
  if (!value) return std::nullopt;
  std::string_view t = fenk_common::trim_white_space(*value);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace tarv
