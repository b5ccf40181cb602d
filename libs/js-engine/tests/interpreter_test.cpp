// The interpreter instance without the syntax tree: ceilings, the job loop, error objects
// and the memory meter.

#include "fenk_js_engine/interpreter.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fenk_js_engine/parser.h"
#include "test_support.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {
namespace {

TEST(Ceilings, StepsComeFirstThenAllocations) {
  Interpreter in;
  in.max_steps = 3;
  in.max_allocations = 2;
  in.begin_run();
  EXPECT_TRUE(in.tick());
  in.heap.alloc(object::kNoProto);
  in.heap.alloc(object::kNoProto);
  EXPECT_TRUE(in.tick());  // exactly max_allocations objects is allowed
  in.heap.alloc(object::kNoProto);
  auto r = in.tick();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "Fatal: allocation limit exceeded — execution aborted (excessive object allocation)");
  auto s = in.tick();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            "step limit exceeded — execution aborted (possible non-terminating computation)");
  EXPECT_EQ(std::string(kStepLimitText).size(), 80u);
  EXPECT_EQ(std::string(kAllocationLimitText).size(), 77u);
}

TEST(Ceilings, ZeroStepsFailsTheFirstCheck) {
  Interpreter in;
  in.max_steps = 0;
  in.begin_run();
  EXPECT_FALSE(in.tick());
}

TEST(Ceilings, DepthIsCatchableAndRestored) {
  Interpreter in;
  in.begin_run();
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(in.enter_depth());
  auto r = in.enter_depth();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Uncaught RangeError: Maximum call stack size exceeded");
  EXPECT_EQ(in.call_depth, 512u);
  for (int i = 0; i < 512; ++i) in.leave_depth();
  EXPECT_TRUE(in.enter_depth());
}

TEST(Ceilings, MemoryLimitEndsTheRun) {
  Interpreter in;
  in.max_heap_bytes = in.meter.used() + (4u << 20);
  in.begin_run();
  std::vector<JsValue> keep;
  std::string chunk(256 * 1024, 'm');
  JsResult<void> r;
  for (int i = 0; i < 64 && r; ++i) {
    keep.push_back(in.make_string(chunk + std::to_string(i)));
    r = in.tick();
  }
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "Fatal: memory limit exceeded — execution aborted (excessive memory use)");
}

// Runs that share a budget count their storage and their array buffers together: a run
// that would pass it ends with the memory Fatal, and what a run held is given back when
// its interpreter goes.
TEST(Ceilings, SharedBudgetCountsEveryRunTogether) {
  const std::string memory_fatal =
      "Fatal: memory limit exceeded — execution aborted (excessive memory use)";
  auto program = [](const char* source) { return *parser::Parser::parse_program(source); };
  auto first = std::make_unique<Interpreter>();
  memory::SharedBudget budget(first->meter.used() + (64u << 20));
  first->shared_memory = &budget;
  auto keep = program("var s = 'x'.repeat(1 << 24); var t = s + 'y'; var u = s + 'z'; 1");
  ASSERT_TRUE(first->run(keep));
  EXPECT_GT(budget.used(), 48u << 20);  // the realm and three strings of 16 MiB
  {
    // The second run finds the budget taken: its first growth ends it.
    Interpreter second;
    second.shared_memory = &budget;
    auto grow = program("let a = []; for (let i = 0; i < 1e6; i++) a.push({i}); 1");
    auto r = second.run(grow);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), memory_fatal);
    // Array-buffer bytes count too, checked before the buffer exists.
    Interpreter third;
    third.shared_memory = &budget;
    auto buffer = program("new ArrayBuffer(32 << 20); 1");
    r = third.run(buffer);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), memory_fatal);
  }
  uint64_t with_first = budget.used();
  first.reset();
  EXPECT_LT(budget.used(), with_first - (48u << 20));
  // With the first run gone the same programs complete.
  Interpreter fourth;
  fourth.shared_memory = &budget;
  auto buffer = program("new ArrayBuffer(32 << 20).byteLength");
  auto r = fourth.run(buffer);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->to_js_string(), std::to_string(32u << 20));
}

