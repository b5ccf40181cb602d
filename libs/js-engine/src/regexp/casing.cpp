#include "regexp/casing.h"

#include <algorithm>
#include <array>
#include <span>

namespace fenk_js_engine::regexp {

namespace {

struct CasePair {
  uint32_t source;
  uint32_t target;
};

// The (source, target) pairs of a case mode, ascending by source, and the same pairs
// ascending by (target, source).
struct CaseData {
  std::vector<CasePair> by_source;
  std::vector<CasePair> by_target;
  std::vector<CodePointRange> sources;  // normalised set of every source
  std::array<uint8_t, 128> ascii{};
};

CaseData build(std::vector<CasePair> pairs) {
  CaseData d;
  std::sort(pairs.begin(), pairs.end(),
            [](const CasePair& a, const CasePair& b) { return a.source < b.source; });
  d.by_source = pairs;
  std::sort(pairs.begin(), pairs.end(), [](const CasePair& a, const CasePair& b) {
    return a.target != b.target ? a.target < b.target : a.source < b.source;
  });
  d.by_target = std::move(pairs);
  std::vector<CodePointRange> sources;
  for (const CasePair& p : d.by_source) sources.push_back({p.source, p.source});
  d.sources = normalize_ranges(std::move(sources));
  for (uint32_t c = 0; c < 128; ++c) d.ascii[c] = static_cast<uint8_t>(c);
  for (const CasePair& p : d.by_source)
    if (p.source < 128) d.ascii[p.source] = static_cast<uint8_t>(p.target);
  return d;
}

const CaseData& data(CaseMode mode) {
  static const CaseData fold = [] {
    std::vector<CasePair> pairs;
    for (uint32_t c = 'A'; c <= 'Z'; ++c) pairs.push_back({c, c + 32});
    return build(std::move(pairs));
  }();
  static const CaseData legacy = [] {
    std::vector<CasePair> pairs;
    for (uint32_t c = 'a'; c <= 'z'; ++c) pairs.push_back({c, c - 32});
    return build(std::move(pairs));
  }();
  static const CaseData exact = build({});
  switch (mode) {
    case CaseMode::Fold:
      return fold;
    case CaseMode::Legacy:
      return legacy;
    default:
      return exact;
  }
}

bool contains(const std::vector<CodePointRange>& set, uint32_t c) {
  auto it = std::lower_bound(set.begin(), set.end(), c,
                             [](const CodePointRange& r, uint32_t v) { return r.hi < v; });
  return it != set.end() && it->lo <= c;
}

std::vector<CodePointRange> subtract(const std::vector<CodePointRange>& a,
                                     const std::vector<CodePointRange>& b) {
  // a ∩ complement(b), both normalised.
  std::vector<CodePointRange> out;
  size_t j = 0;
  for (CodePointRange r : a) {
    uint64_t lo = r.lo;
    while (j < b.size() && b[j].hi < lo) ++j;
    size_t k = j;
    while (lo <= r.hi) {
      if (k >= b.size() || b[k].lo > r.hi) {
        out.push_back({static_cast<uint32_t>(lo), r.hi});
        break;
      }
      if (b[k].lo > lo) out.push_back({static_cast<uint32_t>(lo), b[k].lo - 1});
      lo = static_cast<uint64_t>(b[k].hi) + 1;
      ++k;
    }
  }
  return out;
}

}  // namespace

uint32_t canonicalize(CaseMode mode, uint32_t c) {
  if (mode == CaseMode::Exact) return c;
  const CaseData& d = data(mode);
  if (c < 128) return d.ascii[c];
  auto it = std::lower_bound(d.by_source.begin(), d.by_source.end(), c,
                             [](const CasePair& p, uint32_t v) { return p.source < v; });
  return it != d.by_source.end() && it->source == c ? it->target : c;
}

const uint8_t* ascii_canonical_table(CaseMode mode) { return data(mode).ascii.data(); }

void case_equivalents(CaseMode mode, uint32_t c, std::vector<uint32_t>& out) {
  const uint32_t t = canonicalize(mode, c);
  const CaseData& d = data(mode);
  const size_t before = out.size();
  out.push_back(t);
  auto it = std::lower_bound(d.by_target.begin(), d.by_target.end(), t,
                             [](const CasePair& p, uint32_t v) { return p.target < v; });
  for (; it != d.by_target.end() && it->target == t; ++it) out.push_back(it->source);
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
}

std::vector<CodePointRange> normalize_ranges(std::vector<CodePointRange> ranges) {
  std::erase_if(ranges, [](const CodePointRange& r) { return r.hi < r.lo; });
  std::sort(ranges.begin(), ranges.end(), [](const CodePointRange& a, const CodePointRange& b) {
    return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi;
  });
  std::vector<CodePointRange> out;
  for (const CodePointRange& r : ranges) {
    if (!out.empty() && static_cast<uint64_t>(r.lo) <= static_cast<uint64_t>(out.back().hi) + 1) {
      out.back().hi = std::max(out.back().hi, r.hi);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

std::vector<CodePointRange> complement_ranges(const std::vector<CodePointRange>& set) {
  std::vector<CodePointRange> out;
  uint64_t next = 0;
  for (const CodePointRange& r : set) {
    if (next < r.lo) out.push_back({static_cast<uint32_t>(next), r.lo - 1});
    next = static_cast<uint64_t>(r.hi) + 1;
  }
  if (next <= 0x10FFFF) out.push_back({static_cast<uint32_t>(next), 0x10FFFF});
  return out;
}

// canon(S) is S's members without a canonical mapping plus the targets of its mapped
// members; the closure is then everything unmapped in canon(S) plus every mapped code
// point whose target lies in canon(S).
std::vector<CodePointRange> close_over_case(CaseMode mode, const std::vector<CodePointRange>& set) {
  if (mode == CaseMode::Exact) return set;
  const CaseData& d = data(mode);
  std::vector<CodePointRange> image = subtract(set, d.sources);
  for (const CodePointRange& r : set) {
    auto it = std::lower_bound(d.by_source.begin(), d.by_source.end(), r.lo,
                               [](const CasePair& p, uint32_t v) { return p.source < v; });
    for (; it != d.by_source.end() && it->source <= r.hi; ++it)
      image.push_back({it->target, it->target});
  }
  image = normalize_ranges(std::move(image));
  std::vector<CodePointRange> out = subtract(image, d.sources);
  for (const CasePair& p : d.by_source)
    if (contains(image, p.target)) out.push_back({p.source, p.source});
  return normalize_ranges(std::move(out));
}

std::vector<CodePointRange> fold_image(const std::vector<CodePointRange>& set) {
  const CaseData& d = data(CaseMode::Fold);
  std::vector<CodePointRange> image = subtract(set, d.sources);
  for (const CodePointRange& r : set) {
    auto it = std::lower_bound(d.by_source.begin(), d.by_source.end(), r.lo,
                               [](const CasePair& p, uint32_t v) { return p.source < v; });
    for (; it != d.by_source.end() && it->source <= r.hi; ++it)
      image.push_back({it->target, it->target});
  }
  return normalize_ranges(std::move(image));
}

std::vector<CodePointRange> intersect_ranges(const std::vector<CodePointRange>& a,
                                             const std::vector<CodePointRange>& b) {
  return subtract(a, complement_ranges(b));
}

std::vector<CodePointRange> fold_preimage(const std::vector<CodePointRange>& set) {
  const CaseData& d = data(CaseMode::Fold);
  std::vector<CodePointRange> out = subtract(set, d.sources);
  for (const CasePair& p : d.by_source)
    if (contains(set, p.target)) out.push_back({p.source, p.source});
  return normalize_ranges(std::move(out));
}

}  // namespace fenk_js_engine::regexp
