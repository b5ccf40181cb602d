#pragma once
// A test-only printer of syntax trees: one S-expression per node, so tests can compare a
// whole tree with a golden text. Spans are left out unless asked for.
#include <string>

#include "fenk_js_engine/ast.h"

namespace fenk_js_engine::testing {

struct PrintOptions {
  bool spans = false;
  /// For comparing trees that differ only in grouping and spelling: prints `(a, b), c` like
  /// `a, b, c`, a string property key like an identifier one, and an assignment to `(a)`
  /// like one to `a`.
  bool normalize = false;
  /// Writes each identifier reference with the resolver's annotation: `name@hops:slot`,
  /// `name@g` when only the global record or object can hold it, or `name@-` when
  /// unresolved; a resolved declarator's or lexical pattern's name as `name@hops:slot`; and
  /// the flag
  /// `call-only` of arrows whose value never leaves their binding's records.
  bool resolutions = false;
};

std::string print_program(const ast::Program& program, PrintOptions options = {});
std::string print_stmt(const ast::Stmt& stmt, PrintOptions options = {});
std::string print_expr(const ast::Expr& expr, PrintOptions options = {});
std::string print_pattern(const ast::BindingPattern& pattern, PrintOptions options = {});

}  // namespace fenk_js_engine::testing