TEST(Strings, EqualShortStringsShareABufferThatIsNeverAppendedInPlace) {
  Interpreter in;
  in.begin_run();
  // Two to 24 bytes share; one ASCII character comes from the preallocated table; longer
  // texts and the empty text get buffers of their own.
  for (std::string text : {"ab", "résumé", "exactly-24-bytes-of-text", "x"}) {
    JsValue a = in.make_string(text);
    JsValue b = in.make_string(text);
    EXPECT_EQ(a.as_string(), text);
    EXPECT_EQ(value::str_length(a), value::count_scalars(text));
    EXPECT_EQ(a.str_buf(), b.str_buf()) << text;
    // Appending to one leaves the other holders' text alone, and the next make_string
    // still gives the original text.
    auto joined = in.concat(a, in.make_string("++"));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->as_string(), text + "++");
    EXPECT_EQ(b.as_string(), text);
    EXPECT_EQ(in.make_string(text).as_string(), text);
  }
  std::string long_text(25, 'z');
  EXPECT_NE(in.make_string(long_text).str_buf(), in.make_string(long_text).str_buf());
  // Many different texts evict one another; every value keeps its own text.
  std::vector<JsValue> made;
  for (int i = 0; i < 5000; ++i) made.push_back(in.make_string("k" + std::to_string(i)));
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(made[i].as_string(), "k" + std::to_string(i));
}

TEST(Ceilings, BackstopThrowsPastTheHardMargin) {
  memory::MemoryMeter meter;
  uint64_t trip = 100;
  meter.set_limit(1 << 20, &trip);
  void* a = meter.allocate(2 << 20, 16);  // past the limit: trips, within the margin
  EXPECT_EQ(trip, 0u);
  EXPECT_THROW((void)meter.allocate(memory::MemoryMeter::kHardMargin, 16), memory::MemoryBackstop);
  meter.deallocate(a, 2 << 20, 16);
  EXPECT_LT(meter.used(), 1u << 20);
}

TEST(Ceilings, SmallBlocksComeInStepsOfEightAndKeepTheirAlignment) {
  memory::MemoryMeter meter;
  // Mixed sizes and alignments, interleaved with lasting storage, small runs and large
  // ones alike: every block has its alignment, none overlaps another, and a freed block
  // is handed out again for its own size and alignment.
  std::vector<std::pair<char*, size_t>> blocks;
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      for (int i = 0; i < (5 << 20) / 512; ++i) (void)meter.allocate(512, 16);
    }
    for (size_t i = 0; i < 600; ++i) {
      size_t bytes = 1 + (i * 37) % 512;
      size_t align = i % 3 == 0 ? 16 : (i % 3 == 1 ? 8 : 1);
      auto* b = static_cast<char*>(meter.allocate(bytes, align));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(b) % align, 0u) << bytes;
      std::memset(b, static_cast<int>(blocks.size() & 0x7F), bytes);
      blocks.emplace_back(b, bytes);
      if (i % 50 == 0) {
        auto* l = static_cast<char*>(meter.allocate_lasting(24));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(l) % 16, 0u);
        std::memset(l, 0x7F, 24);
      }
    }
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].first[0], static_cast<char>(i & 0x7F));
    EXPECT_EQ(blocks[i].first[blocks[i].second - 1], static_cast<char>(i & 0x7F));
  }
  void* eight = meter.allocate(56, 8);
  void* wide = meter.allocate(48, 16);
  meter.deallocate(eight, 56, 8);
  meter.deallocate(wide, 48, 16);
  EXPECT_EQ(meter.allocate(50, 8), eight);  // 50 and 56 bytes share a class of eight
  EXPECT_EQ(meter.allocate(40, 16), wide);  // 16-byte aligned requests keep their own lists
  // Consecutive 56-byte blocks are 56 bytes apart (no rounding to a 16-byte step), except
  // where one chunk ends and the next begins.
  char* prev = static_cast<char*>(meter.allocate(56, 8));
  int adjacent = 0;
  for (int i = 0; i < 8; ++i) {
    auto* b = static_cast<char*>(meter.allocate(56, 8));
    adjacent += b - prev == 56 ? 1 : 0;
    prev = b;
  }
  EXPECT_GE(adjacent, 7);
  // The in-line small allocation shares the lists and the chunk of allocate(bytes, 8): it
  // takes a freed block of its class, continues the chunk, and passes to a new chunk when
  // this one is full, counting it like allocate does.
  meter.deallocate(prev, 56, 8);
  EXPECT_EQ(meter.allocate_small(49), prev);
  char* last = static_cast<char*>(meter.allocate_small(56));
  EXPECT_EQ(static_cast<char*>(meter.allocate(56, 8)) - last, 56);
  uint64_t used = meter.used();
  for (int i = 0; i < 20'000; ++i) {  // 2.7 MB: past the end of a 2 MiB chunk
    auto* b = static_cast<char*>(meter.allocate_small(136));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
    std::memset(b, 0x5A, 136);
  }
  EXPECT_GT(meter.used(), used);
}

