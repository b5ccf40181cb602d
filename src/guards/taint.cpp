#include "guards/taint.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "fenk_common/text.h"
#include "fenk_common/utf8.h"
#include "shell/shell_text.h"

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

// Whether the character that starts at `i` ends a token; `i` moves past it. ASCII, most
// of any text, is told apart without decoding.
bool separator_at(std::string_view text, std::size_t& i) {
  static const auto kAscii = [] {
    std::array<bool, 128> table{};
    for (char32_t c = 0; c < 128; ++c) table[c] = is_separator(c);
    return table;
  }();
  auto c = static_cast<unsigned char>(text[i]);
  if (c < 128) {
    ++i;
    return kAscii[c];
  }
  return is_separator(fenk_common::decode_utf8_at(text, i));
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

// Polynomial hashes modulo the Mersenne prime 2^61 - 1, for checking long fingerprints
// in constant time at each place their first bytes were found.
constexpr std::uint64_t kMod = (std::uint64_t{1} << 61) - 1;

std::uint64_t mul_mod(std::uint64_t a, std::uint64_t b) {
  unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  std::uint64_t r = static_cast<std::uint64_t>(p & kMod) + static_cast<std::uint64_t>(p >> 61);
  return r >= kMod ? r - kMod : r;
}

std::uint64_t add_mod(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = a + b;
  return r >= kMod ? r - kMod : r;
}

std::uint64_t sub_mod(std::uint64_t a, std::uint64_t b) { return a >= b ? a - b : a + kMod - b; }

// The reduction of a sum of four values below the modulus.
std::uint64_t reduce(std::uint64_t x) {
  x = (x & kMod) + (x >> 61);
  return x >= kMod ? x - kMod : x;
}

std::uint64_t pow_mod(std::uint64_t base, std::size_t exp) {
  std::uint64_t result = 1;
  while (exp > 0) {
    if (exp & 1) result = mul_mod(result, base);
    base = mul_mod(base, base);
    exp >>= 1;
  }
  return result;
}

// A hash base with its powers up to the fourth, for hashing four bytes a step.
struct Base {
  std::uint64_t b1, b2, b3, b4;
  explicit Base(std::uint64_t b)
      : b1(b), b2(mul_mod(b, b)), b3(mul_mod(b2, b)), b4(mul_mod(b3, b)) {}
};

// The polynomial hash of the bytes, each counted one more than its value: four bytes a
// step, so that only one multiplication a step waits on the one before.
std::uint64_t hash_of(std::string_view bytes, const Base& base) {
  auto at = [&](std::size_t k) -> std::uint64_t {
    return static_cast<unsigned char>(bytes[k]) + 1u;
  };
  std::uint64_t h = 0;
  std::size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    std::uint64_t step = reduce(mul_mod(at(i), base.b3) + mul_mod(at(i + 1), base.b2) +
                                mul_mod(at(i + 2), base.b1) + at(i + 3));
    h = add_mod(mul_mod(h, base.b4), step);
  }
  for (; i < bytes.size(); ++i) h = add_mod(mul_mod(h, base.b1), at(i));
  return h;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 6-bit value of a character of either base64 alphabet, or -1.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// The text with every %XX escape (either case) decoded; none when it has no escape.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::optional<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      if (!out) out.emplace(text.substr(0, i));
      out->push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else if (out) {
      out->push_back(text[i]);
    }
  }
  return out;
}

// The text with its "\xHH" and "\uXXXX" escapes decoded (printf's and JSON's); a run of
// backslashes before the letter counts as one, as the text may itself be escaped again.
// None when it has no such escape.
std::optional<std::string> escapes_decoded(std::string_view text) {
  std::optional<std::string> out;
  size_t copied = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\') {
      ++i;
      continue;
    }
    size_t j = i;  // the letter after the backslashes
    while (j < text.size() && text[j] == '\\') ++j;
    size_t digits = j >= text.size() ? 0 : text[j] == 'x' ? 2 : text[j] == 'u' ? 4 : 0;
    std::uint32_t value = 0;
    bool ok = digits > 0 && j + digits < text.size();
    for (size_t k = 1; ok && k <= digits; ++k) {
      int v = hex_value(text[j + k]);
      ok = v >= 0;
      value = value * 16 + static_cast<std::uint32_t>(v);
    }
    if (!ok || (value >= 0xD800 && value <= 0xDFFF)) {
      i = j;
      continue;
    }
    if (!out) out.emplace();
    out->append(text.substr(copied, i - copied));
    if (digits == 2) {
      out->push_back(static_cast<char>(value));
    } else {
      fenk_common::append_utf8(*out, static_cast<char32_t>(value));
    }
    copied = i = j + digits + 1;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

