#pragma once
// The taint ledger: fingerprints of data the gate let an agent read, so that a later
// outbound call carrying that data can be stopped (cross-call exfiltration).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tarv {

/// A set of fingerprints (pieces of read text of at least 16 bytes), at most 4,096; once
/// full it records nothing more and never forgets. The set is hashed with a seed drawn
/// per ledger. Takes no lock: the owner holds it behind its own mutex.
class TaintLedger {
 public:
  static constexpr std::size_t kMinFingerprintBytes = 16;
  static constexpr std::size_t kMaxFingerprints = 4096;

  TaintLedger();

  /// Adds the text's fingerprints: the whole text trimmed of White_Space, then each token
  /// (a maximal run of characters that are neither White_Space nor one of the separators
  /// "#&'(),:;<=>?[\]`{|} and the double quote) of 16 bytes or more, while room remains.
  void record(std::string_view text);

  /// The first fingerprint (in the set's order) that occurs in the text as a contiguous,
  /// case-sensitive byte sequence; none when no fingerprint does.
  std::optional<std::string> scan(std::string_view text) const;

  /// How many fingerprints are held (at most `kMaxFingerprints`).
  std::size_t size() const { return fingerprints_.size(); }

 private:
  // Seeded so that neither the set's order nor its collisions can be predicted from
  // outside; fingerprints come from files and bodies an agent may control.
  struct SeededHash {
    std::uint64_t seed;
    std::size_t operator()(const std::string& s) const;
  };
  std::unordered_set<std::string, SeededHash> fingerprints_;
};

}  // namespace tarv