TEST(Ceilings, LastingStorageIsCountedAgainstTheLimit) {
  memory::MemoryMeter meter;
  // Small runs and large ones (past the huge-chunk threshold) alike.
  for (int phase = 0; phase < 2; ++phase) {
    if (phase == 1) {
      for (int i = 0; i < (8 << 20) / 512; ++i) (void)meter.allocate(512, 16);
    }
    uint64_t trip = 100;
    meter.set_limit(meter.used() + (1 << 20), &trip);
    std::vector<char*> blocks;
    while (trip != 0 && blocks.size() < 1000) {
      auto* b = static_cast<char*>(meter.allocate_lasting(32 * 1024));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
      std::memset(b, static_cast<int>(blocks.size()), 32 * 1024);
      blocks.push_back(b);
    }
    EXPECT_EQ(trip, 0u) << "phase " << phase;
    EXPECT_LE(blocks.size(), 64u) << "phase " << phase;
    // No block overlaps another: each still holds its own fill.
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i][0], static_cast<char>(i));
      EXPECT_EQ(blocks[i][32 * 1024 - 1], static_cast<char>(i));
    }
    meter.set_limit(~uint64_t{0}, nullptr);
  }
}

// Jobs queued from C++ with native functions that record their calls.
std::vector<std::string>* g_log = nullptr;

JsResult<JsValue> log_native(Interpreter& in, JsValue, std::span<const JsValue> args) {
  g_log->push_back(args.empty() ? "call" : args[0].to_js_string());
  if (g_log->size() == 1) {  // the first job queues another one behind the rest
    Job next;
    next.function = static_cast<uint32_t>(in.functions.size() - 2);
    next.args.push_back(in.make_string("queued-by-job"));
    in.jobs.push_back(std::move(next));
  }
  return JsValue();
}

JsResult<JsValue> throw_native(Interpreter& in, JsValue, std::span<const JsValue>) {
  g_log->push_back("throw");
  return std::unexpected(JsError::thrown(in.make_string("escaped")));
}

TEST(JobLoop, RunsInQueueOrderAndAnEscapingErrorEndsTheRun) {
  std::vector<std::string> log;
  g_log = &log;
  Interpreter in;
  uint32_t logger = in.alloc_native_meta(&log_native, "log", 1);
  uint32_t thrower = in.alloc_native_meta(&throw_native, "boom", 0);
  in.begin_run();
  for (const char* a : {"a", "b"}) {
    Job j;
    j.function = logger;
    j.args.push_back(in.make_string(a));
    in.jobs.push_back(std::move(j));
  }
  Job t;
  t.function = thrower;
  in.jobs.push_back(std::move(t));
  Job after;
  after.function = logger;
  after.args.push_back(in.make_string("never"));
  in.jobs.push_back(std::move(after));
  auto r = in.run_jobs();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Uncaught escaped");
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "throw"}));
  g_log = nullptr;
}

