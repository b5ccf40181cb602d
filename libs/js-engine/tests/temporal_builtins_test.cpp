// Temporal and Date objects through the construct path and the natives: subclass
// prototypes from the new target, the record table, and the text charge on long strings.

#include <gtest/gtest.h>

#include <string>

#include "builtins/temporal/temporal_support.h"
#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::interpreter {
namespace {

JsValue eval(Interpreter& in, const std::string& source) {
  auto program = parser::Parser::parse_program(source);
  EXPECT_TRUE(program) << source;
  auto r = in.run(*program);
  EXPECT_TRUE(r) << source << ": " << (r ? "" : r.error().display());
  return r ? *r : JsValue();
}

struct ConstructCase {
  const char* ctor;  // a global expression giving the constructor
  Intrinsic proto;   // its prototype intrinsic
  int args;          // how many of the arguments 2020, 1, 1 it takes
  int tag;           // its record's tag (-1 for Date)
};

// new X(...) through Reflect.construct's path: a new target whose "prototype" is an object
// gives the object that prototype; any other value leaves the class's own prototype, and
// either way the object carries the class's slot.
TEST(TemporalConstruct, NewTargetPrototypeDecidesAndTheSlotStays) {
  const ConstructCase cases[] = {
      {"Temporal.PlainDate", Intrinsic::TemporalPlainDatePrototype, 3, 0},
      {"Temporal.PlainTime", Intrinsic::TemporalPlainTimePrototype, 1, 1},
      {"Temporal.PlainDateTime", Intrinsic::TemporalPlainDateTimePrototype, 3, 2},
      {"Temporal.PlainYearMonth", Intrinsic::TemporalPlainYearMonthPrototype, 2, 3},
      {"Temporal.PlainMonthDay", Intrinsic::TemporalPlainMonthDayPrototype, 2, 4},
      {"Temporal.Duration", Intrinsic::TemporalDurationPrototype, 3, 5},
      {"Date", Intrinsic::DatePrototype, 3, -1},
  };
  run_on_engine_thread([&] {
    for (const ConstructCase& c : cases) {
      Interpreter in;
      in.begin_run();
      JsValue ctor = eval(in, c.ctor);
      JsValue with_object = eval(in, "var P = {}; function F() {} F.prototype = P; F");
      JsValue proto = eval(in, "P");
      JsValue with_number = eval(in, "function G() {} G.prototype = 5; G");
      ASSERT_TRUE(ctor.is_function()) << c.ctor;
      const JsValue args[3] = {
          JsValue::number(c.proto == Intrinsic::TemporalPlainMonthDayPrototype ||
                                  c.proto == Intrinsic::TemporalPlainTimePrototype
                              ? 1
                              : 2020),
          JsValue::number(1), JsValue::number(1)};
      std::span<const JsValue> list(args, static_cast<size_t>(c.args));
      auto a = in.construct_with_target(ctor.as_function(), list, with_object.as_function());
      ASSERT_TRUE(a) << c.ctor << ": " << a.error().display();
      EXPECT_EQ(in.heap.proto_of(a->as_object()), proto.as_object()) << c.ctor;
      auto b = in.construct_with_target(ctor.as_function(), list, with_number.as_function());
      ASSERT_TRUE(b) << c.ctor;
      EXPECT_EQ(in.heap.proto_of(b->as_object()), in.intrinsics.get(c.proto)) << c.ctor;
      if (c.proto == Intrinsic::DatePrototype) {
        EXPECT_NE(in.heap.internal_as<object::DateSlot>(a->as_object(), object::InternalKind::Date),
                  nullptr);
      } else {
        const TemporalValue* rec = temporal_record(in, *a);
        ASSERT_NE(rec, nullptr) << c.ctor;
        EXPECT_EQ(static_cast<int>(rec->tag), c.tag) << c.ctor;
      }
    }
  });
}

// Every creation appends exactly one record; a refused creation appends none.
TEST(TemporalConstruct, OneRecordPerObjectAndNoneForARefusal) {
  run_on_engine_thread([] {
    Interpreter in;
    in.begin_run();
    size_t before = in.temporal_values.size();
    eval(in, "var d = new Temporal.PlainDate(2020, 1, 1); d.add({ days: 1 }).toString()");
    EXPECT_EQ(in.temporal_values.size(), before + 2);  // d and the sum (a bag makes no Duration)
    eval(in, "try { new Temporal.PlainDate(275760, 9, 14); } catch (e) {} 0");
    eval(in, "try { new Temporal.Duration(1, -1); } catch (e) {} 0");
    EXPECT_EQ(in.temporal_values.size(), before + 2);
  });
}

// Instant, ZonedDateTime, the differences and Duration rounding run every check before they
// append a record: a refused call leaves the table as it was, a difference appends one.
TEST(TemporalConstruct, ExactTimeRefusalsAppendNoRecord) {
  run_on_engine_thread([] {
    Interpreter in;
    in.begin_run();
    eval(in,
         "var top = 8640000000000000000000n, z = new Temporal.ZonedDateTime(top, '+13:00'),"
         " u = new Temporal.ZonedDateTime(0n, 'UTC'), o = new Temporal.ZonedDateTime(0n, '+00:00'),"
         " i = new Temporal.Instant(top), m = Temporal.Duration.from('P1M'); 0");
    const size_t before = in.temporal_values.size();
    for (const char* refused : {
             "z.round('day')",                           // local midnight past the bound
             "z.add({ days: 1 })",                       // intermediate instant
             "i.add({ nanoseconds: 1 })",                // sum past the bound
             "u.since(o, { largestUnit: 'day' })",       // two zones
             "m.round('day')",                           // calendar unit, no relativeTo
             "m.total({ unit: 'day', relativeTo: u })",  // ZonedDateTime relativeTo
             "Temporal.ZonedDateTime.from('2020-01-01T00:00+01:00:30[+01:00]')",  // offset
             "Temporal.Instant.fromEpochMilliseconds(8.64e15 + 1)",
         }) {
      eval(in,
           std::string("try { ") + refused + "; throw 0; } catch (e) { if (e === 0) throw 1; } 0");
      EXPECT_EQ(in.temporal_values.size(), before) << refused;
    }
    eval(in, "u.until(o); 0");
    EXPECT_EQ(in.temporal_values.size(), before + 1);
  });
}

// An ISO or Date string costs one step per 32 bytes before it is read: with a ceiling
// below that charge an 8 MiB text (262,144 steps) ends the run.
TEST(TemporalText, LongStringsAreChargedByTheirBytes) {
  const char* calls[] = {"Temporal.PlainDate.from", "Temporal.PlainDateTime.from",
                         "Temporal.PlainTime.from", "Temporal.Duration.from", "Date.parse"};
  run_on_engine_thread([&] {
    for (const char* call : calls) {
      Interpreter in;
      in.begin_run();
      JsValue f = eval(in, call);
      ASSERT_TRUE(f.is_function()) << call;
      JsValue text = in.make_string(std::string(8u << 20, '1'));
      in.max_steps = in.steps + 250'000;
      auto r = in.call_function(f.as_function(), JsValue(), std::span<const JsValue>(&text, 1));
      ASSERT_FALSE(r) << call;
      EXPECT_EQ(r.error().message(), kStepLimitText) << call;
      // With room for the charge the same text is simply refused (or NaN).
      in.max_steps = in.steps + 300'000;
      auto ok = in.call_function(f.as_function(), JsValue(), std::span<const JsValue>(&text, 1));
      if (std::string(call) == "Date.parse") {
        ASSERT_TRUE(ok);
        EXPECT_TRUE(ok->is_number());
      } else {
        ASSERT_FALSE(ok) << call;
        EXPECT_FALSE(ok.error().is_fatal()) << call << ": " << ok.error().message();
      }
    }
  });
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
