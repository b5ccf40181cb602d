#include "guards/taint.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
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

std::uint64_t hash_of(std::string_view bytes, std::uint64_t base) {
  std::uint64_t h = 0;
  for (unsigned char c : bytes) h = add_mod(mul_mod(h, base), c + 1u);
  return h;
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

}  // namespace

// An Aho-Corasick automaton over the fingerprints, their ASCII letters lowered (texts are
// lowered the same way before they are searched). A fingerprint longer than
// `kAnchorBytes` enters it by its first `kAnchorBytes` bytes only; where those are found,
// the whole fingerprint is checked by hash (then byte for byte), so the automaton stays
// small whatever the length of the texts that were read.
class TaintLedger::Automaton {
 public:
  static constexpr std::size_t kAnchorBytes = 64;

  Automaton(std::initializer_list<const Set*> sets, std::uint64_t base) : base_(base) {
    nodes_.emplace_back();
    std::vector<std::vector<std::pair<unsigned char, std::uint32_t>>> kids(1);
    for (const Set* set : sets) {
      for (const std::string& print : *set) {
        originals_.push_back(&print);
        folded_.emplace_back();
        fold_into(print, folded_.back());
      }
    }
    for (std::int32_t index = 0; index < static_cast<std::int32_t>(folded_.size()); ++index) {
      const std::string& print = folded_[static_cast<size_t>(index)];
      std::string_view key = std::string_view(print).substr(0, kAnchorBytes);
      std::uint32_t s = 0;
      for (unsigned char c : key) {
        auto& list = kids[s];
        auto it = std::find_if(list.begin(), list.end(), [&](auto& e) { return e.first == c; });
        if (it != list.end()) {
          s = it->second;
          continue;
        }
        auto next = static_cast<std::uint32_t>(nodes_.size());
        nodes_.emplace_back();
        kids.emplace_back();
        kids[s].emplace_back(c, next);
        s = next;
      }
      if (print.size() <= kAnchorBytes) {
        nodes_[s].whole = index;
      } else {
        if (nodes_[s].group < 0) {
          nodes_[s].group = static_cast<std::int32_t>(groups_.size());
          groups_.emplace_back();
        }
        groups_[static_cast<size_t>(nodes_[s].group)].push_back(
            {index, hash_of(print, base_), pow_mod(base_, print.size())});
      }
    }
    // Edges in one array, each node's sorted by byte; the root's also as a table.
    for (std::uint32_t s = 0; s < nodes_.size(); ++s) {
      auto& list = kids[s];
      std::sort(list.begin(), list.end());
      nodes_[s].edge_begin = static_cast<std::uint32_t>(edge_byte_.size());
      nodes_[s].edge_count = static_cast<std::uint32_t>(list.size());
      for (auto [c, t] : list) {
        edge_byte_.push_back(c);
        edge_to_.push_back(t);
      }
    }
    root_next_.fill(0);
    for (auto [c, t] : kids[0]) root_next_[c] = t;
    // Failure links breadth first, and for each node the nearest node on its suffix
    // chain (itself included) that ends a fingerprint or an anchor.
    std::deque<std::uint32_t> queue;
    for (auto [c, t] : kids[0]) {
      nodes_[t].fail = 0;
      nodes_[t].out = has_output(t) ? t : kNone;
      queue.push_back(t);
    }
    while (!queue.empty()) {
      std::uint32_t s = queue.front();
      queue.pop_front();
      const Node& node = nodes_[s];
      for (std::uint32_t e = node.edge_begin; e < node.edge_begin + node.edge_count; ++e) {
        std::uint32_t t = edge_to_[e];
        nodes_[t].fail = step(nodes_[s].fail, edge_byte_[e]);
        nodes_[t].out = has_output(t) ? t : nodes_[nodes_[t].fail].out;
        queue.push_back(t);
      }
    }
  }