TEST(JobLoop, JobsQueuedByJobsRunInTheSameLoop) {
  std::vector<std::string> log;
  g_log = &log;
  Interpreter in;
  uint32_t logger = in.alloc_native_meta(&log_native, "log", 1);
  (void)in.alloc_native_meta(&throw_native, "unused", 0);
  in.begin_run();
  for (const char* a : {"first", "second"}) {
    Job j;
    j.function = logger;
    j.args.push_back(in.make_string(a));
    in.jobs.push_back(std::move(j));
  }
  ASSERT_TRUE(in.run_jobs());
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "queued-by-job"}));
  g_log = nullptr;
}

TEST(JobLoop, EachJobTakesAStep) {
  std::vector<std::string> log;
  g_log = &log;
  Interpreter in;
  uint32_t logger = in.alloc_native_meta(&log_native, "log", 1);
  in.max_steps = 1;
  in.begin_run();
  for (int i = 0; i < 2; ++i) {
    Job j;
    j.function = logger;
    in.jobs.push_back(std::move(j));
  }
  auto r = in.run_jobs();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), kStepLimitText);
  g_log = nullptr;
}

TEST(Errors, MakeErrorAndFriends) {
  Interpreter in;
  in.begin_run();
  ObjId e = in.make_error(NativeErrorKind::TypeError, "bad");
  EXPECT_EQ(in.heap.proto_of(e), in.intrinsics.get(Intrinsic::TypeErrorPrototype));
  EXPECT_EQ(in.heap.own_keys(e), (std::vector<std::string>{"message"}));
  EXPECT_TRUE(in.heap.own_enumerable_keys(e).empty());
  EXPECT_NE(in.heap.internal_as<object::BrandSlot>(e, object::InternalKind::Error), nullptr);
  ObjId bare = in.make_error(NativeErrorKind::Error, std::nullopt);
  EXPECT_TRUE(in.heap.own_keys(bare).empty());
  JsValue v = in.reify_thrown(JsError::range_error("r"));
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(in.heap.get_own(v.as_object(), "message")->as_string(), "r");
  EXPECT_EQ(in.reify_thrown(JsError::thrown(JsValue::number(7))).as_number(), 7);
  EXPECT_TRUE(in.reify_thrown(JsError::fatal("x")).is_undefined());
  ObjId s = in.make_suppressed_error(JsValue::number(1), JsValue::number(2), "m");
  EXPECT_EQ(in.heap.own_keys(s), (std::vector<std::string>{"message", "error", "suppressed"}));
  EXPECT_TRUE(in.heap.own_enumerable_keys(s).empty());
  ObjId a = in.make_aggregate_error({JsValue::number(1), JsValue::number(2)}, std::nullopt);
  auto errors = in.heap.get_own(a, "errors");
  ASSERT_TRUE(errors && errors->is_object());
  EXPECT_TRUE(in.heap.obj(errors->as_object()).is_array());
  EXPECT_EQ(in.heap.obj(errors->as_object()).side()->elements.size(), 2u);
  EXPECT_EQ(heap_error(HeapError::InvalidArrayLength).display(),
            "Uncaught RangeError: Invalid array length");
  EXPECT_EQ(
      heap_error(HeapError::KeyLimit).display(),
      "Fatal: interned-key limit exceeded — execution aborted (excessive distinct property keys)");
}

