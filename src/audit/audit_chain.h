#pragma once
// The chain hash that links audit rows, the key fingerprint, and the clean-up applied to an
// entry's texts before it is chained.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "audit/audit_record.h"
#include "audit/digest.h"

namespace tarv::audit {

/// The fields of an entry as views, so that rows can be checked without copying them.
struct EntryView {
  std::int64_t at_ms = 0;
  std::string_view tool, decision, outcome, reason, principal;
};

/// A view of an entry.
EntryView view_of(const Entry& e);

/// The bytes that a row's hash covers: the entry's fields joined by 0x1F (the principal only
/// when it is not empty), then 0x1E and the previous hash. Appended to `out`, which is cleared.
void chain_message(const EntryView& e, std::string_view prev, std::string& out);

/// The chain hash of an entry after `prev`: SHA-256 of the chain message without a key,
/// HMAC-SHA-256 under the key with one; 64 lower-case hexadecimal digits.
std::string chain_hash(const EntryView& e, std::string_view prev, const std::optional<Bytes>& key);

/// The fingerprint naming a key in the log and in anchors: 16 lower-case hexadecimal digits.
std::string key_fpr(std::span<const std::uint8_t> key);

/// The entry with U+001E and U+001F in its texts replaced by U+FFFD: those are the chain
/// message's separators, and a field carrying them could move bytes to a neighbouring field
/// without changing the hash.
Entry without_separators(Entry e);

}  // namespace tarv::audit
