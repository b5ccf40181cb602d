/*
 * Checks how a script heap stores properties: the order keys come back in, what redefinition,
 * deletion and refused writes do, how tables keep their data while they grow or compact, and how
 * far a prototype walk goes. Tests typically build a fresh heap, allocate objects as ids, write
 * through define or set, then read back through the heap and from the raw table behind
 * obj(o).props. The objects of a heap share one interner, so its limit on distinct keys bounds a
 * whole test. The last two tests use the interner and its index parser directly.
 */
#include "fenk_js_engine/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fenk_js_engine/memory_meter.h"
#include "value/js_string.h"

namespace fenk_js_engine::object {
namespace {

using Keys = std::vector<std::string>;

// The meter comes first because the heap is built from it: members are constructed in declaration
// order and destroyed in reverse. The 64 is the limit on distinct keys, low enough to reach in a
// short loop.
struct Store {
  memory::MemoryMeter meter;
  ObjectHeap heap{meter, 0x1234567, 64};
};

// The flags are writable, enumerable and configurable, in that order; with all three set the
// property is like one created by set.
Property plain(double v) { return Property::data(JsValue::number(v), true, true, true); }

TEST(ObjectHeap, IntegerKeysFirstThenInsertionOrder) {
  Store s;
  ObjId o = s.heap.alloc(kNoProto);
  // "4294967295" is 2^32 - 1, one past the highest array index, so it counts as a name and keeps
  // its insertion place after "b" and "a".
  for (const char* k : {"b", "a", "1", "0", "4294967295", "10"}) {
    ASSERT_TRUE(s.heap.define(o, k, plain(1)));
  }
  EXPECT_EQ(s.heap.own_keys(o), (Keys{"0", "1", "10", "b", "a", "4294967295"}));
  EXPECT_EQ(ObjectHeap::order_own_string_keys({"x", "2", "01", "1"}), (Keys{"1", "2", "x", "01"}));
}

TEST(ObjectHeap, RedefinitionKeepsPlaceAndDeletionMovesToEnd) {
  Store s;
  ObjId o = s.heap.alloc(kNoProto);
  for (const char* k : {"a", "b", "c"}) ASSERT_TRUE(s.heap.define(o, k, plain(1)));
  // Enumerable is now false, which hides "a" from own_enumerable_keys but not from own_keys.
  // Configurable stays true, or the deletion below would be refused.
  ASSERT_TRUE(s.heap.define(o, "a", Property::data(JsValue::number(2), false, false, true)));
  EXPECT_EQ(s.heap.own_keys(o), (Keys{"a", "b", "c"}));
  EXPECT_EQ(s.heap.own_enumerable_keys(o), (Keys{"b", "c"}));
  EXPECT_TRUE(s.heap.delete_key(o, "a"));
  ASSERT_TRUE(s.heap.define(o, "a", plain(3)));
  EXPECT_EQ(s.heap.own_keys(o), (Keys{"b", "c", "a"}));
  EXPECT_EQ(s.heap.get(o, "a").as_number(), 3);
}

TEST(ObjectHeap, TombstonesCompactAtHalf) {
  Store s;
  ObjId o = s.heap.alloc(kNoProto);
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("k" + std::to_string(i));
  for (const auto& n : names) ASSERT_TRUE(s.heap.set(o, n, JsValue::number(1)));
  for (int i = 0; i < 40; i += 2) EXPECT_TRUE(s.heap.delete_key(o, names[i]));
  const PropTable* t = s.heap.obj(o).props;
  // live() leaves dead slots out while used counts them, so without a rebuild used would still be
  // 40 after these 20 deletions.
  EXPECT_EQ(t->live(), 20u);
  EXPECT_LT(t->used, 40u);  // compacted once half the slots were dead
  Keys want;
  for (int i = 1; i < 40; i += 2) want.push_back(names[i]);
  EXPECT_EQ(s.heap.own_keys(o), want);
  // Lookup is checked apart from the key list, because a rebuild moves slots and a stale position
  // could go unnoticed in own_keys.
  for (int i = 1; i < 40; i += 2) EXPECT_TRUE(s.heap.has_own(o, names[i]));
  for (int i = 0; i < 40; i += 2) EXPECT_FALSE(s.heap.has_own(o, names[i]));
}

TEST(ObjectHeap, SetRules) {
  Store s;
  ObjId o = s.heap.alloc(kNoProto);
  ASSERT_TRUE(s.heap.define(o, "ro", Property::data(JsValue::number(1), false, true, true)));
  ASSERT_TRUE(
      s.heap.define(o, "acc", Property::accessor(JsValue::function(5), JsValue(), true, true)));
  // A true result means that no heap error occurred, not that the value was stored. The refused
  // writes in this test are dropped silently, so a read has to follow to show the outcome.
  EXPECT_TRUE(s.heap.set(o, "ro", JsValue::number(2)));
  EXPECT_EQ(s.heap.get(o, "ro").as_number(), 1);
  EXPECT_TRUE(s.heap.set(o, "acc", JsValue::number(2)));
  EXPECT_TRUE(s.heap.get(o, "acc").is_undefined());  // getters are never called
  auto p = s.heap.get_own_property(o, "acc");
  ASSERT_TRUE(p && p->is_accessor());
  EXPECT_EQ(p->getter.as_function(), 5u);
  EXPECT_TRUE(p->setter.is_undefined());
  s.heap.obj(o).non_extensible = 1;
  EXPECT_TRUE(s.heap.set(o, "new", JsValue::number(1)));
  EXPECT_FALSE(s.heap.has_own(o, "new"));
  // define adds "fixed" although the object is no longer extensible: the flag holds back set, not
  // define.
  ASSERT_TRUE(s.heap.define(o, "fixed", Property::data(JsValue(), true, true, false)));
  EXPECT_FALSE(s.heap.delete_key(o, "fixed"));
  EXPECT_TRUE(s.heap.delete_key(o, "never-seen"));
}

TEST(PropSlot, KeyAndAttributesTravelWithTheSlotNotWithItsValue) {
  memory::MemoryMeter meter;
  JsValue text = value::make_string(&meter, "payload");
  PropSlot a(atom_key(41), kWritable | kEnumerable, text);
  EXPECT_EQ(sizeof(PropSlot), 16u);
  EXPECT_EQ(a.key(), 41u);
  EXPECT_EQ(a.attrs(), kWritable | kEnumerable);
  // Two references, because text and the slot share one string buffer instead of each holding a
  // copy.
  EXPECT_EQ(text.str_buf()->refs, 2u);
  // A value read out of a slot, copied or moved, carries none of the slot's data.
  JsValue read = a.value;
  // A nonzero word or aux here would be the slot's key or attribute bits leaking out with the
  // value.
  EXPECT_EQ(read.word(), 0u);
  EXPECT_EQ(read.aux(), 0);
  JsValue moved = std::move(read);
  EXPECT_EQ(moved.word(), 0u);
  // Storing a value keeps the slot's key and attributes.
  a.value = JsValue::number(3);
  a.value = moved;
  EXPECT_EQ(a.key(), 41u);
  EXPECT_EQ(a.attrs(), kWritable | kEnumerable);
  // Whole slots copy and move with their key and attributes.
  PropSlot b(symbol_key(2), kAccessor, JsValue());
  PropSlot c(a);
  PropSlot d(std::move(b));
  EXPECT_EQ(c.key(), 41u);
  EXPECT_EQ(c.attrs(), kWritable | kEnumerable);
  EXPECT_EQ(c.value.as_string(), "payload");
  EXPECT_EQ(d.key(), symbol_key(2));
  EXPECT_EQ(d.attrs(), kAccessor);
  // c held the string and d holds undefined with accessor attributes, so value, key and attributes
  // must all be replaced together.
  c = d;
  EXPECT_EQ(c.key(), symbol_key(2));
  EXPECT_EQ(c.attrs(), kAccessor);
  d = std::move(a);
  EXPECT_EQ(d.key(), 41u);
  EXPECT_EQ(d.value.as_string(), "payload");
  a.set_key(7);
  a.set_attrs(kConfigurable);
  EXPECT_EQ(a.key(), 7u);
  EXPECT_EQ(a.attrs(), kConfigurable);
}

TEST(ObjectHeap, ReservedTablesHoldTheirKeysAndGrowPastTheirSize) {
  // Tables reserved at every small size, then filled past it with mixed attributes,
  // accessors, symbols and deletions: keys, order and attributes survive each regrowth.
  for (uint32_t reserve : {1u, 2u, 3u, 4u, 5u, 9u}) {
    Store s;
    ObjId o = s.heap.alloc(kNoProto);
    s.heap.reserve_props(o, reserve);
    ASSERT_NE(s.heap.obj(o).props, nullptr);
    // Reserving gives exactly the capacity asked for, with no rounding: 3 stays 3. The loop below
    // adds 12 keys more than that, so the table has to regrow.
    EXPECT_EQ(s.heap.obj(o).props->cap(), reserve);
    Keys want;
    for (uint32_t i = 0; i < reserve + 12; ++i) {
      std::string k = "p" + std::to_string(i);
      // The order of the conditions matters where both match: 7 % 3 is 1 and 7 % 5 is 2, so p7
      // becomes read-only data, not an accessor. The checking loop further down must keep the same
      // order.
      if (i % 3 == 1) {
        ASSERT_TRUE(s.heap.define(o, k, Property::data(JsValue::number(i), false, true, true)));
      } else if (i % 5 == 2) {
        ASSERT_TRUE(
            s.heap.define(o, k, Property::accessor(JsValue::function(i), JsValue(), true, false)));
      } else {
        ASSERT_TRUE(s.heap.set(o, k, JsValue::number(i)));
      }
      if (i == 4) s.heap.define_sym(o, 9, plain(4));
      want.push_back(k);
    }
    // p0 was added with set and so is configurable; an accessor such as p2 was defined with
    // configurable false and could not be deleted.
    EXPECT_TRUE(s.heap.delete_key(o, "p0"));
    want.erase(want.begin());
    EXPECT_EQ(s.heap.own_keys(o), want) << reserve;
    EXPECT_EQ(s.heap.own_symbols(o), (std::vector<uint32_t>{9}));
    for (uint32_t i = 1; i < reserve + 12; ++i) {
      auto p = s.heap.get_own_property(o, "p" + std::to_string(i));
      ASSERT_TRUE(p) << i;
      if (i % 3 == 1) {
        EXPECT_FALSE(p->writable());
        EXPECT_EQ(p->value.as_number(), i);
      } else if (i % 5 == 2) {
        ASSERT_TRUE(p->is_accessor());
        EXPECT_EQ(p->getter.as_function(), i);
        EXPECT_FALSE(p->configurable());
      } else {
        EXPECT_TRUE(p->writable() && p->enumerable() && p->configurable());
        EXPECT_EQ(p->value.as_number(), i);
      }
    }
  }
  // A table that already exists is left as it is.
  Store s;
  ObjId o = s.heap.alloc(kNoProto);
  ASSERT_TRUE(s.heap.set(o, "a", JsValue::number(1)));
  const PropTable* before = s.heap.obj(o).props;
  s.heap.reserve_props(o, 20);
  EXPECT_EQ(s.heap.obj(o).props, before);
}

TEST(ObjectHeap, InternalSlotAndSideRecordShareOnePointer) {
  // The slot and the side record share a pointer, whichever comes first: a slot set before
  // or after the side record appears (private elements, element overrides, array elements),
  // replaced, or dropped, is always the one read back, and the side's contents survive.
  struct Case {
    bool slot_first;
    bool array;
  };
  for (Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
    Store s;
    // An array has a side record from the start, for its elements, while a plain object gets one
    // from private_add. A slot set first on a plain object must therefore survive the arrival of
    // that record.
    ObjId o = c.array ? s.heap.alloc_array(kNoProto, {JsValue::number(7)}) : s.heap.alloc(kNoProto);
    ObjId plain_object = s.heap.alloc(kNoProto);
    auto* first = s.heap.make_internal<IndexSlot>(InternalKind::Date, 41);
    if (c.slot_first) s.heap.set_internal(o, first);
    ASSERT_TRUE(s.heap.private_add(o, 3, PrivateElement::field(JsValue::number(5))));
    if (!c.slot_first) s.heap.set_internal(o, first);
    EXPECT_EQ(s.heap.internal(o), first);
    EXPECT_EQ(s.heap.internal_as<IndexSlot>(o, InternalKind::Date), first);
    // internal_as checks the kind, so asking for Error while a Date slot is present gives null.
    EXPECT_EQ(s.heap.internal_as<IndexSlot>(o, InternalKind::Error), nullptr);
    EXPECT_EQ(s.heap.private_get(o, 3)->value.as_number(), 5);
    EXPECT_EQ(s.heap.obj(o).is_array(), c.array);
    EXPECT_EQ(s.heap.array_len(o), c.array ? 1u : 0u);
    auto* second = s.heap.make_internal<IndexSlot>(InternalKind::Error, 42);
    s.heap.set_internal(o, second);
    EXPECT_EQ(s.heap.internal_as<IndexSlot>(o, InternalKind::Error)->index, 42u);
    EXPECT_TRUE(s.heap.obj(o).has_internal());
    // Null removes the slot, but the side record must stay because private element 3 lives there.
    s.heap.set_internal(o, nullptr);
    EXPECT_EQ(s.heap.internal(o), nullptr);
    EXPECT_FALSE(s.heap.obj(o).has_internal());
    EXPECT_EQ(s.heap.private_get(o, 3)->value.as_number(), 5);
    // A slot alone needs no side record.
    s.heap.set_internal(plain_object, s.heap.make_internal<IndexSlot>(InternalKind::Date, 1));
    // The shared pointer now holds the slot itself, so side() must tell the two apart and return
    // null.
    EXPECT_EQ(s.heap.obj(plain_object).side(), nullptr);
    EXPECT_EQ(s.heap.internal_as<IndexSlot>(plain_object, InternalKind::Date)->index, 1u);
    EXPECT_FALSE(s.heap.obj(plain_object).is_array());
  }
  // An array's side record is its elements and one pointer: the extra record comes only
  // with a slot, element overrides or private elements.
  static_assert(sizeof(ObjectSide) == 40);
  Store s;
  ObjId a = s.heap.alloc_array(kNoProto, {JsValue::number(1)});
  EXPECT_EQ(s.heap.obj(a).side()->extra, nullptr);
  // Clearing a slot that was never set must not create the extra record as a by-product.
  s.heap.set_internal(a, nullptr);
  EXPECT_EQ(s.heap.obj(a).side()->extra, nullptr);
  auto* slot = s.heap.make_internal<IndexSlot>(InternalKind::Date, 9);
  s.heap.set_internal(a, slot);
  EXPECT_NE(s.heap.obj(a).side()->extra, nullptr);
  EXPECT_EQ(s.heap.internal(a), slot);
  EXPECT_EQ(s.heap.array_len(a), 1u);
}

TEST(ObjectHeap, TablesOfEverySizeFindTheirKeysThroughDeletionsAndRegrowth) {
  // Around the linear limit, the narrow index and the wide one (positions past 16 bits):
  // fill, delete every third key, refill some, and every key is found where it should be,
  // in order, with the live count and the index-key mark kept through each rebuild.
  memory::MemoryMeter meter;
  // The higher limit is needed because the largest round interns 70,000 names, far past the 64 of
  // Store.
  ObjectHeap heap{meter, 0x1234567, 200'000};
  for (uint32_t n : {3u, 8u, 9u, 16u, 17u, 100u, 70'000u}) {
    ObjId o = heap.alloc(kNoProto);
    // Odd sizes start from a reserved table and even sizes grow from nothing.
    if (n % 2 == 1) heap.reserve_props(o, n);
    Keys want;
    for (uint32_t i = 0; i < n; ++i) {
      std::string k = "k" + std::to_string(i);
      ASSERT_TRUE(heap.set(o, k, JsValue::number(i)));
      want.push_back(k);
    }
    // Written after the other names but listed first, because "7" is an array index.
    ASSERT_TRUE(heap.set(o, "7", JsValue::number(-7)));
    Keys kept{"7"};
    for (uint32_t i = 0; i < n; ++i) {
      if (i % 3 == 0) {
        EXPECT_TRUE(heap.delete_key(o, want[i]));
      } else {
        kept.push_back(want[i]);
      }
    }
    // Refills half of the deleted keys, which return at the end of the order. With n = 9, k0, k3
    // and k6 go, then k0 and k6 come back: 7, k1, k2, k4, k5, k7, k8, k0, k6.
    for (uint32_t i = 0; i < n; i += 6) {
      ASSERT_TRUE(heap.set(o, want[i], JsValue::number(i + 0.5)));
      kept.push_back(want[i]);
    }
    const PropTable* t = heap.obj(o).props;
    EXPECT_EQ(t->live(), kept.size()) << n;
    EXPECT_TRUE(t->has_index_keys()) << n;
    EXPECT_GE(t->cap(), t->used);
    EXPECT_EQ(heap.own_keys(o), kept) << n;
    for (uint32_t i = 0; i < n; ++i) {
      auto v = heap.get_own(o, want[i]);
      // Multiples of 6 are also multiples of 3, so this case must come first: k6 was refilled, k3
      // is still gone.
      if (i % 6 == 0) {
        ASSERT_TRUE(v) << n << " " << i;
        EXPECT_EQ(v->as_number(), i + 0.5);
      } else if (i % 3 == 0) {
        EXPECT_FALSE(v) << n << " " << i;
      } else {
        ASSERT_TRUE(v) << n << " " << i;
        EXPECT_EQ(v->as_number(), i);
      }
    }
    EXPECT_EQ(heap.get_own(o, "7")->as_number(), -7);
    EXPECT_FALSE(heap.has_own(o, "k" + std::to_string(n)));
  }
}

TEST(ObjectHeap, WalkFindsNoGuardUntilAKeyIsEverGuarded) {
  Store s;
  ObjId base = s.heap.alloc(kNoProto);
  ObjId o = s.heap.alloc(base);
  auto atom = [&](const char* k) { return *s.heap.interner().intern(k); };
  for (const char* k : {"w", "acc", "ro", "frozen", "length", "7"}) {
    ASSERT_TRUE(s.heap.define(base, k, plain(1)));
  }
  EXPECT_TRUE(s.heap.walk_finds_no_guard(o, atom("w")));
  EXPECT_TRUE(s.heap.walk_finds_no_guard(o, atom("acc")));
  // "length" and index keys such as "7" get false even though base holds them as plain writable
  // data.
  EXPECT_FALSE(s.heap.walk_finds_no_guard(o, atom("length")));
  EXPECT_FALSE(s.heap.walk_finds_no_guard(o, atom("7")));
  // Guards count wherever they are, on any object, and stay after the property goes.
  ObjId other = s.heap.alloc(kNoProto);
  // other is not on o's chain and "acc" on base is still plain. The mark belongs to the key name,
  // not to an object, so false means "a guard is possible", not "a guard was found".
  ASSERT_TRUE(s.heap.define(other, "acc", Property::accessor(JsValue(), JsValue(), true, true)));
  ASSERT_TRUE(s.heap.define(other, "ro", Property::data(JsValue(), false, true, true)));
  EXPECT_TRUE(s.heap.delete_key(other, "ro"));
  EXPECT_FALSE(s.heap.walk_finds_no_guard(o, atom("acc")));
  EXPECT_FALSE(s.heap.walk_finds_no_guard(o, atom("ro")));
  EXPECT_TRUE(s.heap.walk_finds_no_guard(o, atom("frozen")));
  // Freezing makes the properties of base read-only, so it has to mark their names as well, "w"
  // included.
  s.heap.freeze(base);
  EXPECT_FALSE(s.heap.walk_finds_no_guard(o, atom("frozen")));
  EXPECT_FALSE(s.heap.walk_finds_no_guard(o, atom("w")));
  // A chain of fifteen links above the object qualifies, sixteen do not.
  ObjId top = s.heap.alloc(kNoProto);
  ObjId cur = top;
  for (int i = 0; i < 15; ++i) cur = s.heap.alloc(cur);
  EXPECT_TRUE(s.heap.walk_finds_no_guard(cur, atom("free")));
  EXPECT_FALSE(s.heap.walk_finds_no_guard(s.heap.alloc(cur), atom("free")));
}

TEST(ObjectHeap, ReadsNeverIntern) {
  Store s;
  ObjId o = s.heap.alloc(kNoProto);
  // Baseline for the four accesses below. If probing unknown names added atoms, reads alone could
  // use up the key limit.
  uint32_t atoms = s.heap.interner().size();
  EXPECT_TRUE(s.heap.lookup(o, "unknown").is_absent());
  EXPECT_FALSE(s.heap.has(o, "unknown2"));
  EXPECT_FALSE(s.heap.get_own(o, "unknown3"));
  EXPECT_TRUE(s.heap.delete_key(o, "unknown4"));
  EXPECT_EQ(s.heap.interner().size(), atoms);
}

TEST(ObjectHeap, KeyLimitRefusesNewKeysOnly) {
  Store s;  // limit 64
  ObjId o = s.heap.alloc(kNoProto);
  // Fills the limit exactly, which works because the new heap has no names interned yet.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(s.heap.set(o, "k" + std::to_string(i), JsValue()));
  auto r = s.heap.set(o, "one-too-many", JsValue());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), HeapError::KeyLimit);
  EXPECT_EQ(s.heap.define(o, "another", plain(1)).error(), HeapError::KeyLimit);
  // "k3" already has its atom, so a full interner does not stop the update.
  EXPECT_TRUE(s.heap.set(o, "k3", JsValue::number(9)));
  EXPECT_EQ(s.heap.get(o, "k3").as_number(), 9);
}

TEST(ObjectHeap, LongChainWalkIsBoundedAndCharged) {
  Store s;
  uint64_t steps = 0;
  s.heap.set_step_counter(&steps);
  ObjId last = s.heap.alloc(kNoProto);
  ASSERT_TRUE(s.heap.define(last, "x", plain(1)));
  s.heap.define_sym(last, 7, plain(1));
  ObjId first = last;
  for (int i = 0; i < 100'000; ++i) first = s.heap.alloc(first);
  // 100,001 objects: the one holding "x" is past the bound.
  EXPECT_TRUE(s.heap.lookup(first, "x").is_absent());
  // 99,999 / 16 rounds down to 6,249. Read right after the first lookup, so that the count covers
  // that walk alone.
  EXPECT_EQ(steps, (100'000u - 1) / 16);
  EXPECT_TRUE(s.heap.lookup_sym(first, 7).is_absent());
  EXPECT_FALSE(s.heap.has(first, "x"));
  EXPECT_FALSE(s.heap.has_sym(first, 7));
  // One link shorter and it is found.
  ObjId second = s.heap.obj(first).proto;
  EXPECT_EQ(s.heap.get(second, "x").as_number(), 1);
}

TEST(ObjectHeap, CyclicChainEnds) {
  Store s;
  ObjId a = s.heap.alloc(kNoProto);
  ObjId b = s.heap.alloc(a);
  // set_proto accepts the loop, so lookups have to end by themselves; if they did not, this test
  // would hang instead of failing.
  s.heap.set_proto(a, b);
  EXPECT_TRUE(s.heap.lookup(a, "x").is_absent());
  EXPECT_FALSE(s.heap.has_sym(b, 1));
}

TEST(ObjectHeap, SymbolsKeepTheirOwnOrder) {
  Store s;
  ObjId o = s.heap.alloc(kNoProto);
  s.heap.define_sym(o, 3, plain(1));
  ASSERT_TRUE(s.heap.define(o, "a", plain(1)));
  s.heap.define_sym(o, 1, plain(1));
  // Insertion order, not numeric order, and the string key added in between is left out.
  EXPECT_EQ(s.heap.own_symbols(o), (std::vector<uint32_t>{3, 1}));
  EXPECT_EQ(s.heap.own_keys(o), (Keys{"a"}));
  EXPECT_TRUE(s.heap.delete_sym(o, 3));
  EXPECT_EQ(s.heap.own_symbols(o), (std::vector<uint32_t>{1}));
}

TEST(Interner, AtomsAndLimit) {
  memory::MemoryMeter meter;
  interner::StringInterner in(&meter, 99, 2);
  // Atoms are numbered from 0 in order of first use, and a repeated name gets its old number back,
  // even once the limit of 2 is reached.
  EXPECT_EQ(*in.intern("a"), 0u);
  EXPECT_EQ(*in.intern("b"), 1u);
  EXPECT_EQ(*in.intern("a"), 0u);
  auto c = in.intern("c");
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().display(),
            "Fatal: interned-key limit exceeded — execution aborted (excessive distinct "
            "property keys)");
  EXPECT_EQ(*in.intern("a"), 0u);
  EXPECT_FALSE(in.find("c"));
  EXPECT_EQ(in.size(), 2u);
}

TEST(Interner, ArrayIndexKeys) {
  // The highest index is 2^32 - 2, because an array's length is one more and must fit in 32 bits.
  EXPECT_EQ(interner::array_index("4294967294"), 4294967294u);
  EXPECT_FALSE(interner::array_index("4294967295"));
  // "01" and "1" are different property keys, so a spelling that is not the canonical decimal form
  // must not be read as an index.
  EXPECT_FALSE(interner::array_index("01"));
  EXPECT_FALSE(interner::array_index("+1"));
  EXPECT_FALSE(interner::array_index("-0"));
  EXPECT_FALSE(interner::array_index("1.0"));
  EXPECT_FALSE(interner::array_index(""));
  EXPECT_EQ(interner::array_index("0"), 0u);
}

}  // namespace
}  // namespace fenk_js_engine::object
