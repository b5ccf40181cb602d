#pragma once
// JsValue: the one value type of the engine. Sixteen bytes: a one-byte tag, one spare byte
// and one spare 32-bit word that containers may use for their own data (property keys and
// attributes, binding states), and an eight-byte payload. Strings and BigInts point at immutable
// reference-counted buffers, so copying a value never copies text or limbs.

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

namespace fenk_js_engine {

namespace bigint {
class BigInt;
}

namespace value {

/// Index of an object in the object store.
using ObjId = uint32_t;

/// The variants of a value, in the language's order. `Empty` never reaches script code:
/// it marks holes and absent slots inside engine tables.
enum class JsType : uint8_t {
  Undefined,
  Null,
  Bool,
  Number,
  Str,
  Function,
  Object,
  Symbol,
  BigInt,
  Empty,
};

/// A string buffer: UTF-8 bytes with their cached byte length, Unicode scalar count,
/// all-ASCII flag and hash. Immutable while shared; `s += x` may append in place only when
/// the buffer has a single owner. Created through `js_string.h`.
///
/// The header is 32 bytes: every string a run keeps pays for it, and most strings are
/// short. One word serves both the resource the buffer came from and the sparse index of
/// a non-ASCII string, which few strings ever get: it holds the resource itself, or, with
/// its low bit set, the index's block, which begins with the resource.
struct StrBuf {
  uint32_t refs;   ///< owners; freed at zero
  uint32_t len;    ///< bytes
  uint32_t count;  ///< Unicode scalar values
  uint32_t cap;    ///< byte capacity of the data that follows
  uint32_t hash;   ///< 0 until computed (a computed hash is never 0)
  uint8_t ascii;   ///< 1 when every byte is ASCII
  uintptr_t home;  ///< the resource, or the tagged sparse-index block (see above)
  static constexpr uintptr_t kIndexed = 1;
  bool has_sparse() const { return (home & kIndexed) != 0; }
  /// Where this buffer (and its index) came from.
  std::pmr::memory_resource* res() const {
    if (has_sparse()) return *reinterpret_cast<std::pmr::memory_resource* const*>(home - kIndexed);
    return reinterpret_cast<std::pmr::memory_resource*>(home);
  }
  /// The sparse index (byte offset of every 64th scalar, then a cursor); has_sparse().
  uint32_t* sparse() const {
    return reinterpret_cast<uint32_t*>(home - kIndexed + sizeof(std::pmr::memory_resource*));
  }
  char* data() { return reinterpret_cast<char*>(this + 1); }
  const char* data() const { return reinterpret_cast<const char*>(this + 1); }
  std::string_view view() const { return {data(), len}; }
};

static_assert(sizeof(StrBuf) == 32);

/// An engine value. Copies share strings and BigInts; every other payload is an index.
class JsValue {
 public:
  JsValue() noexcept : tag_(JsType::Undefined), aux_(0), word_(0) { u_.bits = 0; }
  JsValue(const JsValue& o) noexcept : tag_(o.tag_), aux_(0), word_(0) {
    u_.bits = o.u_.bits;
    retain();
  }
  JsValue(JsValue&& o) noexcept : tag_(o.tag_), aux_(0), word_(0) {
    u_.bits = o.u_.bits;
    o.tag_ = JsType::Undefined;
  }
  /// Assignment replaces tag and payload; the spare byte and word stay the destination's own.
  JsValue& operator=(const JsValue& o) noexcept {
    if (this != &o) {
      o.retain();
      release();
      tag_ = o.tag_;
      u_.bits = o.u_.bits;
    }
    return *this;
  }
  JsValue& operator=(JsValue&& o) noexcept {
    if (this != &o) {
      release();
      tag_ = o.tag_;
      u_.bits = o.u_.bits;
      o.tag_ = JsType::Undefined;
    }
    return *this;
  }
  ~JsValue() { release(); }