// The text with its ASCII letters lowered, into `out` (reused between calls).
void fold_into(std::string_view text, std::string& out) {
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

constexpr std::size_t kWindow = TaintLedger::kMinFingerprintBytes;

// Slots of a table for `used` keys: at most half of them taken, so that a probe for an
// absent key, the usual case of a scan, ends within a few slots.
std::size_t slots_for(std::size_t used) {
  std::size_t slots = 64;
  while (slots < used * 2) slots *= 2;
  return slots;
}

std::uint64_t nonzero(std::uint64_t key) { return key == 0 ? 1 : key; }

}  // namespace

TaintLedger::TaintLedger(std::size_t capacity)
    : capacity_(capacity),
      base_(draw_seed() % (kMod - (std::uint64_t{1} << 20)) + (std::uint64_t{1} << 20)),
      seed_(draw_seed()) {}

std::uint64_t TaintLedger::print_key(std::uint64_t hash, std::size_t length) const {
  return nonzero(mix(hash ^ mix(seed_ + length)));
}

inline std::uint64_t TaintLedger::anchor_key(const char* bytes) const {
  std::uint64_t low, high;
  std::memcpy(&low, bytes, 8);
  std::memcpy(&high, bytes + 8, 8);
  return nonzero(mix(mix(low ^ seed_) ^ high));
}

std::size_t TaintLedger::memory_bytes() const {
  return prints_.capacity() * sizeof(std::uint64_t) + anchors_.capacity() * sizeof(std::uint64_t) +
         anchor_lengths_.capacity() * sizeof(std::uint32_t) +
         filter_.capacity() * sizeof(std::uint64_t);
}

bool TaintLedger::holds(std::uint64_t print) const {
  if (prints_used_ == 0) return false;
  std::size_t mask = prints_.size() - 1;
  for (std::size_t i = print & mask; prints_[i] != 0; i = (i + 1) & mask) {
    if (prints_[i] == print) return true;
  }
  return false;
}

void TaintLedger::insert_print(std::uint64_t print) {
  if (slots_for(prints_used_ + 1) > prints_.size()) {
    std::vector<std::uint64_t> old = std::exchange(prints_, {});
    prints_.assign(slots_for(prints_used_ + 1), 0);
    std::size_t mask = prints_.size() - 1;
    for (std::uint64_t key : old) {
      if (key == 0) continue;
      std::size_t i = key & mask;
      while (prints_[i] != 0) i = (i + 1) & mask;
      prints_[i] = key;
    }
  }
  std::size_t mask = prints_.size() - 1;
  std::size_t i = print & mask;
  while (prints_[i] != 0) i = (i + 1) & mask;
  prints_[i] = print;
  ++prints_used_;
}

void TaintLedger::insert_anchor(std::uint64_t anchor, std::uint32_t length) {
  if (!anchors_.empty()) {
    std::size_t mask = anchors_.size() - 1;
    for (std::size_t i = anchor & mask; anchors_[i] != 0; i = (i + 1) & mask) {
      if (anchors_[i] == anchor && anchor_lengths_[i] == length) return;
    }
  }
  if (slots_for(anchors_used_ + 1) > anchors_.size()) {
    std::vector<std::uint64_t> old = std::exchange(anchors_, {});
    std::vector<std::uint32_t> old_lengths = std::exchange(anchor_lengths_, {});
    anchors_.assign(slots_for(anchors_used_ + 1), 0);
    anchor_lengths_.assign(anchors_.size(), 0);
    // Eight bits of filter a slot: a window whose bit is clear has no anchor, and most
    // windows of a text are told so without a look at the table.
    filter_shift_ = 64 - std::countr_zero(anchors_.size() * 8);
    filter_.assign(anchors_.size() * 8 / 64, 0);
    std::size_t mask = anchors_.size() - 1;
    for (std::size_t k = 0; k < old.size(); ++k) {
      if (old[k] == 0) continue;
      std::size_t i = old[k] & mask;
      while (anchors_[i] != 0) i = (i + 1) & mask;
      anchors_[i] = old[k];
      anchor_lengths_[i] = old_lengths[k];
      mark(old[k]);
    }
  }
  std::size_t mask = anchors_.size() - 1;
  std::size_t i = anchor & mask;
  while (anchors_[i] != 0) i = (i + 1) & mask;
  anchors_[i] = anchor;
  anchor_lengths_[i] = length;
  ++anchors_used_;
  mark(anchor);
}