TEST(Errors, InstallErrorCause) {
  Interpreter in;
  in.begin_run();
  ObjId e = in.make_error(NativeErrorKind::Error, "m");
  JsValue fn = JsValue::function(0);
  ASSERT_TRUE(in.install_error_cause(e, &fn));
  ObjId empty = in.heap.alloc(*in.intrinsics.get(Intrinsic::ObjectPrototype));
  JsValue empty_v = JsValue::object(empty);
  ASSERT_TRUE(in.install_error_cause(e, &empty_v));
  EXPECT_FALSE(in.heap.has_own(e, "cause"));
  ObjId opts = in.heap.alloc(object::kNoProto);
  (void)in.heap.set(opts, "cause", JsValue::number(0));
  JsValue opts_v = JsValue::object(opts);
  auto r = in.install_error_cause(e, &opts_v);
  SKIP_IF_BLOCKED(r);
  ASSERT_TRUE(r);
  EXPECT_EQ(in.heap.get_own(e, "cause")->as_number(), 0);
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

namespace fenk_js_engine::interpreter {
namespace {

std::string chain(int terms) {
  std::string s = "1";
  for (int i = 1; i < terms; ++i) s += "+1";
  return s;
}

JsResult<JsValue> parse_and_run(Interpreter& in, const std::string& source) {
  auto program = parser::Parser::parse_program(source);
  if (!program) return std::unexpected(program.error());
  return in.run(*program);
}

// A tree 8,192 levels high evaluates on an engine thread.
TEST(DeepTrees, TallestTreeEvaluates) {
  std::string text;
  run_on_engine_thread([&] {
    Interpreter in;
    auto r = parse_and_run(in, chain(8191) + ";");
    text = r ? r->to_js_string() : r.error().display();
  });
  EXPECT_EQ(text, "8191");
}

// On a thread with a small stack the native-depth guard trips first: a catchable
// RangeError, not a crash.
TEST(DeepTrees, NativeDepthGuardIsACatchableRangeError) {
  auto program =
      parser::Parser::parse_program("let r = 'none'; try { " + chain(8000) +
                                    "; r = 'evaluated'; } catch (e) { r = 'caught'; } r;");
  ASSERT_TRUE(program);
  std::string text;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 3u << 20);
  struct Job {
    const ast::Program* program;
    std::string* text;
  } job{&*program, &text};
  pthread_t t;
  ASSERT_EQ(pthread_create(
                &t, &attr,
                [](void* p) -> void* {
                  auto* j = static_cast<Job*>(p);
                  Interpreter in;
                  auto r = in.run(*j->program);
                  *j->text = r ? r->to_js_string() : r.error().display();
                  return nullptr;
                },
                &job),
            0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(text, "caught");
}

// A cancel flag set from another thread stops an endless loop, whatever the loop's shape,
// with its own Fatal; a run cancelled before it begins takes no step.
TEST(Cancel, FlagFromAnotherThreadStopsTheRun) {
  for (const char* source :
       {"for (;;) {}", "let i = 0; while (true) i++;",
        "function f() { for (;;) [1, 2].map(x => x); } f();",
        "(async () => { for (;;) await 0; })();",
        // One match of literal text against four million positions.
        "new RegExp('x'.repeat(1 << 14) + 'y').test('x'.repeat(1 << 22));",
        "'x'.repeat(1 << 22).search('x'.repeat(1 << 14) + 'y');",
        "'x'.repeat(1 << 22).match('x'.repeat(1 << 14) + 'y');",
        // As long a run of single code-point tests.
        "new RegExp('[x].'.repeat(1 << 13) + 'y').test('x'.repeat(1 << 22));",
        "new RegExp('é'.repeat(1 << 14) + 'y', 'iu').test('É'.repeat(1 << 22));",
        "new RegExp('[\\\\q{' + 'x'.repeat(1 << 14) + 'y|z}]', 'v')"
        ".test('x'.repeat(1 << 22));",
        // Work that grows with its input: dense storage resized, keys listed, collections
        // combined, a trap's key list, spreading.
        "const a = []; for (;;) { a.length = 1 << 20; a.length = 0; }",
        "const a = []; for (;;) { Object.defineProperty(a, 'length', {value: 1 << 20}); "
        "Object.defineProperty(a, 'length', {value: 0}); }",
        "const a = []; for (;;) { a[(1 << 20) - 1] = 1; a.length = 0; }",
        "const t = new Uint8Array(1 << 20); for (;;) Object.keys(t);",
        "const t = new Uint8Array(1 << 20); for (;;) Object.assign({}, t);",
        "const s = new Set(); for (let i = 0; i < 1 << 16; i++) s.add(i); for (;;) s.union(s);",
        "const k = []; for (let i = 0; i < 1 << 16; i++) k.push('k' + i);"
        "const p = new Proxy({}, {ownKeys: () => k}); for (;;) Reflect.ownKeys(p);",
        "const a = new Array(1 << 16).fill(0); function f() {} for (;;) f(...a);",
        // One compile of a pattern of two million code points.
        "new RegExp('x'.repeat(1 << 21)).test('x');"}) {
    std::atomic<bool> cancel{false};
    std::string text;
    uint64_t ceiling = 0;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      cancel.store(true);
    });
    run_on_engine_thread([&] {
      Interpreter in;
      in.max_steps = ~uint64_t{0};
      in.cancel_flag = &cancel;
      auto r = parse_and_run(in, source);
      text = r ? r->to_js_string() : r.error().display();
      ceiling = in.max_steps;
    });
    canceller.join();
    EXPECT_EQ(text, "Fatal: execution cancelled") << source;
    EXPECT_EQ(ceiling, ~uint64_t{0}) << source;  // the embedder's ceiling reads back
  }
  std::atomic<bool> already{true};
  Interpreter in;
  in.cancel_flag = &already;
  auto r = parse_and_run(in, "1;");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), kCancelledText);
  EXPECT_EQ(in.steps, 1u);
}

