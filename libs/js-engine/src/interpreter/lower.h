#pragma once
// The lowering of `yield` and `await`: a statement of a generator or async body whose
// expression holds a `yield` or `await` is rewritten into prefix statements and a residual,
// so that every suspension stands alone as a leaf statement `%tN = yield e` or
// `%tN = await e` at which the stepper can stop. Running the prefix (suspending at its
// leaves) and then the residual performs the operand evaluations of the expression as
// written, in the same order, with the same value. Intermediate values travel through the
// hidden bindings `%t0`, `%t1`, ..., which no script identifier can name.
//
// The rewrite evaluates nothing. It reads the shared immutable tree and builds new nodes
// only for what it rewrites; every untouched subtree is shared, not copied.
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fenk_js_engine/ast.h"
#include "fenk_js_engine/error.h"
#include "interpreter/leaves.h"

namespace fenk_js_engine::interpreter {

/// The refusals of the lowering: thrown SyntaxErrors, raised when the statement is reached.
/// Each text follows the keyword that the source used there (`refusal_text`).
inline constexpr std::string_view kYieldPositionUnsupported =
    "in this expression position is not yet supported";
inline constexpr std::string_view kYieldInLogicalAssignment =
    "in the right-hand side of a logical assignment is not yet supported (a later "
    "increment)";
inline constexpr std::string_view kYieldStatementUnsupported =
    "in this statement position is not yet supported (a later increment)";
inline constexpr std::string_view kYieldInCaseTest =
    "in a `switch` case test is not yet supported (a later increment)";

/// A refusal's whole text: the keyword ("yield" or "await", `suspension_keyword`) and then
/// the position's text.
inline std::string refusal_text(std::string_view keyword, std::string_view position) {
  std::string text(keyword);
  text += ' ';
  text += position;
  return text;
}

/// The identifier expression naming a temporary, without resolver annotation.
const ast::Expr* temp_ref(ast::Arena& arena, ast::Text name, Span span);
/// `name = value;` (plain `=`, no function naming).
const ast::Stmt* assign_stmt(ast::Arena& arena, ast::Text name, const ast::Expr* value, Span span);
/// `name = await argument;`
const ast::Stmt* await_leaf_stmt(ast::Arena& arena, ast::Text name, const ast::Expr* argument,
                                 Span span);
/// `if (test) { consequent } else { alternate }`, the else part only when given.
const ast::Stmt* if_stmt(ast::Arena& arena, const ast::Expr* test,
                         std::span<const ast::Stmt* const> consequent,
                         std::optional<std::span<const ast::Stmt* const>> alternate, Span span);

/// One lowering pass: the rules for each expression kind, over one arena and one
/// temporary counter. Each rule appends the prefix statements of what it lowers to the
/// list it is given, in evaluation order, and returns the residual. A failure leaves the
/// lists partly filled; callers drop them.
class Lowerer {
 public:
  using Prefix = std::vector<const ast::Stmt*>;

  /// Temporaries are numbered from `counter`, which advances by one for each.
  Lowerer(ast::Arena& arena, uint32_t& counter) : arena_(arena), counter_(counter) {}

  /// The residual of `e`; an expression without `yield` or `await` comes back as it is.
  /// Fails with the SyntaxErrors above, or with RangeError "Maximum call stack size
  /// exceeded" when the expression is deeper than the native stack allows.
  JsResult<const ast::Expr*> lower_expr(const ast::Expr& e, Prefix& out);

  /// Argument, sequence and template lists (spread elements allowed): each element is
  /// lowered in turn, and moved into a temporary when a later element holds a `yield` or
  /// `await` (every element when `spill_all`).
  JsResult<ast::List<const ast::Expr*>> lower_list(const ast::List<const ast::Expr*>& items,
                                                   Prefix& out, bool spill_all = false);
  /// The same for array-literal elements, whose holes are kept.
  JsResult<ast::List<const ast::Expr*>> lower_list_opt(const ast::List<const ast::Expr*>& items,
                                                       Prefix& out);
  /// A computed key is lowered (and moved into a temporary when `spill`); other keys are
  /// kept.
  JsResult<ast::PropKey> lower_prop_key(const ast::PropKey& key, Prefix& out, bool spill);
  /// The callee of a call whose arguments suspend: a method callee keeps its form over a
  /// fixed object and key, so that the call still passes the object as `this`; any other
  /// callee is moved into a temporary.
  JsResult<const ast::Expr*> lower_call_callee(const ast::Expr& callee, Prefix& out);
  /// An assignment or update target: a member target gets a fixed object and key before
  /// the right side suspends; identifiers and destructuring patterns are kept.
  JsResult<const ast::Expr*> lower_assign_target(const ast::Expr& target, Prefix& out);
  /// `e` itself when it is stable (a number, string, boolean or null literal, `this`, a
  /// `%` identifier, or `super`, which names no value that a binding could hold); else a
  /// new temporary, after appending its assignment from `e`.
  const ast::Expr* spill_if_unstable(Prefix& out, const ast::Expr* e, Span span);