inline std::size_t TaintLedger::filter_bit(std::uint64_t anchor) const {
  return static_cast<std::size_t>(anchor >> filter_shift_);
}

void TaintLedger::mark(std::uint64_t anchor) {
  std::size_t bit = filter_bit(anchor);
  filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

bool TaintLedger::record(std::string_view text, TaintSource source) {
  std::size_t& count = counts_[source == TaintSource::File ? 0 : 1];
  // Once the source's share is full nothing is added, but every fingerprint is still
  // looked for: a text whose pieces are all held already (read before) lost nothing.
  bool held = true;
  const Base base(base_);
  std::string folded;
  auto add = [&](std::string_view print) {
    fold_into(print, folded);
    std::uint64_t key = print_key(hash_of(folded, base), folded.size());
    if (holds(key)) return;
    // A piece longer than an anchor's length can say is past any text the tools pass on;
    // it is not held rather than held wrongly.
    if (count >= capacity_ || folded.size() > UINT32_MAX) {
      held = false;
      full_ = true;
      return;
    }
    insert_print(key);
    insert_anchor(anchor_key(folded.data()), static_cast<std::uint32_t>(folded.size()));
    ++count;
  };
  std::string_view whole = fenk_common::trim_white_space(text);
  if (whole.size() >= kMinFingerprintBytes) add(whole);

  size_t i = 0;
  while (i < text.size()) {
    // Skip separators, then take the token up to the next one.
    size_t start = i;
    size_t next = i;
    if (separator_at(text, next)) {
      i = next;
      continue;
    }
    size_t end = next;
    while (end < text.size()) {
      size_t after = end;
      if (separator_at(text, after)) break;
      end = after;
    }
    i = end;
    if (end - start < kMinFingerprintBytes) continue;
    add(text.substr(start, end - start));
  }
  return held;
}

std::optional<std::pair<std::size_t, std::size_t>> TaintLedger::find(
    std::string_view folded) const {
  if (anchors_used_ == 0 || folded.size() < kWindow) return std::nullopt;
  const Base base(base_);
  // The hash of folded[at, at + length): from the prefix hashes when the piece is long
  // (made on first need), byte by byte when it is short.
  std::vector<std::uint64_t> prefix;
  auto hash_at = [&](std::size_t at, std::size_t length) {
    constexpr std::size_t kDirect = 256;
    if (length <= kDirect) return hash_of(folded.substr(at, length), base);
    if (prefix.empty()) {
      prefix.resize(folded.size() + 1);
      for (std::size_t k = 0; k < folded.size(); ++k) {
        prefix[k + 1] =
            add_mod(mul_mod(prefix[k], base_), static_cast<unsigned char>(folded[k]) + 1u);
      }
    }
    return sub_mod(prefix[at + length], mul_mod(prefix[at], pow_mod(base_, length)));
  };
  const std::size_t mask = anchors_.size() - 1;
  for (std::size_t at = 0; at + kWindow <= folded.size(); ++at) {
    std::uint64_t key = anchor_key(folded.data() + at);
    std::size_t bit = filter_bit(key);
    if ((filter_[bit / 64] >> (bit % 64) & 1) == 0) continue;
    for (std::size_t i = key & mask; anchors_[i] != 0; i = (i + 1) & mask) {
      if (anchors_[i] != key) continue;
      std::size_t length = anchor_lengths_[i];
      if (length > folded.size() - at) continue;
      if (holds(print_key(hash_at(at, length), length))) return std::pair{at, length};
    }
  }
  return std::nullopt;
}

namespace {

// Calls `each` with the bytes that every maximal run of characters accepted by `value`
// (a base64 or hexadecimal alphabet) decodes to, at each possible start within the run's
// first group, skipping what decodes to fewer bytes than a fingerprint has. Stops when
// `each` returns true.
template <typename Each>
bool for_each_decoded(std::string_view text, int (*value)(char), int bits, Each each) {
  std::string bytes;
  const size_t group = bits == 6 ? 4 : 2;
  size_t i = 0;
  while (i < text.size()) {
    if (value(text[i]) < 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && value(text[end]) >= 0) ++end;
    for (size_t phase = 0; phase < group && i + phase < end; ++phase) {
      size_t chars = end - i - phase;
      if (chars * bits / 8 < TaintLedger::kMinFingerprintBytes) break;
      bytes.clear();
      std::uint32_t acc = 0;
      int held = 0;
      for (size_t k = i + phase; k < end; ++k) {
        acc = (acc << bits) | static_cast<std::uint32_t>(value(text[k]));
        held += bits;
        if (held >= 8) {
          held -= 8;
          bytes.push_back(static_cast<char>((acc >> held) & 0xff));
        }
      }
      if (each(std::string_view(bytes))) return true;
    }
    i = end;
  }
  return false;
}

// Calls `each` with the bytes of every run of hexadecimal byte pairs written with one
// separator (":", "-" or a blank) between them ("5a:6b:…", "5a 6b …"), when the run
// decodes to as many bytes as a fingerprint has. Stops when `each` returns true.
template <typename Each>
bool for_each_separated_hex(std::string_view text, Each each) {
  auto hex = [&](size_t k) { return k < text.size() && hex_value(text[k]) >= 0; };
  auto separator = [&](size_t k) {
    return k < text.size() && (text[k] == ':' || text[k] == '-' || text[k] == ' ');
  };
  std::string bytes;
  size_t i = 0;
  while (i + 1 < text.size()) {
    if (!hex(i) || !hex(i + 1) || (i > 0 && hex(i - 1))) {
      ++i;
      continue;
    }
    bytes.clear();
    size_t j = i;
    bool separated = false;
    while (hex(j) && hex(j + 1) && !hex(j + 2)) {
      bytes.push_back(static_cast<char>(hex_value(text[j]) * 16 + hex_value(text[j + 1])));
      j += 2;
      if (separator(j) && hex(j + 1) && hex(j + 2)) {
        ++j;
        separated = true;
        continue;
      }
      break;
    }
    if (separated && bytes.size() >= TaintLedger::kMinFingerprintBytes &&
        each(std::string_view(bytes))) {
      return true;
    }
    i = std::max(j, i + 1);
  }
  return false;
}

}  // namespace

std::optional<std::string> TaintLedger::scan_forms(std::string_view text, bool command) const {
  if (size() == 0 || text.empty()) return std::nullopt;

  // The text as written and, for a command, with its shell quoting removed; then every
  // form decoded from escapes and from percent-encoding (up to three times over), each
  // decoded form read again for escapes. Escapes are read before quoting is removed,
  // since removing it drops their backslashes.
  struct Form {
    std::string text;
    int percent_rounds;
  };
  constexpr size_t kMaxForms = 16;
  std::vector<Form> forms;
  auto add_form = [&](std::string form, int rounds) {
    if (forms.size() >= kMaxForms) return;
    for (const Form& f : forms) {
      if (f.text == form) return;
    }
    forms.push_back({std::move(form), rounds});
  };
  add_form(std::string(text), 0);
  if (command) add_form(shell_unquoted(text), 0);
  for (size_t k = 0; k < forms.size(); ++k) {
    if (auto decoded = escapes_decoded(forms[k].text))
      add_form(std::move(*decoded), forms[k].percent_rounds);
    if (forms[k].percent_rounds < 3) {
      if (auto decoded = percent_decoded(forms[k].text)) {
        add_form(std::move(*decoded), forms[k].percent_rounds + 1);
      }
    }
  }

  std::optional<std::string> found;
  std::string folded;
  auto look = [&](std::string_view bytes) {
    fold_into(bytes, folded);
    if (auto hit = find(folded)) found.emplace(bytes.substr(hit->first, hit->second));
    return found.has_value();
  };
  for (const Form& form : forms) {
    if (look(form.text) || for_each_decoded(form.text, base64_value, 6, look) ||
        for_each_decoded(form.text, hex_value, 4, look) ||
        for_each_separated_hex(form.text, look)) {
      return found;
    }
  }
  return std::nullopt;
}

std::optional<std::string> TaintLedger::scan(std::string_view text) const {
  return scan_forms(text, false);
}

std::optional<std::string> TaintLedger::scan_command(std::string_view command) const {
  return scan_forms(command, true);
}

}  // namespace tarv
