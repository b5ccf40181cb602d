/*
 * Lays out an audit row as bytes and hashes them together with the previous row's hash, so
 * altering a row changes its own hash and therefore the input of the row after it. `chain_hash`
 * hashes what `chain_message` builds, with HMAC when a key is given and plain SHA-256 otherwise.
 * Field boundaries are certain only for texts that went through `without_separators`, so that step
 * belongs before hashing.
 */
#include "audit/audit_chain.h"

#include <fmt/core.h>

#include <chrono>

namespace tarv::audit {
namespace {

// Fixed forever: a keyed log opens only where its fingerprint is computed the same way.
constexpr std::string_view kFprTag = "tarv audit key fingerprint v1";
static_assert(kFprTag.size() == 29);

constexpr char kFieldSep = '\x1f';
constexpr char kPrevSep = '\x1e';

void replace_separators(std::string& s) {
  if (s.find_first_of("\x1e\x1f") == std::string::npos) return;
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (c == kFieldSep || c == kPrevSep) {
      // One byte becomes three, so the 8 spare bytes reserved cover four replacements.
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  s = std::move(out);
}

}  // namespace

std::string Error::diagnostic() const {
  if (cause.empty()) return message;
  return message + "\n\nCaused by:\n    " + cause;
}

std::int64_t now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

EntryView view_of(const Entry& e) {
  return EntryView{e.at_ms, e.tool, e.decision, e.outcome, e.reason, e.principal};
}

void chain_message(const EntryView& e, std::string_view prev, std::string& out) {
  out.clear();
  char num[24];
  auto* end = fmt::format_to(num, "{}", e.at_ms);
  out.append(num, end);
  // These four get a separator even when empty, which keeps positions fixed: time 5, "sh",
  // "allow", "executed" and no reason give 5|sh|allow|executed| with | standing for 0x1F.
  for (std::string_view f : {e.tool, e.decision, e.outcome, e.reason}) {
    out += kFieldSep;
    out.append(f);
  }
  if (!e.principal.empty()) {
    out += kFieldSep;
    out.append(e.principal);
  }
  out += kPrevSep;
  out.append(prev);
}

std::string chain_hash(const EntryView& e, std::string_view prev, const std::optional<Bytes>& key) {
  // Reused by later calls on the same thread to save allocations; `chain_message` clears it first.
  thread_local std::string msg;
  chain_message(e, prev, msg);
  Digest32 d = key ? hmac_sha256(*key, msg) : sha256(msg);
  return hex_lower(d);
}

std::string key_fpr(std::span<const std::uint8_t> key) {
  std::string msg(kFprTag);
  msg.append(as_text(key));
  Digest32 d = sha256(msg);
  return hex_lower(std::span<const std::uint8_t>(d.data(), 8));
}

Entry without_separators(Entry e) {
  replace_separators(e.tool);
  replace_separators(e.decision);
  replace_separators(e.outcome);
  replace_separators(e.reason);
  replace_separators(e.principal);
  return e;
}

}  // namespace tarv::audit