  static JsValue undefined() { return JsValue(); }
  static JsValue null() { return with_tag(JsType::Null, 0); }
  static JsValue empty() { return with_tag(JsType::Empty, 0); }
  /// An `Empty` value carrying raw bits, for engine tables that pack their own data.
  static JsValue empty_bits(uint64_t bits) {
    JsValue v;
    v.tag_ = JsType::Empty;
    v.u_.bits = bits;
    return v;
  }
  static JsValue boolean(bool b) { return with_tag(JsType::Bool, b ? 1 : 0); }
  static JsValue number(double d) {
    JsValue v;
    v.tag_ = JsType::Number;
    v.u_.num = d;
    return v;
  }
  static JsValue function(uint32_t index) { return with_tag(JsType::Function, index); }
  static JsValue object(ObjId id) { return with_tag(JsType::Object, id); }
  static JsValue symbol(uint32_t index) { return with_tag(JsType::Symbol, index); }
  /// Takes over one reference of `buf`.
  static JsValue adopt_string(StrBuf* buf) {
    JsValue v;
    v.tag_ = JsType::Str;
    v.u_.str = buf;
    return v;
  }
  /// A BigInt value; the value shares the BigInt's limbs.
  static JsValue bigint(bigint::BigInt b);

  JsType type() const { return tag_; }
  bool is_undefined() const { return tag_ == JsType::Undefined; }
  bool is_null() const { return tag_ == JsType::Null; }
  bool is_nullish() const { return tag_ == JsType::Undefined || tag_ == JsType::Null; }
  bool is_bool() const { return tag_ == JsType::Bool; }
  bool is_number() const { return tag_ == JsType::Number; }
  bool is_string() const { return tag_ == JsType::Str; }
  bool is_function() const { return tag_ == JsType::Function; }
  bool is_object() const { return tag_ == JsType::Object; }
  bool is_symbol() const { return tag_ == JsType::Symbol; }
  bool is_bigint() const { return tag_ == JsType::BigInt; }
  bool is_empty() const { return tag_ == JsType::Empty; }
  /// An `Object` or a `Function`: a value that carries properties of its own.
  bool is_object_like() const { return tag_ == JsType::Object || tag_ == JsType::Function; }
  bool is_primitive() const { return !is_object_like(); }

  bool as_bool() const { return u_.id != 0; }
  double as_number() const { return u_.num; }
  uint32_t as_function() const { return u_.id; }
  ObjId as_object() const { return u_.id; }
  uint32_t as_symbol() const { return u_.id; }
  StrBuf* str_buf() const { return u_.str; }
  std::string_view as_string() const { return u_.str->view(); }
  /// The BigInt (BigInt values only): one more share of the limbs the payload word holds.
  bigint::BigInt as_bigint() const;

  /// The spare byte and word: free for the container that holds the value. A new value
  /// (copied or moved ones too) starts with both zero.
  uint8_t aux() const { return aux_; }
  void set_aux(uint8_t a) { aux_ = a; }
  uint32_t word() const { return word_; }
  void set_word(uint32_t w) { word_ = w; }

  /// The variant's `typeof` text.
  std::string_view type_of() const;
  /// ToBoolean.
  bool to_boolean() const;
  /// The display text that needs no interpreter and never runs script code.
  std::string to_js_string() const;
  /// Internal diagnostics only: the variant's name and its payload.
  std::string debug_text() const;

  /// Raw payload bits (identity of the payload, for tables keyed by value).
  uint64_t payload_bits() const { return u_.bits; }

 private:
  static JsValue with_tag(JsType t, uint32_t id) {
    JsValue v;
    v.tag_ = t;
    v.u_.bits = id;
    return v;
  }
  void retain() const {
    if (tag_ == JsType::Str) {
      ++u_.str->refs;
    } else if (tag_ == JsType::BigInt) {
      retain_big();
    }
  }
  void release() {
    if (tag_ == JsType::Str) {
      if (--u_.str->refs == 0) free_string(u_.str);
    } else if (tag_ == JsType::BigInt) {
      release_big();
    }
  }
  void retain_big() const;
  void release_big();
  static void free_string(StrBuf* buf);

  JsType tag_;
  uint8_t aux_;
  uint32_t word_;
  union {
    uint64_t bits;
    double num;
    uint32_t id;
    StrBuf* str;
  } u_;
};

static_assert(sizeof(JsValue) == 16, "JsValue must stay 16 bytes");

/// Number::toString(x) for radix 10.
std::string number_to_string(double x);
/// Writes number_to_string(x) into `out` (at least 32 bytes) and returns its length.
size_t number_to_chars(double x, char* out);
/// StringToNumber; NaN for a text that is no number.
double string_to_number(std::string_view text);
/// A primitive turned into a number without running script code: null 0, booleans 0/1,
/// strings by StringToNumber, everything else (undefined, Symbols, objects) NaN.
double quiet_number(const JsValue& v);

}  // namespace value

using value::JsType;
using value::JsValue;
using value::ObjId;

}  // namespace fenk_js_engine
