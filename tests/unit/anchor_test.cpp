/*
 * Checks that anchors, chained lines that each record how many audit records there were and the
 * hash of the last one, expose a log that was later cut short or rewritten. The chain tests let an
 * Anchorer append lines through a Notary and then verify them against made-up records. The lines
 * sit in a vector owned by the test, which can alter them between calls or share them with an
 * Anchorer that has another key. Other tests cover the text form of an anchor, strict Ed25519
 * checks and the notary that keeps its lines in a file.
 */
#include "audit/anchor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "test_dir.h"

namespace tarv::anchor {
namespace {

// Anchor lines kept in memory, shared with the test so it can edit them.
class MemoryNotary : public Notary {
 public:
  // The vector is borrowed, so it must be declared before the Anchorer that owns this notary and
  // outlive it.
  explicit MemoryNotary(std::vector<std::string>* lines) : lines_(lines) {}
  audit::Result<void> append_line(std::string_view line) override {
    lines_->emplace_back(line);
    return {};
  }
  audit::Result<std::vector<std::string>> lines() override { return *lines_; }

 private:
  std::vector<std::string>* lines_;
};

// Ids run from 1 to n with the hashes "h1" to "hn". These are labels, not digests: verify accepts
// them because it compares the anchored head and does not recompute the log's own chain.
std::vector<audit::Record> records(int n) {
  std::vector<audit::Record> out;
  for (int i = 1; i <= n; ++i) out.push_back(audit::Record{i, "", {}, fmt::format("h{}", i)});
  return out;
}

// A fixed seed gives the same key pair on each run, so two calls with the same byte yield a
// matching signer and public key.
Ed25519Seed seed_of(std::uint8_t b) {
  Ed25519Seed s{};
  s.fill(b);
  return s;
}

TEST(AnchorLine, ReadsFieldsWithDefaultsAndReportsTheFirstBadOne) {
  // Without "sig" the value of "mac" is taken as the signature, and a missing "scheme" reads as
  // "hmac".
  auto a = from_line(R"({"at_ms":-5,"count":3,"mac":"ab","seq":2})").value();
  EXPECT_EQ(a.seq, 2u);
  EXPECT_EQ(a.count, 3u);
  EXPECT_EQ(a.at_ms, -5);
  EXPECT_EQ(a.scheme, "hmac");
  EXPECT_EQ(a.sig, "ab");
  EXPECT_EQ(a.head, "");
  // A "sig" that is not a string does not fail the line; "mac" is used instead.
  EXPECT_EQ(from_line(R"({"at_ms":1,"count":3,"mac":"ab","seq":2,"sig":7})")->sig, "ab");

  // Fields are checked in the order seq, count, at_ms. Whole numbers written as 1.0 or 1e3 are
  // refused, 9223372036854775808 is one more than a signed 64-bit integer holds, and an array
  // fails like an object without seq.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"count":1,"at_ms":1})", "anchor: missing/!u64 seq"},
      {R"({"seq":-1,"count":1,"at_ms":1})", "anchor: missing/!u64 seq"},
      {R"({"seq":1.0,"count":1,"at_ms":1})", "anchor: missing/!u64 seq"},
      {R"({"seq":1,"count":"1","at_ms":1})", "anchor: missing/!u64 count"},
      {R"({"seq":1,"count":1,"at_ms":9223372036854775808})", "anchor: missing/!i64 at_ms"},
      {R"({"seq":1,"count":1,"at_ms":1e3})", "anchor: missing/!i64 at_ms"},
      {R"([1,2])", "anchor: missing/!u64 seq"},
  };
  for (auto [line, msg] : cases) EXPECT_EQ(from_line(line).error(), msg) << line;
  EXPECT_FALSE(from_line("not json"));
}

TEST(AnchorLine, WritesSortedCompactJson) {
  Anchor a{1, 0, "", "unkeyed", 7, "", "sha256", "00"};
  EXPECT_EQ(
      to_line(a),
      R"({"at_ms":7,"count":0,"head":"","key_fpr":"unkeyed","prev":"","scheme":"sha256","seq":1,"sig":"00"})");
  // The authenticated message joins every field except sig with 0x1f, in the order seq, count,
  // head, key_fpr, at_ms, prev, scheme. The literal is split because a digit right after \x1f
  // would be read as part of the escape.
  EXPECT_EQ(anchor_message(a),
            "1\x1f"
            "0\x1f\x1funkeyed\x1f"
            "7\x1f\x1fsha256");
}

TEST(Anchorer, ChainOfAnchorsVerifiesAgainstTheLog) {
  std::vector<std::string> lines;
  Anchorer w(AnchorAuth::mac(std::nullopt), std::make_unique<MemoryNotary>(&lines));
  // With no anchors yet, verify succeeds but has no report to give, which is different from an
  // error.
  EXPECT_FALSE(w.verify(records(3), "unkeyed").value().has_value());
  auto first = w.anchor(0, "", "unkeyed", 1).value();
  EXPECT_EQ(first.seq, 1u);
  EXPECT_EQ(first.prev, "");
  EXPECT_EQ(w.verify(records(5), "unkeyed").value()->count, 0u);
  auto second = w.anchor(2, "h2", "unkeyed", 2).value();
  EXPECT_EQ(second.seq, 2u);
  EXPECT_EQ(second.prev, first.sig);
  // The log may grow past its last anchor: 2 records were anchored and 4 are present.
  auto rep = w.verify(records(4), "unkeyed").value().value();
  EXPECT_EQ(rep.scheme, "sha256");
  EXPECT_EQ(rep.seq, 2u);

  EXPECT_EQ(w.verify(records(1), "unkeyed").error().message,
            "audit truncated: 2 records anchored at seq 2, only 1 present");
  // Three records satisfy the anchored count of 2, so only the changed hash at index 1, record #2,
  // can make this fail.
  auto rewritten = records(3);
  rewritten[1].hash = "other";
  EXPECT_EQ(w.verify(rewritten, "unkeyed").error().message,
            "audit history rewritten: record #2 no longer matches the anchored head (seq 2)");
  EXPECT_EQ(w.verify(records(3), "0123456789abcdef").error().message,
            "anchor was made under a different audit key (anchored 'unkeyed', log "
            "'0123456789abcdef')");
}

TEST(Anchorer, ReadsTheLogOnlyWhenThereAreAnchorsAndOnlyTheAnchoredRow) {
  std::vector<std::string> lines;
  Anchorer w(AnchorAuth::mac(std::nullopt), std::make_unique<MemoryNotary>(&lines));
  std::vector<std::uint64_t> asked;
  // Stands for a log of 5 rows: a position outside 1 to 5 gives an empty hash, but the count is
  // still reported, which is how truncation is told from a changed row.
  auto rows = [&](std::uint64_t n) -> audit::Result<audit::RowHash> {
    asked.push_back(n);
    return audit::RowHash{5, n == 0 || n > 5 ? "" : fmt::format("h{}", n)};
  };
  EXPECT_FALSE(w.verify_rows(rows, "unkeyed").value().has_value());
  EXPECT_TRUE(asked.empty());
  w.anchor(3, "h3", "unkeyed", 1).value();
  EXPECT_EQ(w.verify_rows(rows, "unkeyed").value()->count, 3u);
  // One lookup, at the count of the newest anchor, is enough; the other rows are not read.
  EXPECT_EQ(asked, std::vector<std::uint64_t>{3});
  w.anchor(7, "h7", "unkeyed", 2).value();
  EXPECT_EQ(w.verify_rows(rows, "unkeyed").error().message,
            "audit truncated: 7 records anchored at seq 2, only 5 present");
  // A failed read must come back with its own message, not as a truncated or rewritten log.
  auto failing = [](std::uint64_t) -> audit::Result<audit::RowHash> {
    return std::unexpected(audit::Error{"audit database: reading a record: disk I/O error", ""});
  };
  EXPECT_EQ(w.verify_rows(failing, "unkeyed").error().message,
            "audit database: reading a record: disk I/O error");
}

TEST(Anchorer, EditedOrRemovedAnchorsBreakTheAnchorChain) {
  std::vector<std::string> lines;
  Anchorer w(AnchorAuth::mac(Bytes(16, 1)), std::make_unique<MemoryNotary>(&lines));
  for (int i = 1; i <= 3; ++i) w.anchor(i, fmt::format("h{}", i), "k", i).value();
  auto base = lines;

  lines = {base[0], base[2]};
  EXPECT_EQ(w.verify(records(3), "k").error().message,
            "anchor log: out-of-order seq at line 2 (got 3, expected 2)");

  lines = base;
  auto a = from_line(lines[1]).value();
  // The count changes but the signature stays, so the line no longer matches its own
  // authenticator.
  a.count = 1;
  lines[1] = to_line(a);
  EXPECT_EQ(w.verify(records(3), "k").error().message,
            "anchor log: at seq 2 — anchor authenticator mismatch");

  a.sig = mac_hex(Bytes(16, 1), anchor_message(a));
  lines[1] = to_line(a);
  EXPECT_EQ(w.verify(records(3), "k").error().message,
            "anchor log: broken chain at seq 3 (prev mismatch)");

  lines = base;
  auto last = from_line(lines[2]).value();
  // A MAC is compared as lower-case text, so the same value in capitals is a mismatch, unlike an
  // Ed25519 signature.
  std::string upper = last.sig;
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  last.sig = upper;
  lines[2] = to_line(last);
  EXPECT_EQ(w.verify(records(3), "k").error().message,
            "anchor log: at seq 3 — anchor authenticator mismatch");
}

TEST(Anchorer, SchemesDoNotCrossAndVerifyingOnlyKeysCannotWrite) {
  std::vector<std::string> lines;
  Anchorer hmac(AnchorAuth::mac(Bytes(16, 1)), std::make_unique<MemoryNotary>(&lines));
  hmac.anchor(0, "", "k", 1).value();
  // This Anchorer reads the same vector, so it meets a line written under the hmac scheme and must
  // refuse it by name instead of trying its own key on it.
  Anchorer ed(AnchorAuth::ed25519_signing(seed_of(7)), std::make_unique<MemoryNotary>(&lines));
  EXPECT_EQ(ed.verify({}, "k").error().message,
            "anchor log: at seq 1 — anchor scheme 'hmac' does not match the configured "
            "'ed25519' key");
  Anchorer sha(AnchorAuth::mac(std::nullopt), std::make_unique<MemoryNotary>(&lines));
  lines.clear();
  sha.anchor(0, "", "k", 1).value();
  EXPECT_EQ(hmac.verify({}, "k").error().message,
            "anchor log: at seq 1 — anchor scheme 'sha256' does not match the configured "
            "'hmac' key");

  lines.clear();
  auto pub = ed25519_public_from_seed(seed_of(7));
  Anchorer verifier(AnchorAuth::ed25519_verifying(pub).value(),
                    std::make_unique<MemoryNotary>(&lines));
  EXPECT_EQ(verifier.anchor(0, "", "k", 1).error().message,
            "no Ed25519 signing key configured — cannot create anchors (set TARV_ANCHOR_KEY)");
  // The refusal comes before anything reaches the notary.
  EXPECT_TRUE(lines.empty());
  ed.anchor(0, "", "k", 1).value();
  EXPECT_TRUE(verifier.verify({}, "k").value().has_value());
  // Upper-case hexadecimal signatures are accepted for Ed25519.
  auto a = from_line(lines[0]).value();
  for (auto& c : a.sig) c = static_cast<char>(std::toupper(c));
  lines[0] = to_line(a);
  EXPECT_TRUE(verifier.verify({}, "k").value().has_value());
  // "zz" cannot be decoded at all, while "abcd" below decodes to 2 bytes where a signature has 64;
  // each has its own message.
  a.sig = "zz";
  lines[0] = to_line(a);
  EXPECT_EQ(verifier.verify({}, "k").error().message,
            "anchor log: at seq 1 — anchor signature is not hex");
  a.sig = "abcd";
  lines[0] = to_line(a);
  EXPECT_EQ(verifier.verify({}, "k").error().message,
            "anchor log: at seq 1 — anchor signature has the wrong length");
}

TEST(Ed25519, StrictVerificationRefusesSmallOrderKeysAndR) {
  // The identity point (order 1) as the key: every signature with R = identity and S = 0
  // satisfies the plain equation for every message.
  Ed25519Public identity{};
  identity[0] = 1;
  EXPECT_TRUE(ed25519_is_point(identity));
  EXPECT_TRUE(ed25519_is_small_order(identity));
  Ed25519Signature forged{};
  forged[0] = 1;  // R = identity, S = 0
  EXPECT_FALSE(ed25519_verify_strict(identity, "any message", forged));

  // A good key with a small-order R is refused too.
  auto seed = seed_of(3);
  auto pub = ed25519_public_from_seed(seed);
  auto sig = ed25519_sign(seed, "m");
  // The untouched signature must pass first, or the refusals below would prove nothing.
  EXPECT_TRUE(ed25519_verify_strict(pub, "m", sig));
  EXPECT_FALSE(ed25519_verify_strict(pub, "n", sig));
  auto bad_r = sig;
  // The first 32 bytes of a signature are R, and the encoding 1, 0, 0... is the identity point.
  std::fill(bad_r.begin(), bad_r.begin() + 32, 0);
  bad_r[0] = 1;
  EXPECT_FALSE(ed25519_verify_strict(pub, "m", bad_r));

  // Non-canonical encodings: y = p + 1 (the identity again) and y = 2^255 - 1.
  Ed25519Public p_plus_1{};
  // Encodings are little-endian: p = 2^255 - 19 is ed, then ff bytes, then 7f, so a first byte of
  // ee makes p + 1.
  p_plus_1.fill(0xff);
  p_plus_1[0] = 0xee;
  p_plus_1[31] = 0x7f;
  EXPECT_FALSE(ed25519_is_point(p_plus_1));
  // The small-order check still recognises this encoding, although it is refused as a point for
  // not being canonical.
  EXPECT_TRUE(ed25519_is_small_order(p_plus_1));
  EXPECT_FALSE(AnchorAuth::ed25519_verifying(p_plus_1).has_value());
  EXPECT_EQ(AnchorAuth::ed25519_verifying(p_plus_1).error(), "invalid Ed25519 public key");

  // S >= L is refused (S = S + L keeps the equation true for a lax verifier).
  static const std::uint8_t L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                     0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                     0,    0,    0,    0,    0,    0,    0,    0,
                                     0,    0,    0,    0,    0,    0,    0,    0x10};
  auto big_s = sig;
  // S is the last 32 bytes, lowest byte first, so the sum carries upwards. S is below L and L is
  // just above 2^252, so the result fits and no carry is lost.
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    unsigned v = big_s[32 + i] + L[i] + carry;
    big_s[32 + i] = static_cast<std::uint8_t>(v);
    carry = v >> 8;
  }
  EXPECT_FALSE(ed25519_verify_strict(pub, "m", big_s));
}

TEST(FileNotary, AppendsPrivatelyAndSkipsBlankLines) {
  testing::TempDir dir;
  std::string path = dir.file("a.anchors");
  FileNotary n(path);
  // A file that does not exist yet reads as an empty list, not as an error.
  EXPECT_TRUE(n.lines().value().empty());
  ASSERT_TRUE(n.append_line("one"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  {
    // Adds blank lines, CR LF endings and a last line without a newline, none of which may show in
    // the result.
    std::ofstream f(path, std::ios::app);
    f << "\r\n  \t\ntwo\r\nthree";
  }
  EXPECT_EQ(n.lines().value(), (std::vector<std::string>{"one", "two", "three"}));
  {
    std::ofstream f(path, std::ios::app);
    // The byte 0xff is never valid UTF-8. It lands on the unfinished line "three", and the whole
    // read fails rather than dropping that line.
    f << "\xff\n";
  }
  EXPECT_FALSE(n.lines());
}

}  // namespace
}  // namespace tarv::anchor
