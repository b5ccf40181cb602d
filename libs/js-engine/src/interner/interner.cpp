/*
 * Gives each distinct key a small number, its atom, which is its position in entries_. A hash
 * table with linear probing maps text to atoms, storing atom + 1 so that 0 means free. Entries are
 * not removed singly, so an atom stays valid as long as the interner.
 */
#include "fenk_js_engine/interner.h"

#include <cstring>

#include "value/js_string.h"
#include "value/work.h"

namespace fenk_js_engine::interner {

// Accepts only the plain decimal form: "0" and "12" pass, "07" and "" do not. The limit is 2^32 -
// 2, so "4294967295" is no index. Ten digits at most cannot overflow the 64-bit sum.
std::optional<uint32_t> array_index(std::string_view key) {
  if (key.empty() || key.size() > 10) return std::nullopt;
  if (key.size() > 1 && key[0] == '0') return std::nullopt;
  uint64_t n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > 4'294'967'294ull) return std::nullopt;
  return static_cast<uint32_t>(n);
}

StringInterner::StringInterner(std::pmr::memory_resource* res, uint64_t seed, uint32_t limit)
    : res_(res), entries_(res), table_(res), limit_(limit), seed_(seed) {
  table_.assign(64, 0);
  mask_ = 63;
}

StringInterner::~StringInterner() {
  for (const Entry& e : entries_) {
    // The size must match the one allocated in intern_hashed, where an empty key takes one byte.
    res_->deallocate(const_cast<char*>(e.text), e.len == 0 ? 1 : e.len, 1);
  }
}

namespace {

// Whether an entry holds `key` (of the entry's length). A long key's comparison is charged
// to the run as any bulk text work.
bool same_text(const char* text, std::string_view key) {
  value::charge_text_work(key.size());
  return std::memcmp(text, key.data(), key.size()) == 0;
}

}  // namespace

uint32_t StringInterner::hash(std::string_view key) const { return value::hash_text(key, seed_); }

std::optional<uint32_t> StringInterner::find_hashed(std::string_view key, uint32_t h) const {
  for (uint32_t i = h & mask_;; i = (i + 1) & mask_) {
    uint32_t slot = table_[i];
    if (slot == 0) return std::nullopt;
    const Entry& e = entries_[slot - 1];
    // Hash and length are compared first, so that text is rarely compared, and charged, for a
    // different key.
    if (e.hash == h && e.len == key.size() && same_text(e.text, key)) return slot - 1;
  }
}

std::optional<uint32_t> StringInterner::find(std::string_view key) const {
  CacheEntry& c = cache_[cache_slot(key.data(), key.size())];
  if (c.data == key.data() && c.len == key.size() && c.data != nullptr) {
    const Entry& e = entries_[c.atom];
    // The same address and length may hold other text by now, so the cached atom counts only if
    // the text still matches.
    if (e.len == key.size() && same_text(e.text, key)) return c.atom;
  }
  auto atom = find_hashed(key, hash(key));
  if (atom) c = CacheEntry{key.data(), static_cast<uint32_t>(key.size()), *atom};
  return atom;
}

// Places entries by their stored hashes, so no key text is read again.
void StringInterner::grow() {
  std::pmr::vector<uint32_t> bigger(table_.size() * 2, 0, res_);
  uint32_t mask = static_cast<uint32_t>(bigger.size() - 1);
  for (uint32_t atom = 0; atom < entries_.size(); ++atom) {
    uint32_t i = entries_[atom].hash & mask;
    while (bigger[i] != 0) i = (i + 1) & mask;
    bigger[i] = atom + 1;
  }
  table_.swap(bigger);
  mask_ = mask;
}

std::optional<uint32_t> StringInterner::intern_hashed(std::string_view key, uint32_t h) {
  uint32_t i = h & mask_;
  for (;; i = (i + 1) & mask_) {
    uint32_t slot = table_[i];
    if (slot == 0) break;
    const Entry& e = entries_[slot - 1];
    if (e.hash == h && e.len == key.size() && same_text(e.text, key)) return slot - 1;
  }
  // At the limit new keys are refused, while keys already present were found above.
  if (entries_.size() >= limit_) return std::nullopt;
  auto* text = static_cast<char*>(res_->allocate(key.empty() ? 1 : key.size(), 1));
  std::memcpy(text, key.data(), key.size());
  auto atom = static_cast<uint32_t>(entries_.size());
  entries_.push_back(
      Entry{text, static_cast<uint32_t>(key.size()), h, array_index(key).value_or(kNotIndex)});
  // The probe stopped at this free place, so it must be filled before grow rebuilds the table. The
  // 33rd key in 64 places makes it 128.
  table_[i] = atom + 1;
  if (entries_.size() * 2 > table_.size()) grow();
  return atom;
}

JsResult<uint32_t> StringInterner::intern(std::string_view key) {
  if (auto atom = intern_hashed(key, hash(key))) return *atom;
  return std::unexpected(JsError::fatal(kKeyLimitText));
}

}  // namespace fenk_js_engine::interner
