// Arbitrary bytes through the JavaScript parser: every input ends in a program or a syntax
// error, never a crash; an accepted program stays within the height limit and survives a
// deep copy after the original is dropped. Every statement of a generator or async
// function declared at statement level is also put to the generator stepper's questions
// and lowered: the lowering ends in statements or one of its own errors, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fenk_js_engine/ast.h"
#include "fenk_js_engine/parser.h"
#include "interpreter/leaves.h"
#include "interpreter/lower.h"

namespace {

using fenk_js_engine::NativeErrorKind;
using fenk_js_engine::ast::List;
using fenk_js_engine::ast::Stmt;
using fenk_js_engine::ast::StmtKind;
namespace lower = fenk_js_engine::interpreter;

// Declared ahead because visit() and visit_list() call each other.
void visit(const Stmt* s, bool stepped, lower::Lowering& lowering);

void visit_list(const List<const Stmt*>& list, bool stepped, lower::Lowering& lowering) {
  for (const Stmt* s : list) visit(s, stepped, lowering);
}

// `stepped` says whether the nearest enclosing function declaration is a generator or async. A
// declaration sets it afresh for its body instead of inheriting it, so a plain function inside a
// generator is walked with false. Function expressions are not entered, since the walk follows
// statements only.
void visit(const Stmt* s, bool stepped, lower::Lowering& lowering) {
  if (auto* f = s->get_if<Stmt::FunctionDecl>()) {
    lower::has_await_using(f->body);
    visit_list(f->body, f->is_generator || f->is_async, lowering);
    return;
  }
  // The answers to these questions are dropped; the calls only have to return on any statement
  // shape.
  if (stepped) {
    lower::stmt_needs_async_dispose(*s);
    if (auto* d = s->get_if<Stmt::VarDecl>()) {
      lower::yield_decl(d->decl.declarations);
      lower::yield_star_decl(d->decl);
    }
    if (auto* x = s->get_if<Stmt::Expression>()) {
      lower::yield_assign(*x->expr);
      lower::yield_star_assign(*x->expr);
    }
    if (lower::stmt_contains_yield(*s)) {
      auto r = lowering.lower_stmt(*s);
      if (!r) {
        auto* t = r.error().as_thrown();
        // Input may be refused only with a thrown SyntaxError or RangeError. An error that
        // as_thrown() gives no pointer for aborts as well.
        if (!t || (t->error.kind != NativeErrorKind::SyntaxError &&
                   t->error.kind != NativeErrorKind::RangeError)) {
          std::abort();
        }
      } else {
        if ((*r)->stmts.empty()) std::abort();
        // Lowering the same statement again must give a result equal to the first. A second call
        // that failed would make value() throw, which also ends the run.
        if (lowering.lower_stmt(*s).value() != *r) std::abort();
        for (const Stmt* x : (*r)->stmts) {
          // Lowered statements are built anew, so the parser's height check does not cover them
          // and the limit is tested again here.
          if (x->height > fenk_js_engine::ast::kMaxTreeHeight) std::abort();
          lower::stmt_contains_yield(*x);
        }
      }
    }
  }
  // Children are visited even when the parent was just lowered, so a nested statement holding a
  // yield is also lowered on its own, through the same `lowering`.
  switch (s->type) {
    case StmtKind::Block:
      visit_list(s->as<Stmt::Block>().body, stepped, lowering);
      break;
    case StmtKind::If:
      visit(s->as<Stmt::If>().consequent, stepped, lowering);
      if (auto* a = s->as<Stmt::If>().alternate) visit(a, stepped, lowering);
      break;
    case StmtKind::While:
      visit(s->as<Stmt::While>().body, stepped, lowering);
      break;
    case StmtKind::DoWhile:
      visit(s->as<Stmt::DoWhile>().body, stepped, lowering);
      break;
    case StmtKind::For:
      visit(s->as<Stmt::For>().body, stepped, lowering);
      break;
    case StmtKind::ForOf:
      visit(s->as<Stmt::ForOf>().body, stepped, lowering);
      break;
    case StmtKind::ForIn:
      visit(s->as<Stmt::ForIn>().body, stepped, lowering);
      break;
    case StmtKind::Labeled:
      visit(s->as<Stmt::Labeled>().body, stepped, lowering);
      break;
    case StmtKind::Try: {
      auto& t = s->as<Stmt::Try>();
      visit_list(t.block, stepped, lowering);
      if (t.handler) visit_list(*t.handler, stepped, lowering);
      if (t.finalizer) visit_list(*t.finalizer, stepped, lowering);
      break;
    }
    case StmtKind::Switch:
      for (auto& c : s->as<Stmt::Switch>().cases) visit_list(c.body, stepped, lowering);
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  auto result = fenk_js_engine::parser::Parser::parse_program(src);
  if (!result) {
    if (!result.error().is_syntax() && !result.error().is_fatal()) std::abort();
    return 0;
  }
  // Declared outside the inner block and the loop so that the clones are still held when the
  // parsed program is dropped below.
  fenk_js_engine::ast::Arena copy_arena;
  size_t count = 0;
  for (const auto* s : result->body) {
    if (s->height > fenk_js_engine::ast::kMaxTreeHeight) std::abort();
    const auto* c = fenk_js_engine::ast::clone(*s, copy_arena);
    if (c->type != s->type || c->height != s->height) std::abort();
    ++count;
  }
  {
    // The block ends the lowering before the tree whose statements it was given is released.
    lower::Lowering lowering;
    // Top-level statements belong to no generator, so the walk starts unstepped.
    visit_list(result->body, false, lowering);
  }
  // Assigning an error destroys the parsed program here, while copy_arena lives on until the
  // return.
  result = std::unexpected(fenk_js_engine::JsError::fatal("dropped"));
  return count > 0 ? 0 : 0;
}
