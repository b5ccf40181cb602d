/*
 * Stores strings as reference-counted UTF-8 buffers with their scalar count and an ASCII flag, and
 * gives access by scalar index. Text enters through make_string and concat_strings, which keep
 * length, count, flag and hash in step. For non-ASCII text the first call that needs it makes
 * scalar_byte_offset build an index, which later calls reuse; scalar_at and scalar_slice rely on
 * that. The index block is sized from the count, so it must be dropped before the count changes.
 * Text is taken to be valid UTF-8, and copying, indexing, hashing and comparing are charged by
 * length.
 */
#include "value/js_string.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "value/work.h"

namespace fenk_js_engine::value {

// Each thread has its own pointer; constinit sets its null start at compile time, so no
// initialiser runs on first use.
constinit thread_local uint64_t* detail::t_run_steps = nullptr;

namespace {

constexpr uint32_t kSparseStep = 64;

// Rounds up to a multiple of 8: 13 becomes 16, while 0 and 16 stay as they are. The result must
// fit in 32 bits.
uint32_t round_cap(uint64_t n) { return static_cast<uint32_t>((n + 7) & ~uint64_t{7}); }

void fill(StrBuf* buf, std::string_view text, uint32_t count) {
  // An empty view may carry a null pointer, which memcpy must not be given.
  if (!text.empty()) std::memcpy(buf->data(), text.data(), text.size());
  buf->len = static_cast<uint32_t>(text.size());
  buf->count = count;
  // Equal counts mean one byte per scalar, hence ASCII. U+00E9 alone has two bytes for one scalar
  // and gives 0; an empty string gives 1.
  buf->ascii = count == buf->len ? 1 : 0;
}

// The index holds the byte offset of every 64th scalar, then a cursor: the scalar and byte
// offset of the last position asked for, so a scan by consecutive indices (either way)
// decodes one scalar per step instead of up to 63.
uint32_t sparse_words(const StrBuf& buf) { return buf.count / kSparseStep + 1 + 2; }

// The index's block: the buffer's resource, then the index words.
size_t sparse_block_bytes(const StrBuf& buf) {
  // A count of 130 needs 130 / 64 + 1 = 3 entries and 2 cursor words, so 20 bytes follow the
  // pointer. Allocation and release both compute this, so the count must be the same at both
  // times.
  return sizeof(std::pmr::memory_resource*) + sparse_words(buf) * sizeof(uint32_t);
}

void drop_sparse(StrBuf* buf) {
  if (!buf->has_sparse()) return;
  // The resource pointer lives inside the block about to be released, so it is fetched first and
  // then put back in `home` without the tag.
  std::pmr::memory_resource* res = buf->res();
  res->deallocate(reinterpret_cast<void*>(buf->home - StrBuf::kIndexed), sparse_block_bytes(*buf),
                  alignof(std::pmr::memory_resource*));
  buf->home = reinterpret_cast<uintptr_t>(res);
}

void build_sparse(StrBuf& buf) {
  charge_text_work(buf.len);
  uint32_t entries = buf.count / kSparseStep + 1;
  std::pmr::memory_resource* res = buf.res();
  void* block = res->allocate(sparse_block_bytes(buf), alignof(std::pmr::memory_resource*));
  *static_cast<std::pmr::memory_resource**>(block) = res;
  auto* idx =
      reinterpret_cast<uint32_t*>(static_cast<char*>(block) + sizeof(std::pmr::memory_resource*));
  idx[entries] = 0;  // the cursor starts at scalar 0, byte 0
  idx[entries + 1] = 0;
  const char* base = buf.data();
  const char* p = base;
  const char* end = base + buf.len;
  uint32_t scalar = 0;  // scalars that begin before p
  uint32_t k = 0;
  while (p < end) {
    // Eight bytes at a time while none of them begins the next scalar to record: every byte
    // but a continuation byte (10xxxxxx) begins one.
    const uint32_t next = k * kSparseStep;
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      // Shifting left by one puts each byte's bit 6 under its bit 7, so the mask keeps a bit only
      // for bytes of the form 10xxxxxx. The multiplication then sums these flags into the top
      // byte, at most 8.
      const uint64_t cont = ((w & ~(w << 1)) & 0x8080808080808080ull) >> 7;
      const auto leads = static_cast<uint32_t>(8 - ((cont * 0x0101010101010101ull) >> 56));
      // The scalar to record begins among these eight bytes, so the code below takes one byte and
      // the loop then tries again.
      if (scalar + leads > next) break;
      scalar += leads;
      p += 8;
    }
    if (p == end) break;
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) {
      // k stays within the entries as long as buf.count is exact, because a recorded scalar number
      // is below the count.
      if (scalar == next) idx[k++] = static_cast<uint32_t>(p - base);
      ++scalar;
    }
    ++p;
  }
  // Needed when the count is a multiple of 64: with 128 scalars the loop records 0 and 64, and the
  // third entry, for scalar 128, gets the byte length.
  if (k < entries) idx[k] = buf.len;  // scalar == count lands on the end
  // `home` changes only once the index is complete, so an allocation that throws leaves the string
  // as it was.
  buf.home = reinterpret_cast<uintptr_t>(block) | StrBuf::kIndexed;
}

