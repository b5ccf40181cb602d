#pragma once
// The taint ledger: fingerprints of data the gate let an agent read, so that a later
// outbound call carrying that data can be stopped (cross-call exfiltration).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarv {

/// Where recorded text came from: a file the agent read, or the output of a command
/// (or a fetched body). The two are counted apart, each against its own cap, so that
/// output an agent can make as large as it likes never crowds out what it read from files.
enum class TaintSource { File, Output };

/// Fingerprints (pieces of read text of at least 16 bytes) of both sources, at most
/// `capacity` of each, 1,048,576 by default; once a source's share is full nothing more of
/// it is recorded and nothing is ever forgotten. A record that brings a fingerprint the
/// ledger cannot take marks it `full` for good, so that its owner can stop every outbound
/// call instead of letting what was read since leave unseen. Takes no lock: the owner
/// holds it behind its own mutex.
///
/// The fingerprints are held compactly, not as text: each as a hash of its bytes (ASCII
/// letters lowered) with its length, and each distinct pair of a hash of its first 16
/// bytes and its length as an anchor: about 42 bytes a fingerprint, 42 MiB for a full
/// share of random tokens. The hashes are seeded per ledger (the fingerprint's is
/// polynomial modulo 2^61 - 1 at a drawn base), so that neither collisions nor the
/// tables' layout can be foreseen from outside; fingerprints come from files and bodies
/// an agent may control.
///
/// A fingerprint is found in a text as it is and in the forms an exfiltration uses to
/// disguise it: with its letters in another case; base64 (standard or URL-safe, at any
/// byte alignment, padding or not); hexadecimal in either case, whole or with ":", "-"
/// or blanks between the bytes; "\xHH" and "\uXXXX" escapes; and percent-encoding,
/// repeated up to three times. The text is decoded instead of the fingerprints encoded;
/// each 16-byte window of each form is looked up among the anchors, and only where one
/// is found are the lengths recorded with it checked. A scan's time is linear in the text
/// times the number of lengths that share an anchor, whatever the number of fingerprints.
class TaintLedger {
 public:
  static constexpr std::size_t kMinFingerprintBytes = 16;
  /// Per source.
  static constexpr std::size_t kMaxFingerprints = std::size_t{1} << 20;

  /// An empty ledger that holds at most `capacity` fingerprints of each source.
  explicit TaintLedger(std::size_t capacity = kMaxFingerprints);

  /// Adds the text's fingerprints under its source: the whole text trimmed of White_Space,
  /// then each token (a maximal run of characters that are neither White_Space nor one of
  /// the separators "#&'(),:;<=>?[\]`{|} and the double quote) of 16 bytes or more, while
  /// the source has room. False when some fingerprint of the text is not held (the
  /// source's share was full); the ledger is then `full`.
  bool record(std::string_view text, TaintSource source = TaintSource::File);

  /// The first piece of the text, or of one of its decoded forms, that is a recorded
  /// fingerprint (ASCII letters in either case), as it occurs there; none when no
  /// fingerprint occurs.
  std::optional<std::string> scan(std::string_view text) const;

  /// `scan` of a shell command line, also over the command with its shell quoting
  /// removed, so a fingerprint split by quotes or backslashes is still found.
  std::optional<std::string> scan_command(std::string_view command) const;

  /// How many fingerprints are held, of both sources.
  std::size_t size() const { return counts_[0] + counts_[1]; }
  /// How many fingerprints of each source the ledger holds at most.
  std::size_t capacity() const { return capacity_; }
  /// The bytes its tables take.
  std::size_t memory_bytes() const;

  /// A record brought a fingerprint the ledger could not take: what was read since may be
  /// carried out unseen. Never turns false again.
  bool full() const { return full_; }

 private:
  // Open addressing with linear probing; 0 marks an empty slot.
  std::uint64_t print_key(std::uint64_t hash, std::size_t length) const;
  // The key of the 16 bytes at `bytes`.
  std::uint64_t anchor_key(const char* bytes) const;
  bool holds(std::uint64_t print) const;
  void insert_print(std::uint64_t print);
  void insert_anchor(std::uint64_t anchor, std::uint32_t length);
  std::size_t filter_bit(std::uint64_t anchor) const;
  void mark(std::uint64_t anchor);
  // The position and length of the first fingerprint in `folded`.
  std::optional<std::pair<std::size_t, std::size_t>> find(std::string_view folded) const;
  std::optional<std::string> scan_forms(std::string_view text, bool command) const;

  std::size_t capacity_;
  std::size_t counts_[2] = {0, 0};
  bool full_ = false;
  std::uint64_t base_;
  std::uint64_t seed_;
  std::vector<std::uint64_t> prints_;
  std::size_t prints_used_ = 0;
  std::vector<std::uint64_t> anchors_;
  std::vector<std::uint32_t> anchor_lengths_;
  std::size_t anchors_used_ = 0;
  // One bit for each value of an anchor's top bits, set when some anchor has them.
  std::vector<std::uint64_t> filter_;
  int filter_shift_ = 64;
};

}  // namespace tarv
