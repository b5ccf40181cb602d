// Runs of one parsed tree in several interpreters, for the memos a tree keeps on its nodes.
#pragma once

#include <string>
#include <vector>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::interpreter {

/// Runs one parsed `tree` in interpreter A, then in B (which ran `pre` first, so its keys and
/// tables are laid out differently), then in A again: what a tree remembers from one
/// interpreter must not be believed by another. The three outcomes, in that order.
inline std::vector<std::string> run_tree_alternating(const char* pre_source,
                                                     const char* tree_source) {
  std::vector<std::string> out;
  run_on_engine_thread([&] {
    auto pre = parser::Parser::parse_program(pre_source);
    auto tree = parser::Parser::parse_program(tree_source);
    if (!pre || !tree) {
      out.push_back("parse error");
      return;
    }
    Interpreter a;
    Interpreter b;
    if (!b.run(*pre)) {
      out.push_back("pre failed");
      return;
    }
    for (Interpreter* in : {&a, &b, &a}) {
      auto r = in->run(*tree);
      out.push_back(r ? r->to_js_string() : r.error().display());
    }
  });
  return out;
}

}  // namespace fenk_js_engine::interpreter