// Folds the 128-bit product by XORing its halves, so the high bits of the product also affect the
// result.
inline uint64_t mix(uint64_t a, uint64_t b) {
  __uint128_t r = static_cast<__uint128_t>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

}  // namespace

uint32_t count_scalars(std::string_view text) {
  // Continuation bytes (10xxxxxx) are not scalars: count them eight bytes at a time.
  const char* p = text.data();
  size_t n = text.size();
  uint64_t cont = 0;
  while (n >= 8) {
    uint64_t w;
    // memcpy reads eight bytes from any alignment, which a cast pointer could not do by the
    // language rules.
    std::memcpy(&w, p, 8);
    // One bit per continuation byte at the byte's low end, then the bytes summed.
    const uint64_t bits = ((w & ~(w << 1)) & 0x8080808080808080ull) >> 7;
    cont += (bits * 0x0101010101010101ull) >> 56;
    p += 8;
    n -= 8;
  }
  for (; n > 0; --n, ++p) cont += (static_cast<unsigned char>(*p) & 0xC0) == 0x80;
  return static_cast<uint32_t>(text.size() - cont);
}

StrBuf* alloc_string_buf(std::pmr::memory_resource* res, uint32_t cap) {
  // Every buffer is filled once it is made: the charge is that of writing it.
  charge_text_work(cap);
  // Header and text share one block. free_string computes the size again from `cap`, so `cap` must
  // not change after this.
  void* mem = res->allocate(sizeof(StrBuf) + cap, alignof(StrBuf));
  auto* buf = new (mem) StrBuf{};
  buf->refs = 1;
  buf->cap = cap;
  buf->ascii = 1;
  buf->home = reinterpret_cast<uintptr_t>(res);
  return buf;
}

void JsValue::free_string(StrBuf* buf) {
  // The index goes first, while the buffer still holds the count that gives its size and the
  // pointer that leads to it.
  drop_sparse(buf);
  buf->res()->deallocate(buf, sizeof(StrBuf) + buf->cap, alignof(StrBuf));
}

JsValue make_string_counted(std::pmr::memory_resource* res, std::string_view text, uint32_t count) {
  StrBuf* buf = alloc_string_buf(res, round_cap(text.size()));
  fill(buf, text, count);
  return JsValue::adopt_string(buf);
}

JsValue make_string(std::pmr::memory_resource* res, std::string_view text) {
  return make_string_counted(res, text, count_scalars(text));
}

JsValue concat_strings(std::pmr::memory_resource* res, JsValue left, std::string_view right,
                       uint32_t right_count) {
  StrBuf* lb = left.str_buf();
  uint64_t total = uint64_t{lb->len} + right.size();
  bool right_ascii = right_count == right.size();
  // With a single reference no other value can see the bytes change, so the text may be appended
  // in place. Otherwise both parts are copied to a new buffer.
  if (lb->refs == 1 && lb->cap >= total) {
    charge_text_work(right.size());
    std::memcpy(lb->data() + lb->len, right.data(), right.size());
    // Must come before the count grows: the index size is computed from the old count, and the
    // entries would no longer fit the longer text.
    drop_sparse(lb);
    lb->len = static_cast<uint32_t>(total);
    lb->count += right_count;
    lb->ascii = lb->ascii && right_ascii;
    // Zero stands for no stored hash. Keeping the old one could make strings_equal reject an equal
    // string.
    lb->hash = 0;
    return left;
  }
  // A sole owner that outgrew its buffer is probably being built up: leave room to grow.
  uint64_t cap = total;
  if (lb->refs == 1) {
    // A full 16-byte buffer that gains 4 bytes gets 32 rather than 24, so repeated appends copy
    // less often. The doubling stops at kMaxStringBytes but never goes below the total.
    cap = std::max<uint64_t>(total, std::min<uint64_t>(uint64_t{lb->cap} * 2, kMaxStringBytes));
  }
  StrBuf* nb = alloc_string_buf(res, round_cap(cap));
  std::memcpy(nb->data(), lb->data(), lb->len);
  std::memcpy(nb->data() + lb->len, right.data(), right.size());
  nb->len = static_cast<uint32_t>(total);
  nb->count = lb->count + right_count;
  nb->ascii = lb->ascii && right_ascii;
  return JsValue::adopt_string(nb);
}

