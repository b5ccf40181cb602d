#include "taint.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "fenk_common/text.h"
#include "fenk_common/utf8.h"
#include "shell_text.h"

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

}  // namespace

// An Aho-Corasick automaton over the fingerprints. A fingerprint longer than
// `kAnchorBytes` enters it by its first `kAnchorBytes` bytes only; where those are found,
// the whole fingerprint is checked by hash (then byte for byte), so the automaton stays
// small whatever the length of the texts that were read.
class TaintLedger::Automaton {
 public:
  static constexpr std::size_t kAnchorBytes = 64;

  Automaton(const std::unordered_set<std::string, SeededHash>& prints, std::uint64_t base)
      : base_(base) {
    nodes_.emplace_back();
    std::vector<std::vector<std::pair<unsigned char, std::uint32_t>>> kids(1);
    for (const std::string& print : prints) {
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
        nodes_[s].whole = &print;
      } else {
        if (nodes_[s].group < 0) {
          nodes_[s].group = static_cast<std::int32_t>(groups_.size());
          groups_.emplace_back();
        }
        groups_[nodes_[s].group].push_back(
            {&print, hash_of(print, base_), pow_mod(base_, print.size())});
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

  // A fingerprint that occurs in `text`.
  const std::string* find(std::string_view text) const {
    std::vector<std::uint64_t> prefix;  // prefix hashes of the text, made when first needed
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      s = step(s, static_cast<unsigned char>(text[i]));
      for (std::uint32_t o = nodes_[s].out; o != kNone; o = nodes_[nodes_[o].fail].out) {
        const Node& hit = nodes_[o];
        if (hit.whole != nullptr) return hit.whole;
        if (hit.group < 0) continue;
        std::size_t start = i + 1 - kAnchorBytes;
        if (prefix.empty()) {
          prefix.resize(text.size() + 1);
          for (std::size_t k = 0; k < text.size(); ++k) {
            prefix[k + 1] =
                add_mod(mul_mod(prefix[k], base_), static_cast<unsigned char>(text[k]) + 1u);
          }
        }
        for (const Long& candidate : groups_[hit.group]) {
          std::size_t len = candidate.print->size();
          if (len > text.size() - start) continue;
          std::uint64_t h = sub_mod(prefix[start + len], mul_mod(prefix[start], candidate.power));
          if (h == candidate.hash && text.substr(start, len) == *candidate.print) {
            return candidate.print;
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
    const std::string* whole = nullptr;  // a fingerprint of at most kAnchorBytes ending here
    std::int32_t group = -1;             // the longer fingerprints this anchor begins
  };
  struct Long {
    const std::string* print;
    std::uint64_t hash;
    std::uint64_t power;  // base^length
  };

  bool has_output(std::uint32_t s) const {
    return nodes_[s].whole != nullptr || nodes_[s].group >= 0;
  }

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
    : fingerprints_(0, SeededHash{draw_seed()}),
      hash_base_(draw_seed() % (kMod - (std::uint64_t{1} << 20)) + (std::uint64_t{1} << 20)) {}
TaintLedger::~TaintLedger() = default;
TaintLedger::TaintLedger(TaintLedger&&) noexcept = default;
TaintLedger& TaintLedger::operator=(TaintLedger&&) noexcept = default;

void TaintLedger::record(std::string_view text) {
  if (fingerprints_.size() >= kMaxFingerprints) return;
  auto add = [&](std::string_view print) {
    if (fingerprints_.emplace(print).second) automaton_.reset();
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
    if (fingerprints_.size() > kMaxFingerprints - 1) return;
    add(text.substr(start, end - start));
  }
}

const TaintLedger::Automaton& TaintLedger::automaton() const {
  if (!automaton_) automaton_ = std::make_unique<Automaton>(fingerprints_, hash_base_);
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

}  // namespace

std::optional<std::string> TaintLedger::scan_forms(std::string_view text, bool command) const {
  if (fingerprints_.empty() || text.empty()) return std::nullopt;
  const Automaton& a = automaton();

  // The text as written and decoded from percent-encoding; for a command, the same again
  // with its shell quoting removed.
  std::vector<std::string> forms;
  auto add_form = [&](std::string form) {
    if (std::find(forms.begin(), forms.end(), form) == forms.end())
      forms.push_back(std::move(form));
  };
  add_form(std::string(text));
  if (auto decoded = percent_decoded(text)) add_form(std::move(*decoded));
  if (command) {
    std::string unquoted = shell_unquoted(text);
    if (auto decoded = percent_decoded(unquoted)) add_form(std::move(*decoded));
    add_form(std::move(unquoted));
  }

  const std::string* found = nullptr;
  auto look = [&](std::string_view bytes) {
    found = a.find(bytes);
    return found != nullptr;
  };
  for (const std::string& form : forms) {
    if (look(form) || for_each_decoded(form, base64_value, 6, look) ||
        for_each_decoded(form, hex_value, 4, look)) {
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
