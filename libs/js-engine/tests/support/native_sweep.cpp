/*
 * Builds JavaScript programs that call one target in an endless loop, and runs such a program
 * while measuring it. rows() pairs each registered path and each built-in operation with each
 * input kind, and row_script() turns a pair into source text: a prelude that defines the input and
 * helpers, then a probe and a loop for a native, or a fixed loop body for an operation.
 * run_script() parses that text, runs it under the given ceilings and fills a RunResult. The
 * script reports back through two fixed console lines, which run_script() compares exactly, so
 * both sides must use the same constants.
 */
#include "native_sweep.h"

#include <fmt/core.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <thread>

#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"
#include "fenk_js_engine/realm_natives.h"
#include "realm/realm.h"

namespace fenk_js_engine::sweep {

namespace {

/// An engine operation over the input `X`: its name and one turn of its loop. `f`, `g`
/// and `K` are plain functions (`g` reads its arguments object), `c` a counter.
struct Operation {
  // Also the lookup key: rows() copies it into Row::target and operation_script() finds the body
  // by it. Names must therefore be distinct, since with a duplicate the later body would win.
  std::string_view name;
  std::string_view body;
};

// The two for loops break after one element, so what grows with the input there is the work done
// before the first turn. The resize bodies end with length 0, so on an array each later turn grows
// it again: with N = 8, X[7] = 1 makes the length 8 and the next statement drops it to 0.
constexpr Operation kOperations[] = {
    {"spread into an array", "c += [...X].length;"},
    {"spread into a call", "c += f(...X);"},
    {"spread into arguments", "c += g(...X);"},
    {"spread into new Array", "c += new Array(...X).length;"},
    {"spread into a construction", "new K(...X);"},
    {"spread into an object", "c += Object.getPrototypeOf({...X}) ? 1 : 0;"},
    {"object rest", "const {k0, ...r} = X; c += r ? 1 : 0;"},
    {"array rest", "const [a, ...r] = X; c += r.length;"},
    {"for-in", "for (const k in X) { c++; break; }"},
    {"for-of", "for (const v of X) { c++; break; }"},
    {"to primitive", "c += ('' + X).length;"},
    {"resize by length", "X.length = N; X.length = 0;"},
    {"resize by definition",
     "Object.defineProperty(X, 'length', {value: N}); "
     "Object.defineProperty(X, 'length', {value: 0});"},
    {"resize by a far index", "X[N - 1] = 1; X.length = 0;"},
};

/// The objects that registered paths start from with a percent-sign name, as a script
/// reaches them.
struct Intrinsic {
  std::string_view name;
  // In kSamples this text becomes the body of an arrow function, so an object literal needs its
  // own parentheses, as in ({a: 1}); bare braces would be read as a function body that returns
  // nothing.
  std::string_view expr;
};

// An entry serves both as a holder of members, through object_expr(), and as a function in its own
// right, through function_expr(). A percent-sign holder that is not listed turns into "undefined",
// and its rows then report themselves as unresolved.
constexpr Intrinsic kIntrinsics[] = {
    {"%TypedArray%", "Object.getPrototypeOf(Int8Array)"},
    {"%IteratorHelperPrototype%", "Object.getPrototypeOf([].values().map(x => x))"},
    {"%WrapForValidIteratorPrototype%", "Object.getPrototypeOf(Iterator.from({next() {}}))"},
    {"%ArrayIteratorPrototype%", "Object.getPrototypeOf([].values())"},
    {"%MapIteratorPrototype%", "Object.getPrototypeOf(new Map().values())"},
    {"%SetIteratorPrototype%", "Object.getPrototypeOf(new Set().values())"},
    {"%StringIteratorPrototype%", "Object.getPrototypeOf(''[Symbol.iterator]())"},
    {"%GeneratorPrototype%", "Object.getPrototypeOf(function* () {}).prototype"},
    {"%AsyncGeneratorPrototype%", "Object.getPrototypeOf(async function* () {}).prototype"},
    {"%AsyncIteratorPrototype%",
     "Object.getPrototypeOf(Object.getPrototypeOf(async function* () {}).prototype)"},
    {"%RegExpStringIteratorPrototype%", "Object.getPrototypeOf(''.matchAll(/x/g))"},
    {"%GeneratorFunction%", "Object.getPrototypeOf(function* () {}).constructor"},
    {"%AsyncGeneratorFunction%", "Object.getPrototypeOf(async function* () {}).constructor"},
    {"%AsyncFunction%", "Object.getPrototypeOf(async function () {}).constructor"},
    {"%ThrowTypeError%", "Object.getOwnPropertyDescriptor(Function.prototype, 'caller').get"},
};

/// A small instance of a prototype's kind, made afresh for every call (iterators are
/// used up); bases not listed get `new C()` of their constructor, when that works. Where
/// the input can serve (its buffer, an iterator over it), the instance is made from it.
/// No sample makes a closure per call (functions, symbols and the generator functions are
/// made once): a row would then measure closure creation, which is the interpreter's own.
constexpr Intrinsic kSamples[] = {
    {"Object.prototype", "({a: 1})"},
    {"Function.prototype", "SF"},
    {"Array.prototype", "[1, 2, 3]"},
    {"String.prototype", "'abc'"},
    {"Number.prototype", "1.5"},
    {"Boolean.prototype", "true"},
    {"Symbol.prototype", "SY"},
    {"BigInt.prototype", "10n"},
    {"Error.prototype", "new Error('e')"},
    {"Date.prototype", "new Date(0)"},
    {"RegExp.prototype", "/x/g"},
    {"Promise.prototype", "Promise.resolve(1)"},
    {"Map.prototype", "new Map([[1, 1]])"},
    {"Set.prototype", "new Set([1])"},
    {"ArrayBuffer.prototype",
     "(X instanceof Float64Array ? X.buffer : new ArrayBuffer(16, {maxByteLength: N}))"},
    {"DataView.prototype",
     "new DataView(X instanceof Float64Array ? X.buffer : new ArrayBuffer(16))"},
    {"%TypedArray%.prototype", "new Uint8Array(16)"},
    {"Iterator.prototype", "iterOf(X)"},
    {"%IteratorHelperPrototype%", "iterOf(X).map(cb)"},
    {"%WrapForValidIteratorPrototype%", "Iterator.from(ENDLESS)"},
    {"%ArrayIteratorPrototype%", "Array.prototype.values.call(X)"},
    {"%MapIteratorPrototype%", "(X instanceof Map ? X : new Map([[1, 1]])).entries()"},
    {"%SetIteratorPrototype%", "(X instanceof Set ? X : new Set([1])).values()"},
    {"%StringIteratorPrototype%", "(typeof X === 'string' ? X : 'abc')[Symbol.iterator]()"},
    {"%GeneratorPrototype%", "G1"},
    {"%AsyncGeneratorPrototype%", "AGEN()"},
    {"%AsyncIteratorPrototype%", "AGEN()"},
    {"%RegExpStringIteratorPrototype%", "(typeof X === 'string' ? X : 'abc').matchAll(/x/g)"},
    {"Temporal.Instant.prototype", "Temporal.Instant.from('2020-01-01T00:00Z')"},
    {"Temporal.ZonedDateTime.prototype", "Temporal.ZonedDateTime.from('2020-01-01T00:00[UTC]')"},
    {"Temporal.PlainDateTime.prototype", "Temporal.PlainDateTime.from('2020-01-01T12:00')"},
    {"Temporal.PlainDate.prototype", "Temporal.PlainDate.from('2020-01-01')"},
    {"Temporal.PlainTime.prototype", "Temporal.PlainTime.from('12:00')"},
    {"Temporal.PlainYearMonth.prototype", "Temporal.PlainYearMonth.from('2020-01')"},
    {"Temporal.PlainMonthDay.prototype", "Temporal.PlainMonthDay.from('01-01')"},
    {"Temporal.Duration.prototype", "Temporal.Duration.from('P1DT1H')"},
};

/// Argument lists for natives that none of the generic lists drives: by the start and end
/// of the path (an empty end matches the whole path only).
struct Recipe {
  std::string_view prefix;
  std::string_view suffix;
  // JavaScript source for an array of argument arrays, spread into the script's list A. It is used
  // as written and not padded to the native's length.
  std::string_view lists;
};

// A recipe may match types it does not suit, because the script tries each list once and drops
// those that throw. One list can also serve several types: {year: 2020, day: 1} gives
// PlainYearMonth its day and PlainMonthDay its year.
constexpr Recipe kRecipes[] = {
    {"Temporal.", ".prototype.add", "[['PT1H'], ['P1M']]"},
    {"Temporal.", ".prototype.subtract", "[['PT1H'], ['P1M']]"},
    {"Temporal.", ".prototype.round", "[['hour']]"},
    {"Temporal.", ".prototype.total", "[['hour']]"},
    {"Temporal.", ".prototype.with", "[[{year: 2021, month: 1, day: 1, hour: 1}]]"},
    {"Temporal.", ".prototype.withCalendar", "[['iso8601']]"},
    {"Temporal.", ".prototype.withTimeZone", "[['UTC']]"},
    {"Temporal.", ".prototype.toZonedDateTime", "[['UTC']]"},
    {"Temporal.", ".prototype.toZonedDateTimeISO", "[['UTC']]"},
    {"Temporal.", ".prototype.getTimeZoneTransition", "[['next']]"},
    {"Temporal.", ".prototype.toPlainDate", "[[{year: 2020, day: 1}]]"},
    {"Temporal.PlainMonthDay", "", "[[1, 1]]"},
    {"Temporal.ZonedDateTime", "", "[[0n, 'UTC']]"},
    {"DataView", "", "[[X instanceof Float64Array ? X.buffer : new ArrayBuffer(64)]]"},
    {"Date.prototype[Symbol.toPrimitive]", "", "[['default'], ['string'], ['number']]"},
    {"String.raw", "", "[[{raw: X}, X]]"},
    {"Symbol.keyFor", "", "[[Symbol.for('k')]]"},
};

/// Natives that every call refuses by design, so that no way of calling drives them: code
/// generation is denied, abstract constructors, %ThrowTypeError%, and the Temporal types'
/// valueOf.
constexpr std::string_view kThrowsByDesign[] = {
    "%ThrowTypeError%",
    "%TypedArray%",
    "Iterator",
    "eval",
    "Function",
    "%GeneratorFunction%",
    "%AsyncGeneratorFunction%",
    "%AsyncFunction%",
    "Temporal.Instant.prototype.valueOf",
    "Temporal.ZonedDateTime.prototype.valueOf",
    "Temporal.PlainDateTime.prototype.valueOf",
    "Temporal.PlainDate.prototype.valueOf",
    "Temporal.PlainTime.prototype.valueOf",
    "Temporal.PlainYearMonth.prototype.valueOf",
    "Temporal.PlainMonthDay.prototype.valueOf",
    "Temporal.Duration.prototype.valueOf",
};

using Path = interpreter::realm::NativePath;

/// The script expression of an object path ("Array.prototype", "%TypedArray%.prototype").
std::string object_expr(std::string_view base) {
  // Splits off the name between the percent signs and keeps the rest: "%TypedArray%.prototype"
  // becomes "(Object.getPrototypeOf(Int8Array)).prototype". The parentheses make the rest apply to
  // the whole expression.
  if (base.starts_with("%")) {
    size_t close = base.find('%', 1);
    std::string_view head = base.substr(0, close + 1);
    for (const Intrinsic& i : kIntrinsics) {
      if (i.name == head) return fmt::format("({}){}", i.expr, base.substr(close + 1));
    }
    return "undefined";
  }
  return std::string(base);
}

// A symbol key such as iterator gives Symbol.iterator, and a string key is pasted between single
// quotes with no escaping, so it must not contain a quote.
std::string key_expr(const Path& p) {
  if (p.is_symbol) return fmt::format("Symbol.{}", p.key);
  return fmt::format("'{}'", p.key);
}

std::string function_expr(const Path& p) {
  // A path without a base is a global or a percent-sign function. The table is searched first,
  // because an intrinsic such as %ThrowTypeError% is not a property of globalThis.
  if (p.base.empty()) {
    for (const Intrinsic& i : kIntrinsics) {
      if (i.name == p.key) return std::string(i.expr);
    }
    return fmt::format("globalThis['{}']", p.key);
  }
  std::string holder = object_expr(p.base);
  switch (p.kind) {
    // An accessor has to be taken from its descriptor; reading the property would call the getter
    // and yield its value instead of the function.
    case Path::Kind::Getter:
      return fmt::format("Object.getOwnPropertyDescriptor({}, {}).get", holder, key_expr(p));
    case Path::Kind::Setter:
      return fmt::format("Object.getOwnPropertyDescriptor({}, {}).set", holder, key_expr(p));
    case Path::Kind::Method:
      break;
  }
  return fmt::format("({})[{}]", holder, key_expr(p));
}

// Two spellings count: "Map.prototype" and "%TypedArray%.prototype" by their ending, and
// "%MapIteratorPrototype%" by its closing word.
bool is_prototype(std::string_view base) {
  return base.ends_with(".prototype") || (base.starts_with("%") && base.ends_with("Prototype%"));
}

/// The sample a listed base has, if any.
std::optional<std::string_view> listed_sample(std::string_view base) {
  for (const Intrinsic& s : kSamples) {
    if (s.name == base) return s.expr;
  }
  return std::nullopt;
}

// Cutting off ".prototype" assumes the base ends with it, so a base spelled like
// "%MapIteratorPrototype%" must be listed in kSamples. An unlisted "WeakMap.prototype" becomes
// tryNew(WeakMap), which yields undefined if the constructor throws without arguments.
std::string sample_expr(std::string_view base) {
  if (auto listed = listed_sample(base)) return std::string(*listed);
  std::string_view ctor = base.substr(0, base.size() - std::string_view(".prototype").size());
  return fmt::format("tryNew({})", object_expr(ctor));
}

std::string builder(InputKind kind) {
  switch (kind) {
    case InputKind::Array:
      return "Array.from({length: N}, (_, i) => i)";
    case InputKind::TypedArray:
      return "(() => { const t = new Float64Array(N); for (let i = 0; i < N; i++) t[i] = i; "
             "return t; })()";
    case InputKind::Set:
      return "new Set(Array.from({length: N}, (_, i) => i))";
    case InputKind::Map:
      return "new Map(Array.from({length: N}, (_, i) => [i, i]))";
    // The trap returns one prebuilt key list, so it does no work of its own that grows with N.
    // "length" must stay in that list: it is a non-configurable property of the target, and a
    // proxy may not leave such a key out.
    case InputKind::Proxy:
      // N keys: the target's elements and its "length".
      return "(() => { const t = Array.from({length: N - 1}, (_, i) => i); const k = "
             "Reflect.ownKeys(t); return new Proxy(t, {ownKeys: () => k}); })()";
    // The repeated piece is four characters long, so the length is exactly N only when N is a
    // multiple of 4; N = 10 repeats it twice and gives 8.
    case InputKind::String:
      return "'x,\\u00e9 '.repeat(N / 4)";
    case InputKind::Object:
      return "(() => { const o = {}; for (let i = 0; i < N; i++) o['k' + i] = i; return o; "
             "})()";
  }
  return "undefined";
}

// N comes before X because the builder's text uses it. cb returns 0, which is falsy, so searches
// such as find and some visit the whole input. G1.next() parks the shared generator at the yield
// inside its try; a throw() into it is then caught there, whereas on an unstarted generator it
// would finish it. ENDLESS is a plain object with only next, so Iterator.from has to wrap it.
// Doubled braces are fmt's escape for single ones.
std::string prelude(InputKind kind, uint32_t size) {
  return fmt::format(
      "const N = {};\n"
      "const X = {};\n"
      "const cb = function (a, b) {{ return 0; }};\n"
      "const apply = Reflect.apply, construct = Reflect.construct;\n"
      "const iterOf = v => v != null && typeof v[Symbol.iterator] === 'function' ?\n"
      "    v[Symbol.iterator]() : [1, 2, 3].values();\n"
      "const SF = function (a, b) {{ return 1; }}, SY = Symbol('s');\n"
      "const ENDLESS = {{next() {{ return {{done: false, value: 1}}; }}}};\n"
      "const AGEN = async function* () {{ yield* iterOf(X); }};\n"
      "const G1 = (function* () {{ for (const v of iterOf(X)) try {{ yield v; }} catch (e) {{}} "
      "}})();\n"
      "G1.next();\n"
      "const tryNew = C => {{ try {{ return new C(); }} catch (e) {{ return undefined; }} }};\n",
      size, builder(kind));
}

// Turns the row's path into three pieces of source: F, the function; R, closures that each make a
// receiver; and A, the argument lists. Receivers are rebuilt at every call, while the lists in A
// are built once and shared by all later calls.
std::string native_script(const Row& row, uint32_t size) {
  Path p = interpreter::realm::parse_path(row.target);
  std::string receivers;
  // A same-kind argument: an instance of the receiver's kind for a prototype's method, of
  // the constructor's for its statics (compare, from).
  std::optional<std::string> same_kind;
  if (is_prototype(p.base)) {
    std::string sample = sample_expr(p.base);
    receivers = fmt::format("[() => X, () => {}]", sample);
    // Only a listed sample is offered as an argument too; the tryNew fallback may be undefined and
    // serves as a receiver only.
    if (listed_sample(p.base)) same_kind = sample;
  } else if (p.base.empty()) {
    receivers = "[() => undefined]";
  } else {
    // The statics of the abstract %TypedArray% need a concrete constructor as receiver.
    receivers =
        fmt::format("[() => {}]", p.base == "%TypedArray%" ? "Float64Array" : object_expr(p.base));
    // For a static, the sample is looked up under its constructor's prototype:
    // Temporal.PlainDate.compare gets two dates made by the "Temporal.PlainDate.prototype" entry.
    if (auto listed = listed_sample(std::string(p.base) + ".prototype"))
      same_kind = std::string(*listed);
  }
  // A getter takes no argument; the rest get lists as long as their "length" says: none,
  // the input, a callback first, the input then a callback, small numbers, the size, an
  // instance of the same kind, and the recipes of natives that need more.
  std::string lists = "[[]]";
  if (p.kind != Path::Kind::Getter) {
    lists = "[[], fill(X, X), fill(cb, X), fill(X, cb), fill(0, 1), fill(N, N)";
    // The expression appears twice so that the first argument and the padding are separate
    // instances.
    if (same_kind) lists += fmt::format(", fill({0}, {0})", *same_kind);
    for (const Recipe& r : kRecipes) {
      bool hit = r.suffix.empty()
                     ? row.target == r.prefix
                     : row.target.starts_with(r.prefix) && row.target.ends_with(r.suffix);
      if (hit) lists += fmt::format(", ...{}", r.lists);
    }
    lists += "]";
  }
  // The first loops try each receiver with each list once, and keep in ways the pairs that did not
  // throw; a null receiver marks a call with new. Passing F as the new target of an empty function
  // tests whether F is a constructor without running F. fill pads to the registered length L: with
  // L = 3, fill(cb, X) is [cb, X, X], and with L = 0 it still holds one argument. The endless loop
  // keeps its own catch because earlier calls may have changed X, so a way that once worked can
  // throw later.
  return prelude(row.kind, size) +
         fmt::format(
             "let F;\n"
             "try {{ F = {}; }} catch (e) {{}}\n"
             "if (typeof F !== 'function') {{ console.log('{}'); throw new Error('{}'); }}\n"
             "const L = {};\n"
             "const fill = (first, rest) => {{ const a = [first]; while (a.length < L) "
             "a.push(rest); return a; }};\n"
             "const R = {};\n"
             "const A = {};\n"
             "let isCtor = false;\n"
             "try {{ construct(function () {{}}, [], F); isCtor = true; }} catch (e) {{}}\n"
             "const ways = [];\n"
             "for (const r of R) for (const a of A) {{\n"
             "  try {{ apply(F, r(), a); ways.push([r, a]); }} catch (e) {{}}\n"
             "}}\n"
             "if (isCtor) for (const a of A) {{\n"
             "  try {{ construct(F, a); ways.push([null, a]); }} catch (e) {{}}\n"
             "}}\n"
             "if (ways.length === 0) {{ console.log('{}'); ways.push([R[0], A[0]]); }}\n"
             "for (;;) for (const w of ways) {{\n"
             "  try {{ if (w[0] === null) construct(F, w[1]); else apply(F, w[0](), w[1]); }}\n"
             "  catch (e) {{}}\n"
             "}}\n",
             function_expr(p), kUnresolvedLine, kUnresolvedLine, row.length, receivers, lists,
             kUndrivenLine);
}

// The body sits in a block inside the loop, so its const declarations are new on each turn. An
// operation that does not fit the input kind, such as spreading a plain object into an array,
// throws each time and is caught.
std::string operation_script(const Row& row, uint32_t size) {
  std::string_view body;
  for (const Operation& op : kOperations) {
    if (op.name == row.target) body = op.body;
  }
  return prelude(row.kind, size) + fmt::format(
                                       "const f = function () {{ return 1; }};\n"
                                       "const g = function () {{ return arguments.length; }};\n"
                                       "const K = function () {{}};\n"
                                       "let c = 0;\n"
                                       "for (;;) {{ try {{ {} }} catch (e) {{}} }}\n",
                                       body);
}

}  // namespace

std::string_view kind_name(InputKind kind) {
  switch (kind) {
    case InputKind::Array:
      return "array";
    case InputKind::TypedArray:
      return "typed array";
    case InputKind::Set:
      return "Set";
    case InputKind::Map:
      return "Map";
    case InputKind::Proxy:
      return "proxy";
    case InputKind::String:
      return "string";
    case InputKind::Object:
      return "object";
  }
  return "?";
}

std::string Row::name() const {
  if (is_operation) return fmt::format("op: {} | {}", target, kind_name(kind));
  return fmt::format("{} | {}", target, kind_name(kind));
}

// Paths and names are copied into each Row, so a row does not depend on the registry's storage.
// The 14 operations over 7 kinds add 98 rows after those of the natives.
std::vector<Row> rows() {
  std::vector<Row> out;
  for (const RegisteredNative& n : registered_natives()) {
    for (InputKind k : kInputKinds) out.push_back({std::string(n.path), k, false, n.length});
  }
  for (const Operation& op : kOperations) {
    for (InputKind k : kInputKinds) out.push_back({std::string(op.name), k, true, 0});
  }
  return out;
}

// The span views a constant array with static storage, so callers may keep it. Entries are full
// paths, meant to be compared with Row::target.
std::span<const std::string_view> throws_by_design() { return kThrowsByDesign; }

std::string row_script(const Row& row, uint32_t size) {
  return row.is_operation ? operation_script(row, size) : native_script(row, size);
}

std::string setup_script(InputKind kind, uint32_t size) { return prelude(kind, size); }

namespace {

// Joins whole seconds and nanoseconds: 2 s and 500,000,000 ns give 2.5. The time starts zeroed, so
// a clock that cannot be read counts as 0.
double cpu_of(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

// This clock id means whichever thread asks, so it cannot be used from the watcher to time the run
// thread.
double thread_cpu_seconds() { return cpu_of(CLOCK_THREAD_CPUTIME_ID); }

RunResult run_script(const std::string& source, const Ceilings& ceilings,
                     const std::atomic<bool>* cancel, bool watch_cancel) {
  RunResult out;
  // A source that does not parse returns here with the parser's message as its ending, zero steps
  // and fatal left false.
  auto program = parser::Parser::parse_program(source);
  if (!program) {
    out.ending = program.error().display();
    return out;
  }
  interpreter::Interpreter in;
  // The row scripts have no exit from their loops, so these limits or the cancel flag must be in
  // place before the run starts.
  in.max_steps = ceilings.steps;
  in.max_allocations = ceilings.allocations;
  in.max_heap_bytes = ceilings.heap_bytes;
  in.max_array_buffer_bytes = ceilings.array_buffer_bytes;
  static const std::atomic<bool> kNeverSet{false};
  // A given flag is used as it is. With none, a watched run gets the static flag, so that there
  // are readings to count, and an unwatched run gets a null pointer.
  in.cancel_flag = cancel != nullptr || !watch_cancel ? cancel : &kNeverSet;
  // The watcher reads the run thread's CPU clock and the count of readings every few
  // milliseconds; a count that stays put while the clock runs is a stretch without one.
  clockid_t clock{};
  // Taken on the run thread, this id names that thread's CPU clock and lets the watcher read it
  // from outside.
  pthread_getcpuclockid(pthread_self(), &clock);
  std::atomic<bool> running{true};
  std::thread watcher;
  if (watch_cancel) {
    // Moves the result from -1, meaning not watched, to a real measurement. It is set before the
    // thread starts because from then until the join the watcher is the one that writes this
    // field.
    out.longest_unread = 0;
    watcher = std::thread([&] {
      uint64_t seen = in.cancel_reads.load(std::memory_order_relaxed);
      double since = cpu_of(clock);
      while (running.load(std::memory_order_relaxed)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        uint64_t now_reads = in.cancel_reads.load(std::memory_order_relaxed);
        double now = cpu_of(clock);
        // A changed count restarts the stretch at the current CPU time. If the count last changed
        // at 0.010 s and is the same at 0.014 s, the stretch is 0.004 s. Using CPU time keeps
        // periods when the run thread was not scheduled out of the figure.
        if (now_reads != seen) {
          seen = now_reads;
          since = now;
        }
        out.longest_unread = std::max(out.longest_unread, now - since);
      }
    });
  }
  // Read after the parse, the interpreter's construction and the watcher's start, so none of them
  // counts towards cpu_seconds.
  double start = thread_cpu_seconds();
  {
    auto r = in.run(*program);
    // The clock is read before the ending is built, so formatting an error message is not charged
    // to the run.
    out.cpu_seconds = thread_cpu_seconds() - start;
    out.ending = r ? "completed" : r.error().display();
    out.fatal = !r && r.error().is_fatal();
  }
  // Stops the watcher, which may take one more sleep of about 2 ms to notice. The join must come
  // before the return: the thread refers to in, running, clock and out, and longest_unread is
  // final only once it has ended.
  running = false;
  if (watcher.joinable()) watcher.join();
  out.steps = in.steps;
  // An undriven script goes on looping after its line and an unresolved one throws at once, so the
  // ending alone would not tell these cases from others. Each flag stays set once a matching line
  // is found.
  for (const auto& line : in.console_lines) {
    out.undriven = out.undriven || line == kUndrivenLine;
    out.unresolved = out.unresolved || line == kUnresolvedLine;
  }
  return out;
}

}  // namespace fenk_js_engine::sweep
