#pragma once
// Script cases for the Proxy, Reflect and Object-level tests: each source runs on a fresh
// interpreter on the engine thread and gives its completion value or its error text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::interpreter::script_cases {

// Array's join and push in script form, so the tables need nothing of the Array natives.
inline constexpr const char* kPrelude =
    "Array.prototype.join = function (sep) { sep = sep === undefined ? ',' : sep; var s = '';"
    " for (var i = 0; i < this.length; i++) { if (i) s += sep; var v = this[i];"
    " s += v == null ? '' : String(v); } return s; };"
    "Array.prototype.push = function () { for (var i = 0; i < arguments.length; i++)"
    " this[this.length] = arguments[i]; return this.length; };\n";

inline std::string run(const std::string& source) {
  std::string out;
  run_on_engine_thread([&] {
    // The prelude goes after a leading directive, which must stay first.
    std::string text = source.rfind("'use strict';", 0) == 0
                           ? "'use strict';" + std::string(kPrelude) + source.substr(13)
                           : kPrelude + source;
    auto program = parser::Parser::parse_program(text);
    if (!program) {
      out = program.error().display();
      return;
    }
    Interpreter in;
    auto r = in.run(*program);
    out = r ? r->to_js_string() : r.error().display();
  });
  return out;
}

struct Case {
  std::string source;
  std::string want;
};

inline void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(run(c.source), c.want) << c.source;
}

inline const std::string kTypeError = "Uncaught TypeError: ";

}  // namespace fenk_js_engine::interpreter::script_cases
