// The element codec, the buffer records of the store and the buffer ceiling.

#include "typed_array/typed_array.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/memory_meter.h"
#include "fenk_js_engine/object.h"

namespace fenk_js_engine::typed_array {
namespace {

using K = TypedArrayKind;

// Writes x at offset 0 and reads it back with the same kind and byte order, so the result shows
// both conversions at once. Eight bytes fit the widest kind, and the 0xAA fill makes a byte that
// set_value fails to write show up in the number read, where a zero fill could hide it.
double round_trip(K kind, double x) {
  std::vector<uint8_t> bytes(8, 0xAA);
  set_value(bytes, 0, kind, false, ElementValue::num(x));
  ElementValue v = get_value(bytes, 0, kind, false);
  EXPECT_FALSE(v.is_bigint());
  return v.number;
}

// One row of the conversion table: written goes into the element, and read is the double expected
// back after the stored value is widened again.
struct NumberCase {
  K kind;
  double written;
  double read;
};

// Integer kinds drop the fraction and then wrap modulo their width: 200 in Int8 is 200 - 256 =
// -56, and -129 is -129 + 256 = 127. Uint8Clamped limits to 0..255 instead and rounds ties to
// even, so 2.5 gives 2 but 3.5 gives 4. Float kinds round to the nearest value they can hold, ties
// to even.
TEST(TypedArrayCodec, NumberConversionsWrapClampAndRound) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The Float16 overflow rows sit on both sides of a tie. The largest finite half is 65504 and the
  // step there is 32, so 65520 is the midpoint to the next step and goes to infinity, while 65519
  // is still nearer to 65504.
  const NumberCase cases[] = {
      {K::Int8, 200, -56},
      {K::Int8, -129, 127},
      {K::Int8, 1.9, 1},
      {K::Int8, -1.9, -1},
      {K::Int8, nan, 0},
      {K::Int8, inf, 0},
      {K::Int8, 1e300, 0},  // 1e300 is a multiple of 2^8
      {K::Uint8, -1, 255},
      {K::Uint8, 256, 0},
      {K::Uint8, 257.7, 1},
      {K::Uint8Clamped, 2.5, 2},
      {K::Uint8Clamped, 3.5, 4},
      {K::Uint8Clamped, 2.51, 3},
      {K::Uint8Clamped, 0.5, 0},
      {K::Uint8Clamped, 1.5, 2},
      {K::Uint8Clamped, 254.5, 254},
      {K::Uint8Clamped, -1, 0},
      {K::Uint8Clamped, 300, 255},
      {K::Uint8Clamped, inf, 255},
      {K::Uint8Clamped, -inf, 0},
      {K::Uint8Clamped, nan, 0},
      {K::Int16, 32768, -32768},
      {K::Int16, -32769, 32767},
      {K::Uint16, -1, 65535},
      {K::Uint16, 65536 + 7, 7},
      {K::Int32, 4294967296.0 + 5, 5},
      {K::Int32, 2147483648.0, -2147483648.0},
      {K::Int32, -2147483649.0, 2147483647.0},
      {K::Int32, 1e20, 1661992960},  // 1e20 mod 2^32
      {K::Uint32, -1, 4294967295.0},
      {K::Uint32, -inf, 0},
      {K::Uint32, 9007199254740993.0, 0},  // 2^53 + 1 rounds to 2^53 as a double
      {K::Float32, 0.1, static_cast<double>(0.1f)},
      {K::Float32, 3.4028235677973366e38, inf},  // 2^128 - 2^103: the tie rounds up
      {K::Float32, 3.4028235677973362e38, 3.4028234663852886e38},  // just below: FLT_MAX
      {K::Float32, -1e300, -inf},
      {K::Float32, 1e-50, 0},
      {K::Float64, 0.1, 0.1},
      {K::Float64, -inf, -inf},
      {K::Float16, 65520, inf},
      {K::Float16, 65519, 65504},
      {K::Float16, -65520, -inf},
      {K::Float16, 0x1p-24, 0x1p-24},
      {K::Float16, 0x1p-25, 0},                      // halfway to the smallest subnormal: even
      {K::Float16, 0x1.0000000000001p-25, 0x1p-24},  // just above halfway
      {K::Float16, 0x1.8p-24, 0x1p-23},              // 1.5 units: ties to even (2)
      {K::Float16, 0x1.ffcp-15, 0x1p-14},        // 1023.5 units: rounds up to the smallest normal
      {K::Float16, 0x1.ff8p-15, 0x1.ff8p-15},    // 1023 units: the largest subnormal
      {K::Float16, 1.0009765625, 1.0009765625},  // 1 + 2^-10 exact
      {K::Float16, 1.00048828125, 1},            // 1 + 2^-11: tie to even
      {K::Float16, 1.00146484375, 1.001953125},  // 1 + 3 * 2^-11: tie to even (up)
      {K::Float16, 1e-30, 0},
      {K::Float16, 5e-324, 0},  // a double subnormal
  };
  for (const auto& c : cases) {
    double got = round_trip(c.kind, c.written);
    // The bit patterns are compared because == treats 0 and -0 as equal. A row that expects 0
    // therefore fails if the codec returns -0, for example for the -0.5 style of truncation to
    // zero.
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(c.read))
        << "kind " << int(c.kind) << " wrote " << c.written << " read " << got << " want "
        << c.read;
  }
}

