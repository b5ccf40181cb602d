#pragma once
// What the generator stepper asks of a statement before it runs it: whether it holds a
// `yield` or `await` of its own function, whether it needs an asynchronous dispose scope,
// and whether it is one of the few statement shapes at which a stepped body suspends. All
// are pure functions of the syntax tree; the recognisers point into the tree and copy
// nothing.
#include <optional>
#include <string_view>
#include <unordered_map>

#include "fenk_js_engine/ast.h"

namespace fenk_js_engine::interpreter {

/// Whether evaluating `e` itself may run a `yield` or `await`: function, arrow and class
/// expressions are not looked into, nor are the targets of destructuring assignments
/// (their defaults run only inside the destructuring, where a `yield` fails as it does in a
/// declaration's binding pattern). Deeper than the native stack allows, the answer is true,
/// so that the caller reaches the lowering, which reports the depth.
bool expr_contains_yield(const ast::Expr& e);

/// Answers of `expr_contains_yield` kept for the taller subtrees, so that a caller that asks
/// about every level of a deep expression stays linear in its size.
using YieldCache = std::unordered_map<const ast::Expr*, const ast::Expr*>;

/// `expr_contains_yield` with answers remembered in `cache` (may be null).
bool expr_contains_yield(const ast::Expr& e, YieldCache* cache);

/// The keyword that the refusal of an unsupported position names for `e`: "await" when the
/// first `yield` or `await` that evaluating `e` may run is an `await`, else "yield".
std::string_view suspension_keyword(const ast::Expr* e);

/// Whether the statement holds a `yield` or `await` belonging to the current function. A
/// `for await` loop always does.
bool stmt_contains_yield(const ast::Stmt& s);

/// Answers of `expr_contains_yield` kept for the taller subtrees, so that a caller that asks
/// about every level of a deep expression stays linear in its size.
using YieldCache = std::unordered_map<const ast::Expr*, const ast::Expr*>;

/// `expr_contains_yield` with answers remembered in `cache` (may be null).
bool expr_contains_yield(const ast::Expr& e, YieldCache* cache);

/// Whether the statement is, or holds in its own statement lists (not in nested functions
/// and not inside a `with` body), a `return` with an operand.
bool stmt_holds_value_return(const ast::Stmt& s);

/// Whether the statement holds an `await using` declaration in one of its own statement
/// lists (not in nested functions), so that the stepper gives it an asynchronous dispose
/// scope.
bool stmt_needs_async_dispose(const ast::Stmt& s);

/// Whether a statement list holds an `await using` declaration, directly or in a statement
/// that needs an asynchronous dispose scope.
bool has_await_using(const ast::List<const ast::Stmt*>& list);

/// A leaf that suspends and then writes the resumption value into one name. `argument` is
/// the operand of the `yield` (null when absent) or of the `await`.
struct YieldLeaf {
  ast::Text name;
  const ast::Expr* argument = nullptr;
  /// Where an assignment's target binding lives, as the resolver placed it (unresolved for
  /// declarations and the lowering's temporaries).
  ast::Resolution resolved;
};

/// A `yield*` leaf of a declaration: its name, the declaration's kind and the operand.
struct YieldStarDeclLeaf {
  ast::Text name;
  ast::VarKind kind = ast::VarKind::Var;
  const ast::Expr* argument = nullptr;
};

/// `x = yield e` as a declarator list: one declarator, an identifier target, and a
/// non-delegating `yield` whose operand is absent or free of `yield` and `await`.
std::optional<YieldLeaf> yield_decl(const ast::List<ast::Declarator>& declarators);

/// A declaration of one identifier initialised by `yield* e` with a yield-free operand.
std::optional<YieldStarDeclLeaf> yield_star_decl(const ast::VarDecl& decl);

/// `x = yield e` or `x = await e` (plain `=`, identifier target, yield-free operand); the
/// caller tells the two apart by the kind of the assigned value.
std::optional<YieldLeaf> yield_assign(const ast::Expr& e);

/// `x = yield* e` with a yield-free operand.
std::optional<YieldLeaf> yield_star_assign(const ast::Expr& e);

/// The fixed statement `%fares = await %fares` (zero spans, identifiers looked up by name)
/// that awaits the pending result of a `for await` loop's `next` call. It lives for the
/// whole process.
const ast::Stmt* for_await_pull_stmt();

/// The identifier `%dispres`, which holds the pending result of an asynchronous dispose
/// method, with the given span.
const ast::Expr* dispres_ident(ast::Arena& arena, Span span);

}  // namespace fenk_js_engine::interpreter
