// Run mode: each test runs in a fresh Interpreter after its harness files, which are parsed
// once and shared. A prelude defines `print` (one console line) and `$262` with what
// exists; async tests report through the console lines that doneprintHandle.js prints.

#include <fmt/format.h>

#include <fstream>
#include <list>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"
#include "runner.h"

namespace fenk_js_engine::test262 {

namespace fs = std::filesystem;
using interpreter::Interpreter;

namespace {

std::mutex g_mu;
fs::path g_root;
fs::path g_shims;
std::unordered_map<std::string, std::optional<ast::Program>> g_harness;

// Until JSON.stringify and Array.prototype.map exist, assertion messages are formatted
// without them, so a failing assertion reports a failure instead of ending on an unbuilt
// built-in.
constexpr const char* kAssertFormat = R"(
if (typeof assert === 'function') {
  assert._toString = function (v) {
    if (v === null) return 'null';
    switch (typeof v) {
      case 'string': return '"' + v + '"';
      case 'number': return v === 0 && 1 / v < 0 ? '-0' : '' + v;
      case 'bigint': return '' + v + 'n';
      case 'symbol': return 'Symbol()';
      case 'object': return '[object]';
      case 'function': return '[function]';
    }
    return '' + v;
  };
}
if (typeof compareArray === 'function') {
  compareArray.format = function (a) {
    var s = '[';
    for (var i = 0; i < a.length; i++) s += (i ? ', ' : '') + String(a[i]);
    return s + ']';
  };
}
)";

constexpr std::string_view kAsyncFailure = "Test262:AsyncTestFailure:";

const ast::Program* harness_program(const std::string& name) {
  std::lock_guard lock(g_mu);
  auto it = g_harness.find(name);
  if (it != g_harness.end()) return it->second ? &*it->second : nullptr;
  std::optional<ast::Program> program;
  std::string text;
  if (name == "<assert-format>") {
    text = kAssertFormat;
  } else {
    std::ifstream in(harness_file(g_root, g_shims, name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  if (auto p = parser::Parser::parse_program(text)) program = std::move(*p);
  auto& slot = g_harness[name];
  slot = std::move(program);
  return slot ? &*slot : nullptr;
}

/// Programs that $262.evalScript parsed during one test; they live as long as its run.
thread_local std::list<ast::Program>* t_scripts = nullptr;

JsResult<JsValue> native_print(Interpreter& in, JsValue, std::span<const JsValue> args) {
  JsValue v = args.empty() ? JsValue() : args[0];
  std::string text = TRY(in.display_value(v, true, 0));
  in.console_lines.emplace_back(text);
  return JsValue();
}

JsResult<JsValue> native_eval_script(Interpreter& in, JsValue, std::span<const JsValue> args) {
  JsValue src = args.empty() ? JsValue() : args[0];
  JsValue text = TRY(in.coerce_to_string(src));
  auto program = parser::Parser::parse_program(text.as_string());
  if (!program) {
    auto* s = program.error().as_syntax();
    return std::unexpected(JsError::syntax_error(s ? s->message : program.error().message()));
  }
  t_scripts->push_back(std::move(*program));
  uint64_t depth = in.call_depth;
  const ast::Program& p = t_scripts->back();
  // A nested run keeps the outer run's counters.
  TRY(in.hoist(p.body, in.global_env));
  JsValue result;
  for (const ast::Stmt* s : p.body) {
    auto c = in.exec(*s, in.global_env);
    if (!c) {
      in.call_depth = depth;
      return std::unexpected(std::move(c).error());
    }
    if (c->is_normal()) result = std::move(c->value);
  }
  return result;
}

// DetachArrayBuffer: the buffer's bytes are released and it reads as detached for good.
JsResult<JsValue> native_detach_array_buffer(Interpreter& in, JsValue,
                                             std::span<const JsValue> args) {
  JsValue b = args.empty() ? JsValue() : args[0];
  auto* slot = b.is_object() ? in.heap.internal_as<object::ArrayBufferSlot>(
                                   b.as_object(), object::InternalKind::ArrayBuffer)
                             : nullptr;
  if (slot == nullptr) {
    return std::unexpected(JsError::type_error("detachArrayBuffer requires an ArrayBuffer"));
  }
  std::free(slot->bytes);
  slot->bytes = nullptr;
  slot->length = 0;
  slot->detached = 1;
  return JsValue::null();
}

// eval and Function are denied by the engine's security policy (a catchable TypeError). A test
// that generates code ends on an uncatchable Fatal instead, so it fails rather than passing by
// catching the denial.
JsResult<JsValue> native_codegen_blocked(Interpreter&, JsValue, std::span<const JsValue>) {
  return std::unexpected(JsError::fatal(std::string(kCodegenBlocked)));
}

// The functions that would compile text at run time (eval, Function and the constructors
// of the function kinds) run the blocking native; they keep their identity, name, length
// and links, so tests of their shape still judge them.
void block_code_generation(Interpreter& in) {
  auto block = [&](const JsValue& f) {
    if (f.is_function() && in.functions[f.as_function()].kind == interpreter::FuncKind::Native)
      in.functions[f.as_function()].native = native_codegen_blocked;
  };
  for (std::string_view name : {"eval", "Function"}) {
    if (auto v = in.envs.get(in.global_env, name)) block(*v);
  }
  for (auto slot : {interpreter::Intrinsic::GeneratorFunctionPrototype,
                    interpreter::Intrinsic::AsyncGeneratorFunctionPrototype,
                    interpreter::Intrinsic::AsyncFunctionPrototype}) {
    if (auto p = in.intrinsics.get(slot)) block(in.heap.get(*p, "constructor"));
  }
}

void install_prelude(Interpreter& in) {
  using object::Property;
  block_code_generation(in);
  uint32_t print = in.alloc_native_meta(native_print, "print", 1);
  (void)in.heap.define(in.global_object, "print",
                       Property::data(JsValue::function(print), true, false, true));
  ObjId d = in.heap.alloc(
      in.intrinsics.get(interpreter::Intrinsic::ObjectPrototype).value_or(object::kNoProto));
  (void)in.heap.define(d, "global",
                       Property::data(JsValue::object(in.global_object), true, false, true));
  uint32_t eval_script = in.alloc_native_meta(native_eval_script, "evalScript", 1);
  (void)in.heap.define(d, "evalScript",
                       Property::data(JsValue::function(eval_script), true, false, true));
  uint32_t detach = in.alloc_native_meta(native_detach_array_buffer, "detachArrayBuffer", 1);
  (void)in.heap.define(d, "detachArrayBuffer",
                       Property::data(JsValue::function(detach), true, false, true));
  (void)in.heap.define(in.global_object, "$262",
                       Property::data(JsValue::object(d), true, false, true));
}

/// The constructor name of a thrown object, read without running script code.
std::string thrown_name(Interpreter& in, const JsValue& v) {
  if (!v.is_object()) return "";
  JsValue ctor = in.heap.get(v.as_object(), "constructor");
  auto props = in.object_props_of(ctor);
  if (!props) return "";
  JsValue name = in.heap.get(*props, "name");
  return name.is_string() ? std::string(name.as_string()) : "";
}

}  // namespace

void set_harness_root(const fs::path& root, const fs::path& shims) {
  std::lock_guard lock(g_mu);
  if (g_root != root || g_shims != shims) g_harness.clear();
  g_root = root;
  g_shims = shims;
}

Execution run_test(const Request& request) {
  const std::vector<std::string>& includes = request.includes;
  Execution ex;
  auto program = parser::Parser::parse_program(request.source);
  if (!program) {
    ex.error = std::move(program).error();
    return ex;
  }
  std::list<ast::Program> scripts;
  t_scripts = &scripts;
  {
    Interpreter in;
    in.verify_resolution = request.verify_resolution;
    in.max_heap_bytes = 512ull << 20;
    install_prelude(in);
    std::vector<const ast::Program*> order;
    for (const std::string& name : includes) {
      const ast::Program* h = harness_program(name);
      if (h == nullptr) {
        ex.error = JsError::fatal("harness file " + name + " does not parse");
        t_scripts = nullptr;
        return ex;
      }
      order.push_back(h);
      if (name == "assert.js") order.push_back(harness_program("<assert-format>"));
    }
    order.push_back(&*program);
    bool async = false;
    for (const std::string& name : includes) async = async || name == "doneprintHandle.js";
    for (const ast::Program* p : order) {
      auto r = in.run(*p);
      if (!r) {
        JsError e = std::move(r).error();
        // A thrown value lives in this run's storage: keep its name and message as text.
        if (e.is_thrown_value()) {
          ex.thrown_name = thrown_name(in, e.thrown_value());
          JsValue msg;
          if (e.thrown_value().is_object())
            msg = in.heap.get(e.thrown_value().as_object(), "message");
          if (ex.thrown_name.empty()) {
            ex.uncaught = e.thrown_value().to_js_string();
            e = JsError::native(NativeErrorKind::Error, e.display());
          } else {
            e = JsError::native(NativeErrorKind::Error,
                                msg.is_string() ? std::string(msg.as_string()) : "");
          }
        }
        ex.error = std::move(e);
        break;
      }
    }
    if (!ex.error && async) {
      bool done = false;
      for (const auto& line : in.console_lines) {
        std::string_view l(line.data(), line.size());
        if (l == "Test262:AsyncTestComplete") done = true;
        if (l.rfind(kAsyncFailure, 0) == 0) {
          // "Name: message", as $DONE prints the error it was given.
          l.remove_prefix(kAsyncFailure.size());
          size_t colon = l.find(": ");
          bool named = colon != std::string_view::npos &&
                       l.substr(0, colon).find_first_of(" \t") == std::string_view::npos;
          if (named) {
            ex.thrown_name = std::string(l.substr(0, colon));
            l.remove_prefix(colon + 2);
          }
          ex.error = JsError::native(NativeErrorKind::Error, std::string(l));
          break;
        }
      }
      if (!ex.error && !done) {
        ex.error = JsError::native(NativeErrorKind::Error, "the async test did not complete");
      }
    }
  }
  t_scripts = nullptr;
  return ex;
}

}  // namespace fenk_js_engine::test262