 private:
  // The residual of a member chain, and the bases whose nullish test it must repeat
  // (outermost first).
  struct ChainResult {
    const ast::Expr* residual = nullptr;
    std::vector<const ast::Expr*> guards;
  };

  bool holds(const ast::Expr* e) { return e && expr_contains_yield(*e, &yield_cache_); }
  bool holds_any(const ast::List<const ast::Expr*>& list);
  ast::Text new_temp();
  JsResult<ast::List<const ast::Expr*>> lower_elements(const ast::List<const ast::Expr*>& items,
                                                       Prefix& out, bool spill_all);
  JsResult<const ast::Expr*> lower_object(const ast::Expr::Object& o, Prefix& out);
  JsResult<ChainResult> lower_chain(const ast::Expr& e, Prefix& out);
  JsResult<const ast::Expr*> lower_short_circuit(const ast::Expr::Logical& l, Prefix& out);
  JsResult<const ast::Expr*> lower_conditional(const ast::Expr::Conditional& c, Prefix& out);
  const ast::Expr* guard(const ChainResult& r, bool for_delete);

  ast::Arena& arena_;
  uint32_t& counter_;
  YieldCache yield_cache_;
};

/// The prefix statements and residual of one expression.
struct LoweredExpr {
  ast::List<const ast::Stmt*> prefix;
  const ast::Expr* residual = nullptr;
};

/// Lowers `e` with temporaries numbered from `counter`; new nodes go into `arena`. A
/// failure discards the partial prefix.
JsResult<LoweredExpr> lower_expr(ast::Arena& arena, const ast::Expr& e, uint32_t& counter);

/// A lowered statement: the statements the stepper runs in its place, in order (the
/// prefix, then the statement rebuilt over the residual; for a `while` loop one loop that
/// runs the prefix of its test before every test), and how many temporaries they use
/// (`%t0` to `%t{temps - 1}`, which the stepper declares first).
struct LoweredStmt {
  ast::List<const ast::Stmt*> stmts;
  uint32_t temps = 0;
};

/// The lowerings of one run, kept per statement node: a statement that the stepper reaches
/// again (in a loop, or in a function called again) is rewritten once. New nodes live in
/// the cache's own arena, whose blocks come from `upstream` (the interpreter's counting
/// resource) when one is given. The statements handed in must outlive the cache.
class Lowering {
 public:
  explicit Lowering(std::pmr::memory_resource* upstream = nullptr);
  Lowering(const Lowering&) = delete;
  Lowering& operator=(const Lowering&) = delete;

  /// The lowering of an expression statement, declaration, `return`, `throw`, or of the
  /// head expression of an `if`, `while`, `for…of`, `for…in` or `switch` statement. Every
  /// other statement, a `switch` with a `yield` in a case test and the refusals of the
  /// expression rules fail with their SyntaxErrors, which are kept too; the depth error
  /// depends on where the stepper stands, so it is not kept.
  JsResult<const LoweredStmt*> lower_stmt(const ast::Stmt& s);

  /// The arena that holds the lowered statements; the stepper builds its own fixed leaves
  /// there.
  ast::Arena& arena() { return arena_; }
  /// Statements kept so far (failures included).
  size_t size() const { return memo_.size(); }

 private:
  struct Entry {
    const LoweredStmt* lowered = nullptr;
    std::pmr::string refusal;  // the refusal's text when the lowering failed
  };

  JsResult<const LoweredStmt*> lower_uncached(const ast::Stmt& s);

  ast::Arena arena_;
  std::pmr::unordered_map<const ast::Stmt*, Entry> memo_;
};

}  // namespace fenk_js_engine::interpreter