// An installed flag that nobody sets changes nothing: the same value, the same steps, and
// the step ceiling where it was, also when a regular expression meters its own work.
TEST(Cancel, UnsetFlagKeepsResultsStepsAndCeiling) {
  const std::string loop = "let s = 0; for (let i = 0; i < 200000; i++) s += i; s;";
  const std::string regexp = "/(a|aa)*b/.test('a'.repeat(24));";
  const std::string literal = "new RegExp('x'.repeat(1 << 10) + 'y').test('x'.repeat(1 << 16));";
  struct Case {
    std::string source;
    uint64_t max_steps;
  } cases[] = {{loop, 100'000'000},   {loop, 300'000},   {loop, 123'457},
               {regexp, 100'000'000}, {regexp, 200'000}, {literal, 100'000'000},
               {literal, 1'000'000}};
  for (const auto& c : cases) {
    std::atomic<bool> never{false};
    std::string with_text, without_text;
    uint64_t with_steps = 0, without_steps = 0;
    run_on_engine_thread([&] {
      Interpreter plain;
      plain.max_steps = c.max_steps;
      auto a = parse_and_run(plain, c.source);
      without_text = a ? a->to_js_string() : a.error().display();
      without_steps = plain.steps;
      Interpreter flagged;
      flagged.max_steps = c.max_steps;
      flagged.cancel_flag = &never;
      auto b = parse_and_run(flagged, c.source);
      with_text = b ? b->to_js_string() : b.error().display();
      with_steps = flagged.steps;
    });
    EXPECT_EQ(with_text, without_text) << c.source << " " << c.max_steps;
    EXPECT_EQ(with_steps, without_steps) << c.source << " " << c.max_steps;
  }
}

// A hoisting of more than kUnchargedBindings bindings pays a step for each of them, wherever
// the declarations are hoisted and whatever they declare: declarations the run never reaches
// (after a throw, a return, a break, in a case never taken) still cost their steps, and
// many of them end at the step ceiling instead of completing for free.
TEST(Hoisting, EveryBindingPastTheFirstCostsAStep) {
  struct Way {
    const char* name;
    std::string before, after;
  } ways[] = {
      {"script", "throw 'unreached';\n", ""},
      {"function body", "function f() { return 'unreached';\n", "}\nf();"},
      {"block", "b: { break b;\n", "}\n'unreached';"},
      {"switch cases", "switch (0) { case 1:\n", "}\n'unreached';"},
  };
  struct Shape {
    const char* name;
    std::string (*decl)(int i);
  } shapes[] = {
      {"var", [](int i) { return "var v" + std::to_string(i) + ";\n"; }},
      {"let", [](int i) { return "let l" + std::to_string(i) + ";\n"; }},
      {"const", [](int i) { return "const c" + std::to_string(i) + " = 0;\n"; }},
      {"function", [](int i) { return "function f" + std::to_string(i) + "() {}\n"; }},
      {"class", [](int i) { return "class K" + std::to_string(i) + " {}\n"; }},
      {"var list",
       [](int i) { return i == 0 ? std::string("var w0") : ", w" + std::to_string(i); }},
  };
  auto source = [](const Way& w, const Shape& s, int n) {
    std::string text = w.before;
    for (int i = 0; i < n; ++i) text += s.decl(i);
    if (std::string(s.name) == "var list") text += ";\n";
    return text + w.after;
  };
  auto run = [](const std::string& text, uint64_t max_steps, uint64_t* steps) {
    Interpreter in;
    in.max_steps = max_steps;
    auto r = parse_and_run(in, text);
    if (steps != nullptr) *steps = in.steps;
    return r ? r->to_js_string() : r.error().display();
  };
  const std::string step_fatal = std::string("Fatal: ") + kStepLimitText;
  for (const Way& w : ways) {
    for (const Shape& s : shapes) {
      std::string label = std::string(w.name) + " / " + s.name;
      // A few declarations are paid for by the step that began the hoisting.
      uint64_t few_steps = 0;
      std::string few = run(source(w, s, 10), 1000, &few_steps);
      EXPECT_NE(few, step_fatal) << label;
      EXPECT_LT(few_steps, 100u) << label;
      // Each one more costs at least a step.
      uint64_t one = 0, two = 0;
      EXPECT_EQ(run(source(w, s, 1000), ~uint64_t{0}, &one), few) << label;
      EXPECT_EQ(run(source(w, s, 2000), ~uint64_t{0}, &two), few) << label;
      EXPECT_GE(two - one, 1000u) << label;
      // Ten thousand of them meet a ceiling of a thousand steps.
      EXPECT_EQ(run(source(w, s, 10000), 1000, nullptr), step_fatal) << label;
    }
  }
}

// Functions and blocks of every size called over and over: each call's record of its
// bindings is reused by the next, whatever its size, so the loop meets the step ceiling in
// the memory of one call; a body of more bindings than a hoisting makes for free pays for
// every one of them on every call.
TEST(Hoisting, RecordsOfEverySizeAreReusedAndLargeBodiesPayForAllTheirBindings) {
  auto declared = [](int n) {
    std::string names;
    for (int i = 0; i < n; ++i) names += (i == 0 ? "v" : ", v") + std::to_string(i);
    return "var " + names + ";";
  };
  for (int n : {3, 32, 33, 64, 65, 100, 1000}) {
    for (const std::string& body :
         {"function f() { " + declared(n) + " return 1; } let c = 0; for (;;) c += f();",
          "let c = 0; for (;;) { " + std::string(declared(n)).replace(0, 3, "let") + " c++; }"}) {
      Interpreter in;
      in.max_steps = 2'000'000;
      in.max_heap_bytes = in.meter.used() + (32u << 20);
      auto r = parse_and_run(in, body);
      ASSERT_FALSE(r) << n;
      EXPECT_EQ(r.error().display(), std::string("Fatal: ") + kStepLimitText) << n << body;
    }
  }
  // A call of a hundred bindings costs at least a hundred steps, where one of sixty-four
  // costs far fewer.
  auto steps_of_calls = [&](int n, int calls) {
    Interpreter in;
    std::string text = "function f() { " + declared(n) +
                       " return 1; } let c = 0; for (let i = 0; i < " + std::to_string(calls) +
                       "; i++) c += f(); c";
    EXPECT_TRUE(parse_and_run(in, text));
    return in.steps;
  };
  EXPECT_GE(steps_of_calls(100, 2000) - steps_of_calls(100, 1000), 100'000u);
  EXPECT_LT(steps_of_calls(64, 2000) - steps_of_calls(64, 1000), 50'000u);
}

// A cancel flag set from another thread as the run begins stops a script of many
// declarations while they are hoisted: the run ends cancelled before it has made them all.
TEST(Cancel, FlagStopsTheHoistingOfManyDeclarations) {
  constexpr int kDeclarations = 200'000;
  for (const char* shape : {"function f{}() {{}}\n", "var v{};\n", "let l{};\n"}) {
    std::string source;
    for (int i = 0; i < kDeclarations; ++i) source += fmt::format(fmt::runtime(shape), i);
    auto program = parser::Parser::parse_program(source);
    ASSERT_TRUE(program) << shape;
    std::atomic<bool> cancel{false};
    std::atomic<bool> started{false};
    std::string text;
    bool all_made = true;
    // The flag is set as soon as the run is about to begin, so that it meets the hoisting
    // however busy the machine is.
    std::thread canceller([&] {
      while (!started.load()) std::this_thread::yield();
      cancel.store(true);
    });
    run_on_engine_thread([&] {
      Interpreter in;
      in.cancel_flag = &cancel;
      const size_t realm_functions = in.functions.size();
      started.store(true);
      auto r = in.run(*program);
      text = r ? r->to_js_string() : r.error().display();
      // The last declaration's binding or function, had the hoisting finished.
      std::string last = std::string(1, shape[0]) + std::to_string(kDeclarations - 1);
      all_made = in.functions.size() >= realm_functions + kDeclarations ||
                 in.envs.has_own(in.global_env, last);
    });
    canceller.join();
    EXPECT_EQ(text, std::string("Fatal: ") + kCancelledText) << shape;
    EXPECT_FALSE(all_made) << shape;
  }
}

// At the interner's limit, a definition ends the run as a set does.
TEST(Rulings, DefineAtTheKeyLimitEndsTheRun) {
  uint32_t realm_keys = Interpreter(1).heap.interner().size();
  Interpreter in(1, realm_keys + 3);
  auto r = parse_and_run(in, "var k1, k2, k3; 1;");
  ASSERT_TRUE(r);
  Interpreter limited(1, realm_keys + 3);
  auto over = parse_and_run(limited, "var k1, k2, k3, k4; 1;");
  ASSERT_FALSE(over);
  EXPECT_EQ(
      over.error().display(),
      "Fatal: interned-key limit exceeded — execution aborted (excessive distinct property keys)");
}

TEST(Run, ResultsOfTheEmbeddersView) {
  Interpreter in;
  EXPECT_EQ(parse_and_run(in, "1;")->to_js_string(), "1");
  Interpreter in2;
  EXPECT_TRUE(parse_and_run(in2, "1; var x;")->is_undefined());
  Interpreter in3;
  EXPECT_EQ(parse_and_run(in3, "throw 'boom';").error().display(), "Uncaught boom");
  Interpreter in4;
  EXPECT_EQ(parse_and_run(in4, "let = ;").error().is_syntax(), true);
  Interpreter in5;
  EXPECT_EQ(parse_and_run(in5, "null_thing;").error().display(),
            "Uncaught ReferenceError: null_thing is not defined");
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
