#pragma once
// The keys a for-in walk has met along a prototype chain, so that a key shadows the same
// key further up. Every key of a property table is interned, so a key is remembered by its
// atom when it has one, in an open addressing set of plain integers: a chain of a million
// keys costs no allocation per key. A key that was not interned when met (an element index,
// a key a proxy lists) is remembered by its text, and an atom is checked against those.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fenk_js_engine/interner.h"

namespace fenk_js_engine::interpreter {

class SeenKeys {
 public:
  explicit SeenKeys(const interner::StringInterner& interner) : interner_(interner) {}

  /// Remembers an interned key; whether it is new. A key met by its text before it was
  /// interned (a proxy's trap may intern it meanwhile) is not new.
  bool insert_atom(uint32_t atom) {
    if (!texts_.empty() && texts_.contains(std::string(interner_.text(atom)))) return false;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    uint32_t mask = static_cast<uint32_t>(slots_.size() - 1);
    // Atoms are dense, so a multiplicative hash spreads neighbours apart.
    for (uint32_t i = (atom * 0x9E3779B1u) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == atom + 1) return false;
      if (slots_[i] == 0) {
        slots_[i] = atom + 1;
        ++count_;
        return true;
      }
    }
  }

  /// Remembers a key given by its text; whether it is new.
  bool insert_text(std::string_view key) {
    if (auto atom = interner_.find(key)) return insert_atom(*atom);
    return texts_.emplace(key).second;
  }

  /// Room for `more` keys beyond those remembered, so that a large table grows the set once.
  void reserve(size_t more) {
    while ((count_ + more) * 2 > slots_.size()) grow();
  }

 private:
  void grow() {
    std::vector<uint32_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
    uint32_t mask = static_cast<uint32_t>(slots_.size() - 1);
    for (uint32_t s : old) {
      if (s == 0) continue;
      uint32_t i = ((s - 1) * 0x9E3779B1u) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  const interner::StringInterner& interner_;
  std::vector<uint32_t> slots_;
  size_t count_ = 0;
  std::unordered_set<std::string> texts_;
};

}  // namespace fenk_js_engine::interpreter
