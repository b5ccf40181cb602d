// Writing the next anchor and walking the anchor chain against the audit records.
#include <fmt/core.h>

#include <algorithm>

#include "audit/anchor.h"

namespace tarv::anchor {
namespace {
audit::Error err(std::string message) { return audit::Error{std::move(message), ""}; }
}  // namespace

audit::Result<Anchor> Anchorer::anchor(std::uint64_t count, const std::string& head,
                                       const std::string& key_fpr, std::int64_t at_ms) {
  std::unique_ptr<NotaryHold> hold;
  // The hold is taken before the lines are read and lasts until return, which makes reading the
  // last anchor and appending the next a single step. Otherwise two writers could both read seq 7
  // and both write seq 8. A verifying-only form takes no hold, as `authenticate` refuses it before
  // the append.
  if (auth_.can_write()) {
    auto h = notary_->hold();
    if (!h) return std::unexpected(h.error());
    hold = std::move(*h);
  }
  auto lines = notary_->lines();
  if (!lines) return std::unexpected(lines.error());
  Anchor a;
  a.seq = 1;
  if (!lines->empty()) {
    // Only the last line is parsed, and its `seq` and `sig` are taken as they stand; walking the
    // whole chain is left to `verify_rows`.
    auto last = from_line(lines->back());
    if (!last) return std::unexpected(err(last.error()));
    a.seq = last->seq + 1;
    a.prev = last->sig;
  }
  a.count = count;
  a.head = head;
  a.key_fpr = key_fpr;
  a.at_ms = at_ms;
  a.scheme = auth_.scheme();
  // Must follow the setting of every other field, `scheme` included, because the message covers
  // them all.
  auto sig = auth_.authenticate(anchor_message(a));
  if (!sig) return std::unexpected(err(sig.error()));
  a.sig = std::move(*sig);
  if (auto r = notary_->append_line(to_line(a)); !r) return std::unexpected(r.error());
  return a;
}

audit::Result<std::optional<AnchorReport>> Anchorer::verify(
    const std::vector<audit::Record>& records, const std::string& key_fpr) {
  return verify_rows(
      [&](std::uint64_t n) -> audit::Result<audit::RowHash> {
        // Positions count from 1, so n = 3 reads `records[2]`; 0 is caught before the subtraction
        // could wrap.
        std::string hash = n == 0 || n > records.size() ? std::string() : records[n - 1].hash;
        return audit::RowHash{static_cast<std::int64_t>(records.size()), std::move(hash)};
      },
      key_fpr);
}

// Checks the anchors among themselves first and turns to the log only once the whole chain holds.
// Each anchor is authenticated, but only the last one's count and head are compared with the rows.
audit::Result<std::optional<AnchorReport>> Anchorer::verify_rows(const RowReader& rows,
                                                                 const std::string& key_fpr) {
  auto lines = notary_->lines();
  if (!lines) return std::unexpected(lines.error());
  if (lines->empty()) return std::optional<AnchorReport>{};
  std::string expected_prev;
  Anchor last;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    std::uint64_t number = i + 1;
    auto a = from_line((*lines)[i]);
    if (!a) return std::unexpected(err(a.error()));
    if (a->seq != number) {
      return std::unexpected(
          err(fmt::format("anchor log: out-of-order seq at line {} (got {}, expected {})", number,
                          a->seq, number)));
    }
    if (a->prev != expected_prev) {
      return std::unexpected(
          err(fmt::format("anchor log: broken chain at seq {} (prev mismatch)", a->seq)));
    }
    if (auto c = auth_.check(*a, anchor_message(*a)); !c) {
      return std::unexpected(err(fmt::format("anchor log: at seq {} — {}", a->seq, c.error())));
    }
    // Copied before the move below, which may leave `a->sig` empty.
    expected_prev = a->sig;
    last = std::move(*a);
  }
  if (last.key_fpr != key_fpr) {
    return std::unexpected(
        err(fmt::format("anchor was made under a different audit key (anchored '{}', log '{}')",
                        last.key_fpr, key_fpr)));
  }
  auto at = rows(last.count);
  if (!at) return std::unexpected(at.error());
  // A negative count becomes 0; cast directly, -1 would turn into a huge number and pass the check
  // below.
  auto present = static_cast<std::uint64_t>(std::max<std::int64_t>(at->count, 0));
  // Rows added since the anchor are normal: with 10 anchored, 12 present goes on to compare row
  // 10, while 8 present is a truncation.
  if (present < last.count) {
    return std::unexpected(
        err(fmt::format("audit truncated: {} records anchored at seq {}, only {} present",
                        last.count, last.seq, present)));
  }
  // For an anchor of an empty log, position 0 yields an empty hash, which equals its empty head.
  if (at->hash != last.head) {
    return std::unexpected(
        err(fmt::format("audit history rewritten: record #{} no longer matches the anchored head "
                        "(seq {})",
                        last.count, last.seq)));
  }
  return AnchorReport{last.scheme, last.seq, last.count};
}

}  // namespace tarv::anchor