TEST(TypedArrayCodec, NegativeZeroAndNaN) {
  // -0 survives the float kinds and becomes +0 in the integer kinds.
  for (K k : {K::Float16, K::Float32, K::Float64}) {
    double z = round_trip(k, -0.0);
    // z == 0 holds for either zero, so signbit is what tells them apart.
    EXPECT_TRUE(z == 0 && std::signbit(z)) << int(k);
  }
  for (K k : {K::Int8, K::Uint8, K::Uint8Clamped, K::Int16, K::Uint16, K::Int32, K::Uint32}) {
    double z = round_trip(k, -0.0);
    EXPECT_TRUE(z == 0 && !std::signbit(z)) << int(k);
  }
  // NaN is written as the quiet NaN of each width and reads back as NaN.
  std::vector<uint8_t> b(8);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  set_value(b, 0, K::Float16, false, ElementValue::num(nan));
  // The flag false means low byte first, so b[0] is the low half of the 16 bits. In 0x7E00 the
  // five exponent bits and the top mantissa bit are set.
  EXPECT_EQ(b[0] | (b[1] << 8), 0x7E00);
  set_value(b, 0, K::Float16, false, ElementValue::num(-nan));
  // The sign of the NaN is kept: 0x7E00 with the sign bit 0x8000 added is 0xFE00.
  EXPECT_EQ(b[0] | (b[1] << 8), 0xFE00);
  // With the flag true the high byte comes first, so 0x7FC00000 is laid out as 7F C0 00 00.
  set_value(b, 0, K::Float32, true, ElementValue::num(nan));
  EXPECT_EQ((std::vector<uint8_t>{b[0], b[1], b[2], b[3]}),
            (std::vector<uint8_t>{0x7F, 0xC0, 0x00, 0x00}));
  // Foreign NaN payloads read as NaN in every float kind.
  const uint8_t f64_signalling[8] = {1, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  // Read low byte first, these bytes are 0x7FF0000000000001: a full exponent and a nonzero
  // mantissa with the quiet bit clear, which set_value does not produce from the NaNs above.
  EXPECT_TRUE(std::isnan(get_value(f64_signalling, 0, K::Float64, false).number));
  const uint8_t f32_payload[4] = {1, 0, 0x80, 0xFF};
  EXPECT_TRUE(std::isnan(get_value(f32_payload, 0, K::Float32, false).number));
  const uint8_t f16_payload[2] = {0x01, 0x7C};
  EXPECT_TRUE(std::isnan(get_value(f16_payload, 0, K::Float16, false).number));
  // 0xFC00 has the full exponent too, but a zero mantissa, so it must read as minus infinity. The
  // mantissa decides between this case and the NaN above it.
  const uint8_t f16_inf[2] = {0x00, 0xFC};
  EXPECT_EQ(get_value(f16_inf, 0, K::Float16, false).number,
            -std::numeric_limits<double>::infinity());
}

// The loop runs over the finite patterns 0 to 0x7BFF; 0x7C00 is infinity. Increasing patterns are
// increasing values, even from the largest subnormal 0x03FF to the smallest normal 0x0400, so h +
// 1 is the next value up.
TEST(TypedArrayCodec, Float16BitsMatchAnExhaustiveReference) {
  // Every half value converts back to its own bits, and every midpoint between two
  // neighbours rounds to the even one.
  for (uint32_t h = 0; h < 0x7C00; ++h) {
    double v = f16_bits_to_f64(static_cast<uint16_t>(h));
    ASSERT_EQ(f64_to_f16_bits(v), h);
    // The negative half differs only in the sign bit. For h = 0 this also checks that -0 becomes
    // 0x8000.
    ASSERT_EQ(f64_to_f16_bits(-v), h | 0x8000);
    // The last finite pattern, 0x7BFF, has no finite neighbour above it, so its midpoint is left
    // to the 65520 row of the table test.
    if (h + 1 < 0x7C00) {
      // The midpoint is exact: it needs one bit more than a half's 11 significant bits, far fewer
      // than a double holds.
      double mid = (v + f16_bits_to_f64(static_cast<uint16_t>(h + 1))) / 2;
      // For h = 1 the neighbours are 1 and 2 units of 2^-24. The midpoint of 1.5 units must give
      // pattern 2, the even one.
      uint16_t even = (h & 1) == 0 ? h : h + 1;
      ASSERT_EQ(f64_to_f16_bits(mid), even) << h;
      // One double step off the tie must decide the rounding by itself. A conversion that went
      // through float first would lose that step, see a tie again and pick the even neighbour,
      // which is wrong for one of these two checks.
      ASSERT_EQ(f64_to_f16_bits(std::nextafter(mid, 0.0)), h) << h;
      ASSERT_EQ(f64_to_f16_bits(std::nextafter(mid, 1e9)), h + 1) << h;
    }
  }
}

TEST(TypedArrayCodec, BigIntKindsWrapAroundAt64Bits) {
  std::vector<uint8_t> b(8);
  set_value(b, 0, K::BigInt64, false, ElementValue::bigint(bigint::BigInt::from_i128(-1)));
  EXPECT_EQ(*get_value(b, 0, K::BigInt64, false).big.to_i128(), -1);
  // The same eight 0xFF bytes read as 2^64 - 1 in the unsigned kind. The comparison goes through
  // 128 bits because that value does not fit a signed 64-bit integer.
  EXPECT_EQ(*get_value(b, 0, K::BigUint64, false).big.to_i128(), 18446744073709551615ull);
  // 2^64 + 3 keeps its low 64 bits; -(2^64 + 3) is their two's complement.
  bigint::BigInt big = bigint::BigInt::from_i128((bigint::Int128{1} << 64) + 3);
  set_value(b, 0, K::BigUint64, false, ElementValue::bigint(big));
  EXPECT_EQ(*get_value(b, 0, K::BigUint64, false).big.to_i128(), 3);
  set_value(b, 0, K::BigInt64, false, ElementValue::bigint(bigint::BigInt::neg(big)));
  // The low 64 bits of -(2^64 + 3) are 2^64 - 3, which is -3 when read as signed.
  EXPECT_EQ(*get_value(b, 0, K::BigInt64, false).big.to_i128(), -3);
  // 2^63 reads as the most negative signed value.
  set_value(b, 0, K::BigUint64, false,
            ElementValue::bigint(bigint::BigInt::from_u64(uint64_t{1} << 63)));
  EXPECT_EQ(*get_value(b, 0, K::BigInt64, false).big.to_i128(), -(bigint::Int128{1} << 63));
  // A Number writes nothing to a BigInt kind; a BigInt writes 0 to a Number kind.
  set_value(b, 0, K::BigInt64, false, ElementValue::num(5));
  // The bytes must still be those of 2^63 from the write before, so this check depends on the
  // order of the writes.
  EXPECT_EQ(*get_value(b, 0, K::BigInt64, false).big.to_i128(), -(bigint::Int128{1} << 63));
  set_value(b, 0, K::Int32, false, ElementValue::bigint(bigint::BigInt::from_u64(7)));
  EXPECT_EQ(get_value(b, 0, K::Int32, false).number, 0);
}

TEST(TypedArrayCodec, ByteOrderAndBounds) {
  std::vector<uint8_t> b(6);
  // Offset 1 is not a multiple of the element size: the codec takes byte offsets and needs no
  // alignment. Bytes 0 and 5 stay 0, which shows that just four bytes were written.
  set_value(b, 1, K::Uint32, true, ElementValue::num(0x01020304));
  EXPECT_EQ(b, (std::vector<uint8_t>{0, 1, 2, 3, 4, 0}));
  EXPECT_EQ(get_value(b, 1, K::Uint32, false).number, 0x04030201);
  EXPECT_EQ(get_value(b, 1, K::Uint16, true).number, 0x0102);
  // An element that would end past the bytes reads 0 and writes nothing, whatever the
  // index (no wrap-around of index + size).
  for (uint64_t at : {uint64_t{3}, uint64_t{6}, uint64_t{7}, ~uint64_t{0}, ~uint64_t{0} - 2}) {
    // Index 3 would end at 7, past the 6 bytes. For ~0 - 2, index + 4 wraps round to 1, so a plain
    // test of that sum against the size would let it through.
    EXPECT_EQ(get_value(b, at, K::Uint32, false).number, 0);
    EXPECT_TRUE(get_value(b, at, K::BigInt64, false).big.is_zero());
    set_value(b, at, K::Uint32, false, ElementValue::num(0xFFFFFFFF));
    set_value(b, at, K::Float64, false, ElementValue::num(1));
  }
  EXPECT_EQ(b, (std::vector<uint8_t>{0, 1, 2, 3, 4, 0}));
  // An empty span follows the same rule: even a one-byte element at index 0 does not fit.
  std::span<uint8_t> empty;
  set_value(empty, 0, K::Int8, false, ElementValue::num(1));
  EXPECT_EQ(get_value(empty, 0, K::Int8, false).number, 0);
}

}  // namespace
}  // namespace fenk_js_engine::typed_array