// Reads one scalar and leaves p just after it. p must stand on the first byte of a complete
// sequence, since the lead byte alone decides how many are read. E2 82 AC gives 0x2000 | 0x80 |
// 0x2C = 0x20AC.
char32_t decode_utf8(const char*& p) {
  auto c = static_cast<unsigned char>(*p++);
  if (c < 0x80) return c;
  if (c < 0xE0) {
    char32_t r = (c & 0x1Fu) << 6;
    return r | (static_cast<unsigned char>(*p++) & 0x3Fu);
  }
  if (c < 0xF0) {
    char32_t r = (c & 0x0Fu) << 12;
    r |= (static_cast<unsigned char>(*p++) & 0x3Fu) << 6;
    return r | (static_cast<unsigned char>(*p++) & 0x3Fu);
  }
  char32_t r = (c & 0x07u) << 18;
  r |= (static_cast<unsigned char>(*p++) & 0x3Fu) << 12;
  r |= (static_cast<unsigned char>(*p++) & 0x3Fu) << 6;
  return r | (static_cast<unsigned char>(*p++) & 0x3Fu);
}

// Writes one to four bytes without a terminator and returns how many, so `out` needs room for
// four. U+00E9 becomes C3 A9.
int encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

uint32_t scalar_byte_offset(StrBuf& buf, uint32_t index) {
  if (buf.ascii) return index;
  if (index >= buf.count) return buf.len;
  if (!buf.has_sparse()) build_sparse(buf);
  const char* base = buf.data();
  uint32_t* const sparse = buf.sparse();
  uint32_t* cursor = sparse + buf.count / kSparseStep + 1;
  const uint32_t near = index % kSparseStep;  // scalars to decode from the sparse entry
  const char* p;
  // The cursor is used when it is no farther away than the sparse entry. From a cursor at 100,
  // index 101 takes one step instead of 37, but index 130 takes two steps from entry 2 instead of
  // 30.
  if (cursor[0] <= index && index - cursor[0] <= near) {
    p = base + cursor[1];
    for (uint32_t k = index - cursor[0]; k > 0; --k) {
      auto c = static_cast<unsigned char>(*p);
      p += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
  } else if (cursor[0] > index && cursor[0] - index <= near) {
    p = base + cursor[1];
    for (uint32_t k = cursor[0] - index; k > 0; --k) {
      // Stepping back passes the continuation bytes until it reaches the byte that begins the
      // previous scalar.
      --p;
      while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) --p;
    }
  } else {
    p = base + sparse[index / kSparseStep];
    for (uint32_t k = near; k > 0; --k) {
      auto c = static_cast<unsigned char>(*p);
      p += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
  }
  const auto offset = static_cast<uint32_t>(p - base);
  // Even a lookup writes to the index, so the next nearby one can start here.
  cursor[0] = index;
  cursor[1] = offset;
  return offset;
}

// The index must be below the count, because a byte is read at the position found.
char32_t scalar_at(StrBuf& buf, uint32_t index) {
  if (buf.ascii) return static_cast<unsigned char>(buf.data()[index]);
  const char* p = buf.data() + scalar_byte_offset(buf, index);
  return decode_utf8(p);
}

// The view borrows the buffer's bytes and holds no reference, so the buffer must outlive it. begin
// must not exceed end, or the unsigned length would wrap.
std::string_view scalar_slice(StrBuf& buf, uint32_t begin, uint32_t end) {
  uint32_t b = scalar_byte_offset(buf, begin);
  uint32_t e = scalar_byte_offset(buf, end);
  return {buf.data() + b, e - b};
}

uint32_t hash_text(std::string_view text, uint64_t seed) {
  charge_text_work(text.size());
  const char* p = text.data();
  size_t n = text.size();
  // Mixing in the length separates texts that differ only in trailing zero bytes, which the
  // zero-padded tail would make alike.
  uint64_t h = seed ^ (n * 0x9E3779B97F4A7C15ull);
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = mix(h ^ w, 0xBF58476D1CE4E5B9ull);
    p += 8;
    n -= 8;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, p, n);
  h = mix(h ^ tail ^ 0xA0761D6478BD642Full, 0x94D049BB133111EBull);
  auto r = static_cast<uint32_t>(h ^ (h >> 32));
  // Zero is reserved for a hash not yet stored, so a zero result becomes 1.
  return r != 0 ? r : 1;
}

int compare_text(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  charge_text_work(n);
  // memcmp compares unsigned bytes, and for UTF-8 that is code-point order. If one text is a
  // prefix of the other, the shorter sorts first.
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool strings_equal(const StrBuf& a, const StrBuf& b) {
  if (&a == &b) return true;
  if (a.len != b.len) return false;
  // Two stored hashes must come from the same seed, since a difference is taken as proof that the
  // texts differ. Equal hashes prove nothing, so the bytes are still compared.
  if (a.hash != 0 && b.hash != 0 && a.hash != b.hash) return false;
  charge_text_work(a.len);
  return std::memcmp(a.data(), b.data(), a.len) == 0;
}

}  // namespace fenk_js_engine::value
