#pragma once
// The taint ledger: fingerprints of data the gate let an agent read, so that a later
// outbound call carrying that data can be stopped (cross-call exfiltration).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tarv {

/// Where recorded text came from: a file the agent read, or the output of a command
/// (or a fetched body). The two are kept apart, each with its own cap, so that output an
/// agent can make as large as it likes never crowds out what it read from files.
enum class TaintSource { File, Output };

/// Two sets of fingerprints (pieces of read text of at least 16 bytes), at most 4,096
/// each, one per `TaintSource`; once a set is full it records nothing more and never
/// forgets. A file read that can no longer be fingerprinted marks the ledger `full`, so
/// that a strict owner can stop outbound calls instead of forgetting. The sets are hashed
/// with a seed drawn per ledger. Takes no lock: the owner holds it behind its own mutex.
///
/// A fingerprint is found in a text as it is and in the forms an exfiltration uses to
/// disguise it: with its letters in another case; base64 (standard or URL-safe, at any
/// byte alignment, padding or not); hexadecimal in either case, whole or with ":", "-"
/// or blanks between the bytes; "\xHH" and "\uXXXX" escapes; and percent-encoding,
/// repeated up to three times. The text is decoded instead of the fingerprints encoded,
/// and one multi-pattern automaton over every fingerprint (ASCII case folded) runs over
/// the text and each decoded form, so a scan takes time linear in the text whatever the
/// number of fingerprints.
class TaintLedger {
 public:
  static constexpr std::size_t kMinFingerprintBytes = 16;
  /// Per source.
  static constexpr std::size_t kMaxFingerprints = 4096;

  TaintLedger();
  ~TaintLedger();
  TaintLedger(TaintLedger&&) noexcept;
  TaintLedger& operator=(TaintLedger&&) noexcept;

  /// Adds the text's fingerprints to the set of its source: the whole text trimmed of
  /// White_Space, then each token (a maximal run of characters that are neither
  /// White_Space nor one of the separators "#&'(),:;<=>?[\]`{|} and the double quote) of
  /// 16 bytes or more, while room remains. False when some fingerprint of the text is
  /// not held: its set was full.
  bool record(std::string_view text, TaintSource source = TaintSource::File);

  /// A fingerprint that occurs in the text as a contiguous byte sequence (ASCII letters
  /// in either case), directly or in one of the encoded forms; none when no fingerprint
  /// does.
  std::optional<std::string> scan(std::string_view text) const;

  /// `scan` of a shell command line, also over the command with its shell quoting
  /// removed, so a fingerprint split by quotes or backslashes is still found.
  std::optional<std::string> scan_command(std::string_view command) const;

  /// How many fingerprints are held, of both sources.
  std::size_t size() const { return files_.size() + outputs_.size(); }

  /// A file read brought a fingerprint the full set could not take: what was read since
  /// may be carried out unseen.
  bool full() const { return full_; }

 private:
  // Seeded so that neither the set's order nor its collisions can be predicted from
  // outside; fingerprints come from files and bodies an agent may control.
  struct SeededHash {
    std::uint64_t seed;
    std::size_t operator()(const std::string& s) const;
  };
  class Automaton;

  const Automaton& automaton() const;
  std::optional<std::string> scan_forms(std::string_view text, bool command) const;

  using Set = std::unordered_set<std::string, SeededHash>;

  Set files_;
  Set outputs_;
  bool full_ = false;
  // Built from the fingerprints on the first scan after they changed.
  mutable std::unique_ptr<Automaton> automaton_;
  std::uint64_t hash_base_;
};

}  // namespace tarv