namespace fenk_js_engine::object {
namespace {

// Members are built in the order they are declared and destroyed in reverse, so meter must stay
// above heap: it is ready when the heap is given it and is still there when the heap goes.
struct Store {
  memory::MemoryMeter meter;
  ObjectHeap heap{meter, 0x1234567, 64};
};

TEST(ArrayBufferRecords, SizeLimitsAndResizing) {
  Store s;
  auto exact = s.heap.alloc_array_buffer(std::nullopt, kMaxArrayBufferBytes);
  ASSERT_TRUE(exact);
  EXPECT_EQ(s.heap.array_buffer_len(*exact), kMaxArrayBufferBytes);
  uint32_t before = s.heap.size();
  EXPECT_EQ(s.heap.alloc_array_buffer(std::nullopt, kMaxArrayBufferBytes + 1).error(),
            HeapError::InvalidArrayBufferLength);
  // The initial length 8 exceeds the maximum 4. The next call passes a valid length of 0, so there
  // the maximum alone causes the refusal.
  EXPECT_EQ(s.heap.alloc_resizable_array_buffer(std::nullopt, 8, 4).error(),
            HeapError::InvalidArrayBufferLength);
  EXPECT_EQ(s.heap.alloc_resizable_array_buffer(std::nullopt, 0, kMaxArrayBufferBytes + 1).error(),
            HeapError::InvalidArrayBufferLength);
  EXPECT_EQ(s.heap.size(), before);  // no object for a refused buffer

  ObjId fixed = *s.heap.alloc_array_buffer(std::nullopt, 4);
  EXPECT_FALSE(s.heap.resize_array_buffer(fixed, 8));
  EXPECT_EQ(s.heap.array_buffer_max_byte_len(fixed), std::nullopt);

  ObjId r = *s.heap.alloc_resizable_array_buffer(std::nullopt, 4, 16);
  EXPECT_EQ(s.heap.array_buffer_max_byte_len(r), 16u);
  (*s.heap.array_buffer_bytes_mut(r))[3] = 9;
  // Growing keeps the old bytes, so the 9 stays at index 3, and fills the new ones with zero. The
  // bytes are fetched again after the resize instead of reusing a span taken before it.
  EXPECT_TRUE(s.heap.resize_array_buffer(r, 10));
  auto grown = *s.heap.array_buffer_bytes(r);
  EXPECT_EQ(std::vector<uint8_t>(grown.begin(), grown.end()),
            (std::vector<uint8_t>{0, 0, 0, 9, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(s.heap.resize_array_buffer(r, 2));
  EXPECT_EQ(s.heap.array_buffer_len(r), 2u);
  // Zero is an ordinary length, not a detached state: the buffer can grow again from it.
  EXPECT_TRUE(s.heap.resize_array_buffer(r, 0));
  EXPECT_TRUE(s.heap.resize_array_buffer(r, 3));
  auto again = *s.heap.array_buffer_bytes(r);
  EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), (std::vector<uint8_t>{0, 0, 0}));

  // An object that is not a buffer gets an empty or false result from these calls, so they can
  // also be used to ask whether an id names a buffer.
  ObjId plain = s.heap.alloc(kNoProto);
  EXPECT_EQ(s.heap.array_buffer_len(plain), std::nullopt);
  EXPECT_FALSE(s.heap.array_buffer_bytes(plain));
  EXPECT_FALSE(s.heap.resize_array_buffer(plain, 1));
}

TEST(ArrayBufferRecords, TrackingViewLengthFollowsTheBuffer) {
  Store s;
  ObjId b = *s.heap.alloc_resizable_array_buffer(std::nullopt, 10, 64);
  // A view without a length tracks its buffer, and its length is worked out at each query: (10 -
  // 4) / 4 is 1 with two spare bytes dropped, and after growth (20 - 4) / 4 is 4.
  ObjId t = s.heap.alloc_typed_array(std::nullopt, b, 4, std::nullopt,
                                     static_cast<uint8_t>(typed_array::TypedArrayKind::Int32));
  EXPECT_EQ(s.heap.typed_array_info(t).length, 1u);
  s.heap.resize_array_buffer(b, 20);
  EXPECT_EQ(s.heap.typed_array_info(t).length, 4u);
  s.heap.resize_array_buffer(b, 3);
  EXPECT_EQ(s.heap.typed_array_info(t).length, 0u);  // the buffer ends before the offset
  ObjId fixed = s.heap.alloc_typed_array(std::nullopt, b, 0, 7, 9);
  EXPECT_EQ(s.heap.typed_array_info(fixed).length, 7u);  // as stored; bounds are the callers'
  // The id here is the buffer itself, not a view. The call still returns a record, with kind 12.
  EXPECT_EQ(s.heap.typed_array_info(b).kind, 12);
  // Only the flag is set, and the buffer still had 3 bytes. The flag alone must therefore make the
  // tracked length 0, hide the bytes and refuse a resize to 8, which is within the maximum of 64.
  s.heap.internal_as<ArrayBufferSlot>(b, InternalKind::ArrayBuffer)->detached = 1;
  EXPECT_EQ(s.heap.typed_array_info(t).length, 0u);
  // A detached buffer reports length 0, unlike a plain object, which reports no length at all.
  EXPECT_EQ(s.heap.array_buffer_len(b), 0u);
  EXPECT_FALSE(s.heap.array_buffer_bytes(b));
  EXPECT_FALSE(s.heap.resize_array_buffer(b, 8));
}

}  // namespace
}  // namespace fenk_js_engine::object

namespace fenk_js_engine::interpreter {
namespace {

// The charge is a running total for the interpreter: 60 + 30 + 10 reaches the ceiling of 100
// exactly, and the next single byte is refused with a fatal error rather than a thrown one.
TEST(ArrayBufferCeiling, ATotalEqualToTheCeilingPassesAndOneByteMoreEndsTheRun) {
  Interpreter in;
  in.begin_run();
  in.max_array_buffer_bytes = 100;
  ASSERT_TRUE(in.alloc_array_buffer_metered(60));
  ObjId r = *in.alloc_resizable_array_buffer_metered(30, 1000);  // the maximum is not charged
  ASSERT_TRUE(in.alloc_array_buffer_metered(10));
  EXPECT_EQ(in.array_buffer_bytes, 100u);
  uint32_t objects = in.heap.size();
  auto over = in.alloc_array_buffer_metered(1);
  ASSERT_FALSE(over);
  EXPECT_TRUE(over.error().is_fatal());
  EXPECT_EQ(over.error().message(), kArrayBufferLimitText);
  EXPECT_EQ(in.heap.size(), objects);  // nothing allocated
  EXPECT_EQ(in.array_buffer_bytes, 100u);
  // Growth is charged before the bytes exist; a shrink is free and refunds nothing.
  auto grow = in.resize_array_buffer_metered(r, 31);
  // 31 is far below this buffer's maximum of 1000, so the refusal comes from the ceiling: one more
  // byte would make the total 101.
  ASSERT_FALSE(grow);
  EXPECT_EQ(grow.error().message(), kArrayBufferLimitText);
  EXPECT_EQ(in.heap.array_buffer_len(r), 30u);
  ASSERT_TRUE(in.resize_array_buffer_metered(r, 5));
  EXPECT_EQ(in.array_buffer_bytes, 100u);
  // Growth is counted from the current length, 5, not from the largest length the buffer has had.
  // Going back to 6 needs one new byte, and the total is still 100.
  EXPECT_FALSE(in.resize_array_buffer_metered(r, 6));
}

TEST(ArrayBufferCeiling, AHugeRequestUnderASmallCeilingAllocatesNothing) {
  Interpreter in;
  in.begin_run();
  in.max_array_buffer_bytes = 1 << 20;
  // Comparing the meter before and after shows that the ceiling is checked before memory is taken,
  // not after a buffer has been made and dropped.
  uint64_t held = in.meter.used();
  auto r = in.alloc_array_buffer_metered(object::kMaxArrayBufferBytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), kArrayBufferLimitText);
  EXPECT_EQ(in.meter.used(), held);
  // Above the store's limit the RangeError comes first, whatever the ceiling.
  auto too_long = in.alloc_array_buffer_metered(object::kMaxArrayBufferBytes + 1);
  ASSERT_FALSE(too_long);
  // A length over the store's limit gives a thrown error, while passing the ceiling is fatal, so
  // the order of the two checks decides which kind the caller sees.
  EXPECT_TRUE(too_long.error().is_thrown());
  EXPECT_EQ(too_long.error().message(), "Invalid ArrayBuffer length");
  auto bad_max = in.alloc_resizable_array_buffer_metered(8, 4);
  ASSERT_FALSE(bad_max);
  EXPECT_EQ(bad_max.error().message(), "Invalid ArrayBuffer length");
  EXPECT_EQ(in.array_buffer_bytes, 0u);
}

TEST(ArrayBufferCeiling, CopyAndDetachChargesTheNewBufferAndDetachesTheOld) {
  Interpreter in;
  in.begin_run();
  in.max_array_buffer_bytes = 30;
  ObjId b = *in.alloc_array_buffer_metered(8);
  (*in.heap.array_buffer_bytes_mut(b))[0] = 42;
  (*in.heap.array_buffer_bytes_mut(b))[7] = 7;
  JsValue four = JsValue::number(4);
  // The new length 4 is below the old 8, so only the first four bytes are copied and the 7 at the
  // end is lost. The string names the method in error messages.
  auto moved = in.array_buffer_copy_and_detach(JsValue::object(b), &four, true, "transfer");
  ASSERT_TRUE(moved);
  auto bytes = *in.heap.array_buffer_bytes(*moved);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), (std::vector<uint8_t>{42, 0, 0, 0}));
  EXPECT_EQ(in.heap.array_buffer_len(b), 0u);
  EXPECT_FALSE(in.heap.array_buffer_bytes(b));
  // The old 8 bytes stay in the total after the detach: 8 + 4 = 12.
  EXPECT_EQ(in.array_buffer_bytes, 12u);
  // A null length pointer means that no new length was given. The source is detached by now, so
  // the call fails.
  auto again = in.array_buffer_copy_and_detach(JsValue::object(b), nullptr, true, "transfer");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(),
            "ArrayBuffer.prototype.transfer called on a detached ArrayBuffer");
  auto not_buffer =
      in.array_buffer_copy_and_detach(JsValue::number(1), nullptr, false, "transferToFixedLength");
  EXPECT_EQ(not_buffer.error().message(),
            "ArrayBuffer.prototype.transferToFixedLength called on a non-object");
  ObjId r = *in.alloc_resizable_array_buffer_metered(2, 6);
  JsValue seven = JsValue::number(7);
  // With true the requested 7 is held against the source's maximum of 6 and refused. The refusal
  // leaves r attached, which the next call relies on.
  auto past_max = in.array_buffer_copy_and_detach(JsValue::object(r), &seven, true, "transfer");
  EXPECT_EQ(past_max.error().message(), "Invalid ArrayBuffer length");
  // With false the result is a fixed buffer, so the source's maximum does not limit it and 7 is
  // accepted.
  auto fixed =
      in.array_buffer_copy_and_detach(JsValue::object(r), &seven, false, "transferToFixedLength");
  ASSERT_TRUE(fixed);
  EXPECT_EQ(in.heap.array_buffer_max_byte_len(*fixed), std::nullopt);
  EXPECT_EQ(in.array_buffer_bytes, 21u);  // 8 + 4 + 2 + 7: refusals charge nothing
}

