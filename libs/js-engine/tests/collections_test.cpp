// Map and Set: storage with its hash index, the prototype methods, the construction
// ruling, walks under mutation and a million keys.

#include "builtins/collections/collections.h"

#include <string>

#include "bigint/bigint.h"
#include "builtins/iterator/iterator_slots.h"
#include "builtins_support.h"

namespace fenk_js_engine::testing {
namespace {

using interpreter::Intrinsic;

// `new Map()` / `new Set()` as the construction path does it: a fresh object, marked.
JsValue construct(Natives& t, const char* ctor) {
  // Any name other than "Map" gets the Set prototype.
  Intrinsic proto =
      std::string_view(ctor) == "Map" ? Intrinsic::MapPrototype : Intrinsic::SetPrototype;
  ObjId id = t.in.heap.alloc(*t.in.intrinsics.get(proto));
  // Tells the constructor native that this very object is under construction. Without the marker
  // the call below fails with "requires 'new'".
  t.in.construction_marker = id;
  auto r = t.call(ctor, JsValue::object(id), {});
  // The native fills its receiver in place and returns undefined, so the caller gets the object
  // that was passed in.
  EXPECT_TRUE(r && r->is_undefined());
  return JsValue::object(id);
}

TEST(Collections, KeysCompareBySameValueZero) {
  Natives t;
  JsValue m = construct(t, "Map");
  // An ASSERT inside a lambda leaves just the lambda, so after a failed set the test goes on with
  // its later checks.
  auto set = [&](JsValue k, JsValue v) { ASSERT_TRUE(t.call("Map.prototype.set", m, {k, v})); };
  auto get = [&](JsValue k) { return Natives::text(t.call("Map.prototype.get", m, {k})); };
  set(Natives::n(NAN), Natives::n(1));
  // Negating a NaN flips its sign bit, yet it must find the same entry, so the raw bits of the
  // number cannot decide the lookup.
  EXPECT_EQ(get(Natives::n(-NAN)), "1");
  set(Natives::n(NAN), Natives::n(2));
  // Still one entry: the second NaN replaced the value of the first.
  EXPECT_EQ(Natives::text(t.call("get Map.prototype.size", m, {})), "1");
  set(Natives::n(-0.0), t.s("zero"));
  EXPECT_EQ(get(Natives::n(0)), "\"zero\"");
  EXPECT_EQ(Natives::text(t.call("Map.prototype.has", m, {Natives::n(0)})), "true");
  auto* e = interpreter::collection_entries(t.in, m.as_object(), object::InternalKind::MapData);
  ASSERT_NE(e, nullptr);
  // Slot 0 holds NaN and slot 1 the key given as -0, which must be stored as +0 because scripts
  // can read keys back.
  EXPECT_FALSE(std::signbit(e->key(1).as_number()));
  // 1, 1n, "1" and true are four keys; equal BigInts and equal strings are one.
  set(Natives::n(1), t.s("number"));
  set(JsValue::bigint(bigint::BigInt::from_u64(1, &t.in.meter)), t.s("bigint"));
  set(t.s("1"), t.s("string"));
  set(JsValue::boolean(true), t.s("bool"));
  // Made by another route than the stored key, so it is found by its numeric value and not by
  // identity. The string lookup below does the same with a newly made string.
  EXPECT_EQ(get(JsValue::bigint(*bigint::BigInt::parse("1", &t.in.meter))), "\"bigint\"");
  EXPECT_EQ(get(t.in.make_string(std::string("1"))), "\"string\"");
  EXPECT_EQ(get(Natives::n(1)), "\"number\"");
  // The six keys are NaN, 0, 1, 1n, "1" and true.
  EXPECT_EQ(Natives::text(t.call("get Map.prototype.size", m, {})), "6");
  // Two objects with equal contents are two keys.
  ObjId a = t.in.heap.alloc(object::kNoProto);
  ObjId b = t.in.heap.alloc(object::kNoProto);
  set(JsValue::object(a), t.s("a"));
  // b was never added; objects are compared by identity, so a's entry must not answer for it.
  EXPECT_EQ(get(JsValue::object(b)), "undefined");
  EXPECT_EQ(get(JsValue::object(a)), "\"a\"");
}

TEST(Collections, DeleteLeavesAHoleAndReAddingGoesToTheEnd) {
  Natives t;
  JsValue m = construct(t, "Map");
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(t.call("Map.prototype.set", m, {Natives::n(i), Natives::n(i * 10)}));
  EXPECT_EQ(Natives::text(t.call("Map.prototype.delete", m, {Natives::n(0)})), "true");
  // The second delete finds no live entry and reports false, although the slot is still there as a
  // hole.
  EXPECT_EQ(Natives::text(t.call("Map.prototype.delete", m, {Natives::n(0)})), "false");
  ASSERT_TRUE(t.call("Map.prototype.set", m, {Natives::n(0), Natives::n(5)}));
  auto* e = interpreter::collection_entries(t.in, m.as_object(), object::InternalKind::MapData);
  // The slots are now a hole, 1, 2 and the re-added 0. length counts holes, whereas the size a
  // script sees does not.
  ASSERT_EQ(e->length(), 4u);
  EXPECT_FALSE(e->is_live(0));
  EXPECT_EQ(e->key(3).as_number(), 0);
  EXPECT_EQ(e->value(3).as_number(), 5);
  // Replacing a value keeps the position.
  ASSERT_TRUE(t.call("Map.prototype.set", m, {Natives::n(1), Natives::n(11)}));
  EXPECT_EQ(e->value(1).as_number(), 11);
  EXPECT_EQ(Natives::text(t.call("Map.prototype.clear", m, {})), "undefined");
  // clear leaves the four slots in place as holes, so the length stays at 4 while the size drops
  // to 0.
  EXPECT_EQ(e->length(), 4u);
  EXPECT_EQ(Natives::text(t.call("get Map.prototype.size", m, {})), "0");
  EXPECT_EQ(Natives::text(t.call("Map.prototype.get", m, {Natives::n(1)})), "undefined");
}

TEST(Rulings, MapAndSetRequireNew) {
  Natives t;
  EXPECT_EQ(Natives::text(t.call("Map", {})), "TypeError: Constructor Map requires 'new'");
  EXPECT_EQ(Natives::text(t.call("Set", {})), "TypeError: Constructor Set requires 'new'");
  // A filled Map handed to the constructor (Map.call(m)) is refused and keeps its entries.
  JsValue m = construct(t, "Map");
  ASSERT_TRUE(t.call("Map.prototype.set", m, {Natives::n(1), Natives::n(2)}));
  // The marker decides, not the receiver's class: m already is a Map, but it is no longer under
  // construction. Accepting it could overwrite its entries, so the size is checked afterwards.
  EXPECT_EQ(Natives::text(t.call("Map", m, {})), "TypeError: Constructor Map requires 'new'");
  EXPECT_EQ(Natives::text(t.call("Set", m, {})), "TypeError: Constructor Set requires 'new'");
  EXPECT_EQ(Natives::text(t.call("get Map.prototype.size", m, {})), "1");
  // The marker is used once.
  ObjId plain = t.in.heap.alloc(object::kNoProto);
  t.in.construction_marker = plain;
  // The object has no prototype at all and is still accepted, since its id matches the marker.
  // That call uses the marker up, so the same call fails next.
  ASSERT_TRUE(t.call("Set", JsValue::object(plain), {}));
  EXPECT_EQ(Natives::text(t.call("Set", JsValue::object(plain), {})),
            "TypeError: Constructor Set requires 'new'");
}

TEST(Collections, ReceiverChecksNameTheMethod) {
  Natives t;
  JsValue s = construct(t, "Set");
  JsValue m = construct(t, "Map");
  EXPECT_EQ(Natives::text(t.call("Map.prototype.get", s, {})),
            "TypeError: Map.prototype.get called on incompatible receiver");
  // The prototype object is not itself a Map: it has no entry storage, so the size getter must
  // refuse it.
  JsValue map_proto = JsValue::object(*t.in.intrinsics.get(Intrinsic::MapPrototype));
  EXPECT_EQ(Natives::text(t.call("get Map.prototype.size", map_proto, {})),
            "TypeError: Map.prototype.size called on incompatible receiver");
  // The message says entries because the iterator method runs the same native, and the native
  // carries the name used in its errors. Set's iterator reports values in the same way.
  EXPECT_EQ(Natives::text(t.call("Map.prototype[Symbol.iterator]", JsValue::object(0), {})),
            "TypeError: Map.prototype.entries called on incompatible receiver");
  EXPECT_EQ(Natives::text(t.call("Set.prototype.union", m, {})),
            "TypeError: Set.prototype.union called on incompatible receiver");
  EXPECT_EQ(Natives::text(t.call("Set.prototype[Symbol.iterator]", m, {})),
            "TypeError: Set.prototype.values called on incompatible receiver");
  // From here on the receivers are valid, so the checks reach the arguments.
  EXPECT_EQ(Natives::text(t.call("Map.prototype.forEach", m, {})),
            "TypeError: Map.prototype.forEach callback is not a function");
  EXPECT_EQ(Natives::text(t.call("Set.prototype.forEach", s, {Natives::n(1)})),
            "TypeError: Set.prototype.forEach callback is not a function");
  EXPECT_EQ(Natives::text(t.call("Map.prototype.getOrInsertComputed", m, {Natives::n(1)})),
            "TypeError: Map.prototype.getOrInsertComputed callbackfn is not a function");
  EXPECT_EQ(Natives::text(t.call("Map.groupBy", {JsValue()})),
            "TypeError: Map.groupBy callbackfn is not a function");
  EXPECT_EQ(Natives::text(t.call("Set.prototype.isSubsetOf", s, {Natives::n(1)})),
            "TypeError: Set method argument is not an object");
  // keys and the iterators run the same natives as values and entries, yet each is a
  // function object of its own with its own name.
  auto name = [&](std::string_view path) {
    // Reads the function's own name property from its property object, the value a script would
    // see, and not the label used in error messages.
    return t.in.heap.get_own(t.in.func_props(t.fn(path)), "name")->as_string();
  };
  EXPECT_NE(t.fn("Set.prototype.keys"), t.fn("Set.prototype.values"));
  EXPECT_NE(t.fn("Set.prototype[Symbol.iterator]"), t.fn("Set.prototype.values"));
  EXPECT_NE(t.fn("Map.prototype[Symbol.iterator]"), t.fn("Map.prototype.entries"));
  EXPECT_EQ(name("Set.prototype.keys"), "keys");
  EXPECT_EQ(name("Set.prototype[Symbol.iterator]"), "values");
  EXPECT_EQ(name("Map.prototype[Symbol.iterator]"), "entries");
  // The getter's own name has the "get " prefix, while its receiver error above names plain
  // Map.prototype.size.
  EXPECT_EQ(t.in.heap.get_own(t.in.func_props(t.fn("get Set.prototype.size")), "name")->as_string(),
            "get size");
}

TEST(Collections, SetValuesAndUpsert) {
  Natives t;
  JsValue s = construct(t, "Set");
  // Seven adds leave four entries, 1, 2, NaN and 0, in the order of first insertion; the repeats,
  // including -0 after 0, add nothing.
  for (double v : {1.0, 1.0, 2.0, static_cast<double>(NAN), static_cast<double>(NAN), 0.0, -0.0})
    ASSERT_TRUE(t.call("Set.prototype.add", s, {Natives::n(v)}));
  EXPECT_EQ(Natives::text(t.call("get Set.prototype.size", s, {})), "4");
  auto* e = interpreter::collection_entries(t.in, s.as_object(), object::InternalKind::SetData);
  // Index 3 is the zero, the fourth distinct value.
  EXPECT_EQ(e->key(3).as_number(), 0);
  EXPECT_FALSE(std::signbit(e->key(3).as_number()));
  EXPECT_EQ(Natives::text(t.call("Set.prototype.has", s, {Natives::n(-0.0)})), "true");
  EXPECT_EQ(Natives::text(t.call("Set.prototype.delete", s, {Natives::n(NAN)})), "true");
  EXPECT_EQ(Natives::text(t.call("Set.prototype.has", s, {Natives::n(NAN)})), "false");

  JsValue m = construct(t, "Map");
  EXPECT_EQ(Natives::text(t.call("Map.prototype.getOrInsert", m, {Natives::n(-0.0), t.s("v")})),
            "\"v\"");
  // The key 0 matches the entry inserted as -0, so the stored "v" comes back and "w" is discarded.
  EXPECT_EQ(Natives::text(t.call("Map.prototype.getOrInsert", m, {Natives::n(0), t.s("w")})),
            "\"v\"");
  // A missing value argument still inserts the key, with undefined as its value; the length of 2
  // below counts it.
  EXPECT_EQ(Natives::text(t.call("Map.prototype.getOrInsert", m, {Natives::n(1)})), "undefined");
  auto* me = interpreter::collection_entries(t.in, m.as_object(), object::InternalKind::MapData);
  EXPECT_FALSE(std::signbit(me->key(0).as_number()));
  EXPECT_EQ(me->length(), 2u);
}

// forEach under the walk contract, with a native callback that mutates the map.
struct WalkLog {
  // Static, because the callbacks are plain functions without captures and have no other way to
  // reach the test's data. Each test must set what its callback uses before the walk starts.
  static inline std::vector<double> seen;
  // Refers to an object in one test's interpreter, so the tests reset it before that interpreter
  // goes away.
  static inline JsValue map;
};

// forEach passes value, key and collection, so the key is args[1]. The changes are made directly
// on the storage while the walk over it is still open.
JsResult<JsValue> record_and_mutate(interpreter::Interpreter& in, JsValue,
                                    std::span<const JsValue> args) {
  double key = args[1].as_number();
  WalkLog::seen.push_back(key);
  auto* e =
      interpreter::collection_entries(in, WalkLog::map.as_object(), object::InternalKind::MapData);
  if (key == 1) {
    // Delete an unvisited key, append a new one, re-add a visited one at the end.
    e->erase(*e->find(JsValue::number(3)));
    // Appended behind the walk's position, so the walk that is running still reaches it.
    interpreter::map_data_set(in, WalkLog::map.as_object(), JsValue::number(4), JsValue());
    e->erase(*e->find(JsValue::number(0)));
    interpreter::map_data_set(in, WalkLog::map.as_object(), JsValue::number(0), JsValue());
  }
  return JsValue();
}

TEST(Collections, ForEachFollowsTheWalkContract) {
  Natives t;
  JsValue m = construct(t, "Map");
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(t.call("Map.prototype.set", m, {Natives::n(i), JsValue()}));
  WalkLog::seen.clear();
  WalkLog::map = m;
  uint32_t cb = t.in.alloc_native_direct(record_and_mutate);
  ASSERT_TRUE(t.call("Map.prototype.forEach", m, {JsValue::function(cb)}));
  // While 1 is visited, 3 is erased before its turn, 4 is appended, and 0 is erased and appended
  // again. The walk therefore goes 0, 1, 2, skips the hole left by 3, then meets 4 and the new 0.
  // Key 1 is seen once, so the changes happen once.
  EXPECT_EQ(WalkLog::seen, (std::vector<double>{0, 1, 2, 4, 0}));
  WalkLog::map = JsValue();
}

// Each visit appends the next integer, so there is always one more entry ahead and the walk cannot
// end by itself.
JsResult<JsValue> add_one_more(interpreter::Interpreter& in, JsValue,
                               std::span<const JsValue> args) {
  double key = args[1].as_number();
  interpreter::map_data_set(in, WalkLog::map.as_object(), JsValue::number(key + 1), JsValue());
  return JsValue();
}

TEST(Collections, EndlessForEachStopsAtTheStepCeiling) {
  Natives t;
  JsValue m = construct(t, "Map");
  ASSERT_TRUE(t.call("Map.prototype.set", m, {Natives::n(0), JsValue()}));
  WalkLog::map = m;
  uint32_t cb = t.in.alloc_native_direct(add_one_more);
  // max_steps is compared with the running total, so the allowance is added to the steps the setup
  // has already taken.
  t.in.max_steps = t.in.steps + 10'000;
  // No script runs here: the ceiling is reached only because the natives themselves count steps as
  // the walk goes on.
  EXPECT_EQ(
      Natives::text(t.call("Map.prototype.forEach", m, {JsValue::function(cb)})),
      "Fatal: step limit exceeded — execution aborted (possible non-terminating computation)");
  WalkLog::map = JsValue();
}

TEST(Collections, AMillionKeysFilledReadAndEmptied) {
  Natives t;
  JsValue m = construct(t, "Map");
  JsValue s = construct(t, "Set");
  const int n = 1'000'000;
  for (int i = 0; i < n; ++i) {
    // Even numbers are number keys and odd ones strings, so both kinds share one index. The later
    // loops build the strings anew, so lookups must compare contents.
    JsValue k = (i % 2 == 0) ? Natives::n(i) : t.s("k" + std::to_string(i));
    ASSERT_TRUE(t.call("Map.prototype.set", m, {k, Natives::n(i)}));
    ASSERT_TRUE(t.call("Set.prototype.add", s, {k}));
  }
  EXPECT_EQ(Natives::text(t.call("get Map.prototype.size", m, {})), "1000000");
  // A step of 7 is odd, so the sample alternates between number and string keys.
  for (int i = 0; i < n; i += 7) {
    JsValue k = (i % 2 == 0) ? Natives::n(i) : t.s("k" + std::to_string(i));
    ASSERT_EQ(t.call("Map.prototype.get", m, {k})->as_number(), i);
  }
  // Deleting from the oldest key onwards piles up holes at the front, and each delete must still
  // report that it found its key.
  for (int i = 0; i < n; ++i) {
    JsValue k = (i % 2 == 0) ? Natives::n(i) : t.s("k" + std::to_string(i));
    ASSERT_TRUE(t.call("Map.prototype.delete", m, {k})->as_bool());
    ASSERT_TRUE(t.call("Set.prototype.delete", s, {k})->as_bool());
  }
  EXPECT_EQ(Natives::text(t.call("get Map.prototype.size", m, {})), "0");
  EXPECT_EQ(Natives::text(t.call("get Set.prototype.size", s, {})), "0");
  // The emptied map must still take and find a key.
  ASSERT_TRUE(t.call("Map.prototype.set", m, {Natives::n(1), Natives::n(1)}));
  EXPECT_EQ(Natives::text(t.call("Map.prototype.get", m, {Natives::n(1)})), "1");
}

// Each turn adds a key and deletes it again beside one key kept from the start; a walk
// opened before the churn and one opened after must both find that key at once.
TEST(Collections, ChurnLeavesNoHolesToWalkOrProbe) {
  for (const char* ctor : {"Map", "Set"}) {
    Natives t;
    JsValue c = construct(t, ctor);
    bool map = std::string_view(ctor) == "Map";
    std::string proto = std::string(ctor) + ".prototype.";
    auto add = [&](JsValue k) {
      // The Map variant stores the key as its own value, so one helper serves both collections.
      return map ? t.call(proto + "set", c, {k, k}) : t.call(proto + "add", c, {k});
    };
    ASSERT_TRUE(add(t.s("kept")));
    // Opened before any churn and not stepped until the end, so its position has to survive all
    // the squeezes in between.
    JsValue early = *t.call(proto + "keys", c, {});
    // Ten times the turns must meet the same bound, which shows that the storage does not grow
    // with the number of deletions.
    for (int n : {10'000, 100'000}) {
      for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(add(Natives::n(i)));
        ASSERT_TRUE(t.call(proto + "delete", c, {Natives::n(i)})->as_bool());
      }
      auto kind = map ? object::InternalKind::MapData : object::InternalKind::SetData;
      auto* e = interpreter::collection_entries(t.in, c.as_object(), kind);
      // length includes holes, and there is one live entry, so this bounds the holes left behind.
      EXPECT_LE(e->length(), 32u) << ctor << " after " << n;
      JsValue late = *t.call(proto + "keys", c, {});
      uint64_t before = t.in.steps;
      auto first = interpreter::map_set_iterator_step(t.in, late.as_object());
      // Two layers are tested: the outer one is empty on an error, the inner one when the walk is
      // finished.
      ASSERT_TRUE(first && *first);
      EXPECT_EQ((**first).as_string(), "kept");
      // Steps count the walk's work, so a late walk must not pay for the turns that came before
      // it.
      EXPECT_LE(t.in.steps - before, 2u) << ctor << " after " << n;
    }
    auto first = interpreter::map_set_iterator_step(t.in, early.as_object());
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((**first).as_string(), "kept");
    // The entry has been handed out, so the next step must succeed and report the end instead of
    // returning the key again.
    auto done = interpreter::map_set_iterator_step(t.in, early.as_object());
    ASSERT_TRUE(done);
    EXPECT_FALSE(*done);
  }
}

// A cursor held across a squeeze points at the same next entry afterwards.
TEST(Collections, SqueezeMovesOpenCursorsWithTheirEntries) {
  Natives t;
  interpreter::KeyedEntries e(t.in, false);
  for (int i = 0; i < 64; ++i) e.append(Natives::n(i));
  uint32_t at_ten = e.open_cursor();
  e.set_cursor(at_ten, 10);
  uint32_t at_end = e.open_cursor();
  // 64 is one past the last slot, the position of a walk that has seen everything but may still
  // find entries appended later.
  e.set_cursor(at_end, 64);
  // Opened and given back at once, so the squeeze also runs after a cursor has been closed.
  uint32_t closed = e.open_cursor();
  e.close_cursor(closed);
  // The 34th deletion leaves more holes than live entries and open cursors together.
  for (int i = 0; i < 36; ++i)
    if (i != 5 && i != 20) e.erase(*e.find(Natives::n(i)));
  // Keys 0 to 35 go except 5 and 20, which makes 34 deletions and leaves 30 live entries. With two
  // open cursors, 33 holes against 31 + 2 is not yet more, but 34 against 30 + 2 is, so the last
  // erase squeezes and no hole remains.
  ASSERT_EQ(e.length(), e.live());
  ASSERT_EQ(e.live(), 30u);
  // Slot 10 was a hole by then, and the next live key after it is 20. Just key 5 lies before that,
  // so the cursor moves to slot 1.
  EXPECT_EQ(e.key(e.cursor(at_ten)).as_number(), 20);
  EXPECT_EQ(e.cursor(at_end), 30u);
  // The index must be updated as well: 5 and 20 take slots 0 and 1, 36 takes slot 2, and so 61
  // lands at 2 + 25 = 27.
  EXPECT_EQ(*e.find(Natives::n(61)), 27u);
  EXPECT_FALSE(e.find(Natives::n(33)));
}

TEST(Collections, IteratorsComeFromTheCollectionIteratorService) {
  Natives t;
  JsValue m = construct(t, "Map");
  auto it = t.call("Map.prototype.entries", m, {});
  SKIP_IF_BLOCKED(it);
  ASSERT_TRUE(it && it->is_object());
  // The iterator's prototype has to be the shared Map iterator prototype, since an object inherits
  // its methods from there.
  EXPECT_EQ(t.in.heap.proto_of(it->as_object()),
            t.in.intrinsics.get(Intrinsic::MapIteratorPrototype));
}

TEST(Collections, AllocSetKeepsTheGivenOrder) {
  Natives t;
  // Builds a filled Set directly from native code, without the constructor and therefore without
  // the construction marker.
  JsValue s = interpreter::alloc_set(t.in, {Natives::n(3), t.s("a"), Natives::n(1)});
  EXPECT_EQ(t.in.heap.proto_of(s.as_object()), t.in.intrinsics.get(Intrinsic::SetPrototype));
  auto* e = interpreter::collection_entries(t.in, s.as_object(), object::InternalKind::SetData);
  ASSERT_EQ(e->length(), 3u);
  EXPECT_EQ(e->key(1).as_string(), "a");
  // Goes through the method a script would call, which shows that the keys can be looked up and
  // are not merely listed in order.
  EXPECT_EQ(Natives::text(t.call("Set.prototype.has", s, {t.s("a")})), "true");
}

}  // namespace
}  // namespace fenk_js_engine::testing