  // A fingerprint that occurs in `text` (already folded), as it was recorded.
  const std::string* find(std::string_view text) const {
    std::vector<std::uint64_t> prefix;  // prefix hashes of the text, made when first needed
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      s = step(s, static_cast<unsigned char>(text[i]));
      for (std::uint32_t o = nodes_[s].out; o != kNone; o = nodes_[nodes_[o].fail].out) {
        const Node& hit = nodes_[o];
        if (hit.whole >= 0) return originals_[static_cast<size_t>(hit.whole)];
        if (hit.group < 0) continue;
        std::size_t start = i + 1 - kAnchorBytes;
        if (prefix.empty()) {
          prefix.resize(text.size() + 1);
          for (std::size_t k = 0; k < text.size(); ++k) {
            prefix[k + 1] =
                add_mod(mul_mod(prefix[k], base_), static_cast<unsigned char>(text[k]) + 1u);
          }
        }
        for (const Long& candidate : groups_[static_cast<size_t>(hit.group)]) {
          const std::string& print = folded_[static_cast<size_t>(candidate.index)];
          std::size_t len = print.size();
          if (len > text.size() - start) continue;
          std::uint64_t h = sub_mod(prefix[start + len], mul_mod(prefix[start], candidate.power));
          if (h == candidate.hash && text.substr(start, len) == print) {
            return originals_[static_cast<size_t>(candidate.index)];
          }
        }
      }
    }
    return nullptr;
  }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  struct Node {
    std::uint32_t fail = 0;
    std::uint32_t out = kNone;
    std::uint32_t edge_begin = 0;
    std::uint32_t edge_count = 0;
    std::int32_t whole = -1;  // a fingerprint of at most kAnchorBytes ending here
    std::int32_t group = -1;  // the longer fingerprints this anchor begins
  };
  struct Long {
    std::int32_t index;
    std::uint64_t hash;
    std::uint64_t power;  // base^length
  };

  bool has_output(std::uint32_t s) const { return nodes_[s].whole >= 0 || nodes_[s].group >= 0; }

  std::uint32_t edge(std::uint32_t s, unsigned char c) const {
    const Node& node = nodes_[s];
    auto first = edge_byte_.begin() + node.edge_begin;
    auto last = first + node.edge_count;
    auto it = std::lower_bound(first, last, c);
    if (it == last || *it != c) return kNone;
    return edge_to_[static_cast<std::size_t>(it - edge_byte_.begin())];
  }

  std::uint32_t step(std::uint32_t s, unsigned char c) const {
    for (;;) {
      if (s == 0) return root_next_[c];
      if (std::uint32_t t = edge(s, c); t != kNone) return t;
      s = nodes_[s].fail;
    }
  }

  std::uint64_t base_;
  std::vector<std::string> folded_;
  std::vector<const std::string*> originals_;
  std::vector<Node> nodes_;
  std::vector<unsigned char> edge_byte_;
  std::vector<std::uint32_t> edge_to_;
  std::array<std::uint32_t, 256> root_next_{};
  std::vector<std::vector<Long>> groups_;
};

std::size_t TaintLedger::SeededHash::operator()(const std::string& s) const {
  std::uint64_t h = mix(seed ^ s.size());
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, s.data() + i, 8);
    h = mix(h ^ chunk) + seed;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, s.data() + i, s.size() - i);
  return static_cast<std::size_t>(mix(h ^ tail ^ (seed << 1)));
}

TaintLedger::TaintLedger()
    : files_(0, SeededHash{draw_seed()}),
      outputs_(0, files_.hash_function()),
      hash_base_(draw_seed() % (kMod - (std::uint64_t{1} << 20)) + (std::uint64_t{1} << 20)) {}
TaintLedger::~TaintLedger() = default;
TaintLedger::TaintLedger(TaintLedger&&) noexcept = default;
TaintLedger& TaintLedger::operator=(TaintLedger&&) noexcept = default;

bool TaintLedger::record(std::string_view text, TaintSource source) {
  Set& set = source == TaintSource::File ? files_ : outputs_;
  // Once the set is full nothing is added, but every fingerprint is still looked for: a
  // text whose pieces are all held already (read before) lost nothing.
  bool held = true;
  auto add = [&](std::string_view print) {
    if (set.size() >= kMaxFingerprints) {
      if (!set.contains(std::string(print))) {
        held = false;
        if (source == TaintSource::File) full_ = true;
      }
      return;
    }
    if (set.emplace(print).second) automaton_.reset();
  };
  std::string_view whole = fenk_common::trim_white_space(text);
  if (whole.size() >= kMinFingerprintBytes) add(whole);

  size_t i = 0;
  while (i < text.size()) {
    // Skip separators, then take the token up to the next one.
    size_t start = i;
    size_t next = i;
    char32_t cp = fenk_common::decode_utf8_at(text, next);
    if (is_separator(cp)) {
      i = next;
      continue;
    }
    size_t end = next;
    while (end < text.size()) {
      size_t after = end;
      if (is_separator(fenk_common::decode_utf8_at(text, after))) break;
      end = after;
    }
    i = end;
    if (end - start < kMinFingerprintBytes) continue;
    add(text.substr(start, end - start));
  }
  return held;
}

const TaintLedger::Automaton& TaintLedger::automaton() const {
  if (!automaton_) {
    automaton_ = std::make_unique<Automaton>(std::initializer_list<const Set*>{&files_, &outputs_},
                                             hash_base_);
  }
  return *automaton_;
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
  if ((files_.empty() && outputs_.empty()) || text.empty()) return std::nullopt;
  const Automaton& a = automaton();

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

  const std::string* found = nullptr;
  std::string folded;
  auto look = [&](std::string_view bytes) {
    fold_into(bytes, folded);
    found = a.find(folded);
    return found != nullptr;
  };
  for (const Form& form : forms) {
    if (look(form.text) || for_each_decoded(form.text, base64_value, 6, look) ||
        for_each_decoded(form.text, hex_value, 4, look) ||
        for_each_separated_hex(form.text, look)) {
      return *found;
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