// Over 16 bytes the tracking view holds (16 - 4) / 4 = 3 elements, so 0 to 2 are valid. The fixed
// view covers bytes 8 to 15, so 0 and 1 are. An index must be a whole number and not -0, and an
// object that is not a view has no valid index.
TEST(IsValidIntegerIndex, IndicesOfFixedAndTrackingViews) {
  Interpreter in;
  in.begin_run();
  ObjId b = *in.alloc_resizable_array_buffer_metered(16, 32);
  ObjId tracking = in.heap.alloc_typed_array(std::nullopt, b, 4, std::nullopt, 5);  // Int32
  ObjId fixed = in.heap.alloc_typed_array(std::nullopt, b, 8, 2, 5);
  struct Case {
    ObjId view;
    double index;
    bool valid;
  } cases[] = {
      {tracking, 0, true},    {tracking, 2, true},
      {tracking, 3, false},   {tracking, -0.0, false},
      {tracking, 1.5, false}, {tracking, -1, false},
      {tracking, NAN, false}, {tracking, INFINITY, false},
      {fixed, 1, true},       {fixed, 2, false},
      {b, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in.is_valid_integer_index(c.view, c.index), c.valid) << c.view << " " << c.index;
  }
  // Shrinking the buffer below the fixed view puts every index of it out of bounds.
  ASSERT_TRUE(in.resize_array_buffer_metered(b, 12));
  // Index 0 would need only bytes 8 to 11, which still exist, but the fixed view as a whole ends
  // at 16 and the buffer now ends at 12. The tracking view just shrinks to (12 - 4) / 4 = 2
  // elements.
  EXPECT_FALSE(in.is_valid_integer_index(fixed, 0));
  EXPECT_TRUE(in.is_valid_integer_index(tracking, 1));
  EXPECT_FALSE(in.is_valid_integer_index(tracking, 2));
  in.heap.internal_as<object::ArrayBufferSlot>(b, object::InternalKind::ArrayBuffer)->detached = 1;
  EXPECT_FALSE(in.is_valid_integer_index(tracking, 0));
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
