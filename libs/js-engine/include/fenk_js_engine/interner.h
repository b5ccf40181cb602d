#pragma once
// StringInterner: turns property-key texts into dense 32-bit atoms. One copy of each key
// lives in the interner; lookups hash the text once and never allocate or intern, so a
// read of an unknown key cannot grow the table. It also bounds the number of distinct
// keys a run may create.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <vector>

#include "fenk_js_engine/error.h"

namespace fenk_js_engine::interner {

/// The Fatal text of the key limit.
inline constexpr const char* kKeyLimitText =
    "interned-key limit exceeded — execution aborted (excessive distinct property keys)";

/// Returned by array_index_of for an atom that is no array index.
inline constexpr uint32_t kNotIndex = 0xFFFFFFFFu;

/// The array index a key denotes: the canonical decimal text of 0 ..= 4,294,967,294.
std::optional<uint32_t> array_index(std::string_view key);

class StringInterner {
 public:
  static constexpr uint32_t kDefaultLimit = 4'194'304;

  /// An empty interner; keys hash with `seed`; at most `limit` distinct keys.
  StringInterner(std::pmr::memory_resource* res, uint64_t seed, uint32_t limit = kDefaultLimit);
  ~StringInterner();
  StringInterner(const StringInterner&) = delete;
  StringInterner& operator=(const StringInterner&) = delete;

  /// The atom of `key`, created when new; the Fatal key-limit error when a new key would
  /// pass the limit.
  JsResult<uint32_t> intern(std::string_view key);
  /// As intern with a precomputed hash_text(key, seed()); none when refused.
  std::optional<uint32_t> intern_hashed(std::string_view key, uint32_t hash);
  /// The atom of `key` if it exists; never creates one.
  std::optional<uint32_t> find(std::string_view key) const;
  std::optional<uint32_t> find_hashed(std::string_view key, uint32_t hash) const;

  std::string_view text(uint32_t atom) const { return {entries_[atom].text, entries_[atom].len}; }
  /// The array index that the atom's key denotes, or kNotIndex.
  uint32_t array_index_of(uint32_t atom) const { return entries_[atom].index; }
  uint32_t size() const { return static_cast<uint32_t>(entries_.size()); }
  uint32_t limit() const { return limit_; }
  uint64_t seed() const { return seed_; }
  uint32_t hash(std::string_view key) const;

 private:
  struct Entry {
    const char* text;
    uint32_t len;
    uint32_t hash;
    uint32_t index;
  };
  void grow();
  /// The slot of the recent-lookup cache for a key text at `data` of `len` bytes.
  static uint32_t cache_slot(const char* data, size_t len) {
    auto p = reinterpret_cast<uintptr_t>(data) + len;
    return static_cast<uint32_t>((p * 0x9E3779B97F4A7C15ull) >> (64 - kCacheBits));
  }

  std::pmr::memory_resource* res_;
  std::pmr::vector<Entry> entries_;
  std::pmr::vector<uint32_t> table_;  // atom + 1, 0 when empty
  // Recent lookups by the address and length of the key text: most keys come from the
  // syntax tree and arrive at the same address each time. A hit is checked against the
  // atom's own text, so an address that now holds other text only misses.
  static constexpr uint32_t kCacheBits = 9;
  struct CacheEntry {
    const char* data = nullptr;
    uint32_t len = 0;
    uint32_t atom = 0;
  };
  mutable CacheEntry cache_[1u << kCacheBits];
  uint32_t mask_ = 0;
  uint32_t limit_;
  uint64_t seed_;
};

}  // namespace fenk_js_engine::interner
