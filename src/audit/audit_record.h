#pragma once
// The values of the audit trail: one decision as handed in, its stored row, and the error
// every audit operation returns.

#include <fmt/core.h>

#include <cstdint>
#include <expected>
#include <string>

namespace tarv::audit {

/// One decision as the caller hands it in. The log stores whatever texts it is given.
struct Entry {
  std::int64_t at_ms = 0;  ///< milliseconds since the Unix epoch
  std::string tool;
  std::string decision;   ///< "allow" or "deny"
  std::string outcome;    ///< e.g. "executed", "contained", "denied", "allowed", "blocked"
  std::string reason;     ///< machine-readable reason; may be empty
  std::string principal;  ///< authenticated subject; empty when there is none
};

/// One stored row: its id, the hash of the row before it, the entry and its own chain hash.
struct Record {
  std::int64_t id = 0;
  std::string prev_hash;
  Entry entry;
  std::string hash;
};

/// A log's row count and the hash of one of its rows, read together.
struct RowHash {
  std::int64_t count = 0;
  std::string hash;  ///< "" when there is no such row
};

/// A failed audit operation. `message` is the text a person reads (and the text that
/// verification verdicts show); `cause` is the underlying error, empty when there is none.
struct Error {
  std::string message;
  std::string cause;

  /// The message, and when there is a cause a blank line, "Caused by:" and the cause.
  std::string diagnostic() const;
};

template <typename T>
using Result = std::expected<T, Error>;

/// The current time as an entry's `at_ms`: 0 when the clock reads earlier than the epoch.
std::int64_t now_ms();

}  // namespace tarv::audit

/// Formats an audit error as its message, so callers can embed it in their own texts.
template <>
struct fmt::formatter<tarv::audit::Error> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const tarv::audit::Error& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message, ctx);
  }
};
