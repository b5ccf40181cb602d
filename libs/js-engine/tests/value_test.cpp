/*
 * Tests the script value type, its reference-counted string buffers and the texts of script
 * errors. A string value points at a StrBuf that copies share, so the string tests watch the
 * reference count, the buffer address and the bytes held by the memory resource to tell sharing,
 * growing in place and copying apart. Indexing is by Unicode scalar over UTF-8 text, helped by a
 * sparse index that is built on demand and belongs to one buffer. The memory resource is declared
 * before the values that draw on it, so that it outlives them.
 */
#include "fenk_js_engine/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory_resource>
#include <string>

#include "fenk_js_engine/error.h"
#include "fenk_js_engine/memory_meter.h"
#include "value/js_string.h"

namespace fenk_js_engine::value {
namespace {

TEST(JsValue, SixteenBytesAndCheapCopies) {
  EXPECT_EQ(sizeof(JsValue), 16u);
  memory::MemoryMeter meter;
  JsValue s = make_string(&meter, "héllo");
  EXPECT_EQ(s.str_buf()->refs, 1u);
  {
    JsValue copy = s;
    EXPECT_EQ(copy.str_buf(), s.str_buf());
    EXPECT_EQ(s.str_buf()->refs, 2u);
  }
  EXPECT_EQ(s.str_buf()->refs, 1u);
  // é is one character in two UTF-8 bytes, so the length is 5 while the buffer holds 6.
  EXPECT_EQ(str_length(s), 5u);
  EXPECT_EQ(s.str_buf()->len, 6u);
}

// Negative zero prints without its sign, 1e21 is the point where JavaScript switches to exponent
// form, and a string is returned as it is, without added quotes or escapes.
TEST(JsValue, ToJsStringTable) {
  memory::MemoryMeter meter;
  struct Row {
    JsValue v;
    const char* text;
  } rows[] = {
      {JsValue::undefined(), "undefined"},
      {JsValue::null(), "null"},
      {JsValue::boolean(true), "true"},
      {JsValue::boolean(false), "false"},
      {JsValue::number(-0.0), "0"},
      {JsValue::number(1e21), "1e+21"},
      {make_string(&meter, "a \"b\""), "a \"b\""},
      {JsValue::function(3), "function () { [native code] }"},
      {JsValue::object(0), "[object Object]"},
      {JsValue::symbol(0), "Symbol()"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.v.to_js_string(), r.text);
}

TEST(JsValue, TypeOfAndToBoolean) {
  memory::MemoryMeter meter;
  EXPECT_EQ(JsValue::null().type_of(), "object");
  EXPECT_EQ(JsValue::object(1).type_of(), "object");
  EXPECT_EQ(JsValue::function(1).type_of(), "function");
  EXPECT_EQ(JsValue::symbol(1).type_of(), "symbol");
  EXPECT_EQ(make_string(&meter, "").type_of(), "string");
  // Only the empty string is false; "0" is true although it would convert to the number zero.
  EXPECT_FALSE(make_string(&meter, "").to_boolean());
  EXPECT_TRUE(make_string(&meter, "0").to_boolean());
  EXPECT_FALSE(JsValue::number(std::nan("")).to_boolean());
  EXPECT_FALSE(JsValue::number(-0.0).to_boolean());
  EXPECT_TRUE(JsValue::object(0).to_boolean());
  EXPECT_TRUE(JsValue::symbol(0).to_boolean());
  EXPECT_FALSE(JsValue::undefined().to_boolean());
}

TEST(JsString, AppendInPlaceOnlyForTheSoleOwner) {
  memory::MemoryMeter meter;
  JsValue s = make_string(&meter, "ab");
  StrBuf* first = s.str_buf();
  JsValue shared = s;
  // The last argument counts characters, not bytes: a later test passes 1 for the two-byte "ü".
  JsValue t = concat_strings(&meter, s, "c", 1);  // s and shared own the buffer
  EXPECT_NE(t.str_buf(), first);
  EXPECT_EQ(shared.as_string(), "ab");
  EXPECT_EQ(t.as_string(), "abc");
  // A sole owner grows in place with room to spare.
  JsValue u = std::move(t);
  int buffers = 0;
  for (int i = 0; i < 10000; ++i) {
    StrBuf* before = u.str_buf();
    // The move matters here too: passing a copy would leave a second owner, and every append would
    // then need a new buffer.
    u = concat_strings(&meter, std::move(u), "x", 1);
    buffers += u.str_buf() != before;
  }
  EXPECT_EQ(u.str_buf()->len, 10003u);
  // Starting from 3 bytes, eleven doublings give 6144 and twelve give 12288, the first size that
  // holds 10003.
  EXPECT_LE(buffers, 12);  // capacity doubles
}

TEST(JsString, ScalarIndexing) {
  memory::MemoryMeter meter;
  std::string text;
  // Mixes scalars of two, one and four bytes, so that a byte offset cannot be worked out from the
  // index by multiplication.
  for (int i = 0; i < 200; ++i) text += i % 3 == 0 ? "é" : i % 3 == 1 ? "a" : "😀";
  JsValue s = make_string(&meter, text);
  StrBuf& b = *s.str_buf();
  // Each emoji counts once, although it would take two UTF-16 units.
  EXPECT_EQ(b.count, 200u);
  EXPECT_FALSE(b.ascii);
  for (uint32_t i = 0; i < 200; ++i) {
    char32_t want = i % 3 == 0 ? U'é' : i % 3 == 1 ? U'a' : U'😀';
    ASSERT_EQ(scalar_at(b, i), want) << i;
  }
  // The end is exclusive: 1 to 3 selects scalars 1 and 2.
  EXPECT_EQ(scalar_slice(b, 1, 3), "a😀");
  // An index equal to the count is valid and gives the end of the text.
  EXPECT_EQ(scalar_byte_offset(b, 200), b.len);
}

// Counts the bytes it hands out that are not yet given back, and checks each return's
// size against its allocation.
class CountingResource final : public std::pmr::memory_resource {
 public:
  size_t outstanding = 0;
  std::map<void*, size_t> blocks;

 private:
  void* do_allocate(size_t bytes, size_t align) override {
    void* p = std::pmr::new_delete_resource()->allocate(bytes, align);
    blocks[p] = bytes;
    outstanding += bytes;
    return p;
  }
  void do_deallocate(void* p, size_t bytes, size_t align) override {
    // For a pointer that was never handed out, operator[] inserts a size of zero, so the
    // comparison reports that as well.
    EXPECT_EQ(blocks[p], bytes);
    blocks.erase(p);
    outstanding -= bytes;
    std::pmr::new_delete_resource()->deallocate(p, bytes, align);
  }
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override {
    // Equal only to itself, because each resource keeps its own record of blocks.
    return this == &o;
  }
};

TEST(JsString, ThirtyTwoByteHeaderAndTheSparseIndexComesBackWithItsBuffer) {
  CountingResource res;
  {
    // A short string takes its header and its text rounded up to eight bytes.
    JsValue s = make_string(&res, "hello");
    EXPECT_EQ(s.str_buf()->res(), &res);
    // "hello" has 5 bytes, which round up to 8.
    EXPECT_EQ(res.outstanding, 32u + 8u);
  }
  EXPECT_EQ(res.outstanding, 0u);
  std::string text;
  for (int i = 0; i < 300; ++i) text += i % 2 == 0 ? "é" : "z";
  // Three ways for an indexed buffer to end: plain destruction, an append in place, and an append
  // while shared.
  for (int how = 0; how < 3; ++how) {
    JsValue s = make_string(&res, text);
    StrBuf& b = *s.str_buf();
    const size_t plain = res.outstanding;
    // Holds on each pass only if the previous one gave back its index block as well as its buffer.
    EXPECT_EQ(plain, 32u + b.cap);
    EXPECT_FALSE(b.has_sparse());
    EXPECT_EQ(scalar_at(b, 257), U'z');  // builds the index: one block more
    EXPECT_TRUE(b.has_sparse());
    EXPECT_GT(res.outstanding, plain);
    // The buffer must still name its resource once the index exists, since both blocks have to go
    // back to it.
    EXPECT_EQ(b.res(), &res);
    if (how == 1) {
      // Appending in place drops the index; indexing again builds a new one.
      s = concat_strings(&res, std::move(s), "", 0);
      // Fetched anew, as s was reassigned and the earlier reference b may no longer be valid.
      StrBuf& grown = *s.str_buf();
      EXPECT_FALSE(grown.has_sparse());
      EXPECT_EQ(grown.res(), &res);
      EXPECT_EQ(scalar_at(grown, 300 - 2), U'é');
      EXPECT_TRUE(grown.has_sparse());
    }
    if (how == 2) {
      // A copy made by appending to a shared buffer has no index of its own yet.
      JsValue shared = s;
      JsValue t = concat_strings(&res, s, "ü", 1);
      EXPECT_FALSE(t.str_buf()->has_sparse());
      // The copy has 301 scalars with the new one at 300, while the shared original still ends at
      // 299.
      EXPECT_EQ(scalar_at(*t.str_buf(), 300), U'ü');
      EXPECT_EQ(scalar_at(*shared.str_buf(), 299), U'z');
    }
  }
  EXPECT_EQ(res.outstanding, 0u);
  EXPECT_TRUE(res.blocks.empty());
}

TEST(JsError, DisplayTexts) {
  memory::MemoryMeter meter;
  // The "Uncaught" prefix belongs to thrown errors; syntax and fatal errors carry their own label
  // instead.
  EXPECT_EQ(JsError::type_error("x is not a function").display(),
            "Uncaught TypeError: x is not a function");
  EXPECT_EQ(JsError::thrown(make_string(&meter, "boom")).display(), "Uncaught boom");
  EXPECT_EQ(JsError::thrown(JsValue::object(7)).display(), "Uncaught [object Object]");
  EXPECT_EQ(JsError::syntax("Unexpected token", {3, 7}).display(),
            "SyntaxError: Unexpected token (at 3..7)");
  EXPECT_EQ(JsError::fatal("step limit").display(), "Fatal: step limit");
  // The display text uses the JavaScript spelling URIError, while the debug text keeps the
  // enumerator's spelling, UriError.
  EXPECT_EQ(JsError::native(NativeErrorKind::UriError, "URI malformed").display(),
            "Uncaught URIError: URI malformed");
  EXPECT_EQ(JsError::native(NativeErrorKind::UriError, "m").debug_text(),
            "Thrown(Native { kind: UriError, message: \"m\" })");
  JsError copy = JsError::range_error("r");
  // A copied error has to keep both its thrown state and its native kind.
  JsError other = copy;
  EXPECT_TRUE(other.is_thrown());
  EXPECT_EQ(other.native_kind(), NativeErrorKind::RangeError);
}

}  // namespace
}  // namespace fenk_js_engine::value
