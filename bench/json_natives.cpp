// The JSON and Map/Set natives without the interpreter around them: ten rounds of
// JSON.stringify and JSON.parse over the document in a file (every other round indented,
// as bench/js/json.js does), and 200,000 keys set, read, deleted and re-added in a Map and
// a Set (as bench/js/collections.js does). Prints milliseconds per workload; the scripts
// bench/json_natives_peer.js (duk) and bench/js/collections.js (node --jitless) do the same
// work for comparison until the bench driver runs whole scripts.
//
// Usage: json_natives DOCUMENT.json
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "realm/realm.h"

using fenk_js_engine::JsValue;
using fenk_js_engine::interpreter::Interpreter;

namespace {

// Reads the steady clock at the moment of the call, so a printed figure covers everything since t0
// and can't be shifted by a change of the system time.
double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: json_natives DOCUMENT.json\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream ss;
  ss << file.rdbuf();
  std::string text = ss.str();
  // The lambda's return ends only the lambda, so a failure is carried out through this variable,
  // which main returns after the engine thread's work.
  int status = 0;
  fenk_js_engine::run_on_engine_thread([&] {
    Interpreter in;
    in.begin_run();
    // The result is dereferenced without a check, so the path must name a function the realm has.
    // Lookups of the JSON functions are done before the clock starts.
    auto fn = [&](const char* path) {
      return *fenk_js_engine::interpreter::realm::resolve_function(in, path);
    };
    uint32_t parse = fn("JSON.parse"), stringify = fn("JSON.stringify");
    auto t0 = std::chrono::steady_clock::now();
    // This first parse is inside the timed span, which therefore holds eleven parses and ten
    // stringifies. The text must be valid JSON, since the result is dereferenced directly.
    JsValue doc = *in.call_function(parse, JsValue(), std::vector<JsValue>{in.make_string(text)});
    size_t largest = 0;
    for (int round = 0; round < 10; ++round) {
      std::vector<JsValue> args{doc};
      // Rounds 1, 3, 5, 7 and 9 pass a null replacer and an indent of 1; the even rounds pass the
      // document alone.
      if (round % 2 == 1) {
        args.push_back(JsValue::null());
        args.push_back(JsValue::number(1));
      }
      auto t = in.call_function(stringify, JsValue(), args);
      if (!t) {
        std::fprintf(stderr, "%s\n", t.error().display().c_str());
        status = 1;
        return;
      }
      largest = std::max<size_t>(largest, t->as_string().size());
      // The next round works on the tree parsed from the text just written, not on the first
      // document.
      doc = *in.call_function(parse, JsValue(), std::vector<JsValue>{*t});
    }
    std::printf("json: %.1f ms (largest text %zu bytes)\n", ms_since(t0), largest);

    uint32_t map_set = fn("Map.prototype.set"), map_get = fn("Map.prototype.get"),
             map_has = fn("Map.prototype.has"), map_delete = fn("Map.prototype.delete");
    uint32_t set_add = fn("Set.prototype.add"), set_has = fn("Set.prototype.has"),
             set_delete = fn("Set.prototype.delete");
    const int n = 200000;
    std::vector<JsValue> keys;
    for (int i = 0; i < n; ++i) {
      // Even i gives a number and odd i a string: 2 becomes 14, 3 becomes "k3". No key occurs
      // twice, so each collection reaches n entries.
      keys.push_back(i % 2 == 0 ? JsValue::number(i * 7.0)
                                : in.make_string("k" + std::to_string(i)));
    }
    // Does by hand what "new" does: the object is allocated with the prototype and set as the
    // construction marker before the constructor runs with it as "this". The constructor's result
    // is dropped and the same object returned.
    auto make = [&](const char* ctor, fenk_js_engine::interpreter::Intrinsic proto) {
      auto id = in.heap.alloc(*in.intrinsics.get(proto));
      in.construction_marker = id;
      (void)in.call_function(fn(ctor), JsValue::object(id), {});
      return JsValue::object(id);
    };
    auto call = [&](uint32_t f, const JsValue& self, std::vector<JsValue> args) {
      return *in.call_function(f, self, args);
    };
    t0 = std::chrono::steady_clock::now();
    JsValue m = make("Map", fenk_js_engine::interpreter::Intrinsic::MapPrototype);
    // Checksum that also keeps the lookups' results in use. The gets add 0 to 199,999, which is
    // 19,999,900,000, and the two has passes add 200,000 each, so the expected print is
    // 20000300000.
    double h = 0;
    for (int i = 0; i < n; ++i) call(map_set, m, {keys[i], JsValue::number(i)});
    for (int i = 0; i < n; ++i) h += call(map_get, m, {keys[i]}).as_number();
    for (int i = 0; i < n; i += 2) call(map_delete, m, {keys[i]});
    // Puts back the number keys just deleted, so the has pass below finds every key. The new
    // values, i + 1, are not read again.
    for (int i = 0; i < n; i += 2) call(map_set, m, {keys[i], JsValue::number(i + 1)});
    for (int i = 0; i < n; ++i) h += call(map_has, m, {keys[i]}).as_bool();
    JsValue s = make("Set", fenk_js_engine::interpreter::Intrinsic::SetPrototype);
    for (int i = 0; i < n; ++i) call(set_add, s, {keys[i]});
    for (int i = 0; i < n; ++i) h += call(set_has, s, {keys[i]}).as_bool();
    for (int i = 1; i < n; i += 2) call(set_delete, s, {keys[i]});
    for (int i = 1; i < n; i += 2) call(set_add, s, {keys[i]});
    std::printf("collections: %.1f ms (checksum %.0f)\n", ms_since(t0), h);
  });
  return status;
}
