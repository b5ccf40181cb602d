#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fenk_js_engine/ast.h"
#include "fenk_js_engine/error.h"
#include "fenk_js_engine/lexer.h"
#include "fenk_js_engine/memory_meter.h"
#include "fenk_js_engine/token.h"

namespace fenk_js_engine::parser {

/// The largest source `parse_program` accepts, in bytes.
inline constexpr size_t kMaxSourceBytes = 16 * 1024 * 1024;
/// The shared nesting limit of statements, operator expressions and binding patterns.
inline constexpr uint32_t kMaxDepth = 512;

/// What one parse may spend, and what it spent. A parse is charged kStepsPerToken steps for
/// every token it reads, those read again by look-ahead included: about what running as
/// much code costs, so that a source is refused at the step ceiling when parsing it would
/// take as long as a run that meets the ceiling.
struct ParseBudget {
  static constexpr uint64_t kStepsPerToken = 4;
  /// Past this many steps the parse fails with the Fatal kStepLimitText.
  uint64_t max_steps = ~uint64_t{0};
  /// When set, another thread may stop the parse by making the flag true: it then fails
  /// with the Fatal kCancelledText within kCancelCheckSteps steps (at its first token when
  /// the flag is already true).
  const std::atomic<bool>* cancel_flag = nullptr;
  /// When set, the run's meter: the tree and the tables of the parser, its checks and the
  /// resolver are allocated from it from the first token on, so they count against its
  /// limit and the budget it shares. The allocation that would pass either ends the parse
  /// with the Fatal memory::kMemoryLimitText instead, so a parse never holds more than its
  /// run may. The meter must outlive the program.
  memory::MemoryMeter* meter = nullptr;
  /// The steps spent, written when the parse ends, whatever its outcome.
  uint64_t steps = 0;
};

/// The step count of one parse against its budget (the parser and its look-ahead readers
/// share it).
class ParseSteps {
 public:
  explicit ParseSteps(const ParseBudget& budget)
      : max_steps_(budget.max_steps),
        // With a flag to watch, the first token reads it.
        check_at_(budget.cancel_flag != nullptr ? 0 : budget.max_steps),
        cancel_(budget.cancel_flag) {}
  /// Charges one token read; the Fatal when the budget is spent or the flag is set.
  JsResult<void> token() {
    steps_ += ParseBudget::kStepsPerToken;
    if (steps_ > check_at_) [[unlikely]]
      return checkpoint();
    return {};
  }
  uint64_t spent() const { return steps_; }

 private:
  JsResult<void> checkpoint();
  uint64_t steps_ = 0;
  uint64_t max_steps_;
  uint64_t check_at_;
  const std::atomic<bool>* cancel_;
};

/// A recursive-descent parser with one token of look-ahead. It never backtracks: where a
/// decision needs tokens further ahead it reads them from a copy of the lexer.
class Parser {
 public:
  /// Parses a whole script: directive prologue, statements, the checks over the finished
  /// program, scope resolution. Returns the `Program` or the first `JsError::Syntax`.
  static JsResult<ast::Program> parse_program(std::string_view source);
  /// As parse_program(source), within `budget` (whose `steps` it writes).
  static JsResult<ast::Program> parse_program(std::string_view source, ParseBudget& budget);

 private:
  using Expr = ast::Expr;
  using Stmt = ast::Stmt;
  using BindingPattern = ast::BindingPattern;

  template <class T>
  struct Scratch {
    explicit Scratch(std::pmr::memory_resource* mem) : items(mem) {}
    std::pmr::vector<T> items;
    size_t mark() const { return items.size(); }
    ast::List<T> take(ast::Arena& arena, size_t m) {
      auto list = ast::make_list<T>(arena, std::span<const T>(items.data() + m, items.size() - m));
      items.resize(m);
      return list;
    }
  };

  struct DeferredError {
    std::string_view message;  ///< a literal
    Span span;
  };

  struct ArrowMemo {
    bool matched = false;
    Lexer after;  // positioned just after the matching ')'
  };

  Parser(std::shared_ptr<ast::Arena> arena, std::string_view source, const ParseBudget& budget);

  // Core (token operations).
  JsResult<void> advance();
  /// Advances past a word that served as an identifier or property name: a `/` after it
  /// divides (the lexer's rule by token kind reads one after a keyword as a regular
  /// expression).
  JsResult<void> advance_dividing();
  JsResult<bool> eat(TokenKind k);
  JsResult<bool> eat(Keyword k);
  JsResult<void> expect(TokenKind k, std::string_view phrase);
  JsResult<void> expect(Keyword k, std::string_view phrase);
  JsError err(Span span, std::string message) const;
  std::unexpected<JsError> fail(Span span, std::string message) const {
    return std::unexpected(err(span, std::move(message)));
  }
  std::unexpected<JsError> fail_here(std::string message) const {
    return fail(current_.span, std::move(message));
  }
  JsResult<const Token*> peek();
  JsResult<void> consume_semicolon();
  JsResult<std::string_view> expect_ident(std::string_view phrase, bool binding);
  /// Whether the token may stand as an identifier reference or binding name here (escaped
  /// reserved words are judged when they are read). `await_reserved` judges `await` as in
  /// async code.
  bool ident_usable(const Token& t, bool await_reserved) const;
  /// Refuses names that a function's own "use strict" makes invalid for its parameters.
  JsResult<void> check_strict_param_names(const ast::List<ast::Param>& params);
  /// Refuses a legacy octal number or escape used as a property key in strict code.
  JsResult<void> check_key_literal();
  int directive_at_cursor() const;
  bool strict_code() const { return strict_ || class_strict_; }
  JsResult<void> enter_depth(const char* message);
  JsResult<void> check_native_depth();

  // Node building.
  template <class T>
  JsResult<T*> node(Span span, uint32_t child_height);
  std::string_view text(std::string_view t) const { return t; }

  // Program and statements.
  JsResult<ast::Program> parse_program_body();
  JsResult<const Stmt*> parse_statement();
  JsResult<const Stmt*> parse_statement_inner();
  JsResult<const Stmt*> parse_single_statement(bool allow_function, bool reject_labelled_function);
  JsResult<ast::List<const Stmt*>> parse_braced_stmts(std::string_view phrase);
  JsResult<std::optional<std::string_view>> parse_opt_label();
  JsResult<const Stmt*> parse_block();
  JsResult<const Stmt*> parse_if();
  JsResult<const Stmt*> parse_while();
  JsResult<const Stmt*> parse_do_while();
  JsResult<const Stmt*> parse_with();
  JsResult<const Stmt*> parse_throw();
  JsResult<const Stmt*> parse_return();
  JsResult<const Stmt*> parse_switch();
  JsResult<const Stmt*> parse_try();
  JsResult<const Stmt*> parse_jump(bool is_break);
  JsResult<const Stmt*> parse_expression_statement();
  JsResult<bool> labelled_statement_starts();

  // Declarations.
  /// With `for_head` set, the declaration may end after its first binding when `in` or
  /// `of` follows (a for-in or for-of head); the caller checks initializers then.
  JsResult<ast::VarDecl> parse_var_decl(bool for_head = false);
  JsResult<void> check_lexical_let(const ast::VarDecl& decl);
  bool using_declaration_follows();
  bool await_using_declaration_follows();

  // For statements.
  JsResult<const Stmt*> parse_for();
  bool for_let_declaration_follows();
  bool for_using_declaration_follows();
  /// Finishes a for-in or for-of loop from its keyword; `decl` is the head's declaration,
  /// if any.
  JsResult<const Stmt*> parse_for_in_of(Span for_span, bool is_of, bool is_await,
                                        ast::ForTarget target, const ast::VarDecl* decl);
  JsResult<ast::ForTarget> for_expression_target(const Expr* e, bool is_of, bool is_await,
                                                 const Token& first);

  // Expressions.
  JsResult<const Expr*> parse_expression();
  JsResult<const Expr*> parse_assignment();
  JsResult<const Expr*> parse_conditional();
  JsResult<const Expr*> parse_binary(uint8_t min_power);
  JsResult<const Expr*> parse_private_in();
  JsResult<const Expr*> parse_yield();
  JsResult<const Expr*> parse_spread_or_assignment();
  JsResult<const Expr*> parse_unary_inner();
  JsResult<const Expr*> parse_call_member();
  JsResult<const Expr*> parse_new();
  JsResult<ast::List<const Expr*>> parse_arguments();
  JsResult<std::string_view> property_name();
  JsResult<const Expr*> parse_primary();
  JsResult<const Expr*> parse_array_literal();
  JsResult<const Expr*> parse_object_literal();
  JsResult<ast::ObjectMember> parse_property_definition(bool* proto_seen, Span literal_start);
  struct TemplateParts {
    ast::List<std::string_view> cooked;
    ast::List<std::string_view> raw;
    ast::List<const Expr*> exprs;
    Span span;
    uint32_t height;
  };
  /// The pieces of the template at `current`; an untagged one refuses legacy escapes.
  JsResult<TemplateParts> parse_template_parts(bool tagged);
  /// The refusal of a legacy escape in a piece of an untagged template, if it has one.
  JsResult<void> untagged_template_piece(const Token& piece) const;
  JsResult<void> validate_regexp(const Token& t);

  // Functions and arrows.
  struct ParamsAndBody {
    ast::List<ast::Param> params;
    ast::List<const Stmt*> body;
    bool strict = false;
    bool has_use_strict = false;
    uint32_t height = 0;
  };
  struct Body {
    ast::List<const Stmt*> stmts;
    bool has_use_strict = false;
  };
  JsResult<const Stmt*> parse_function_decl(bool is_async, Span start);
  JsResult<const Expr*> parse_function_expr(bool is_async, Span start);
  bool async_function_follows();
  JsResult<ast::List<ast::Param>> parse_params();
  /// What a method's parameter list must satisfy beyond a function's.
  enum class ParamRule : uint8_t { Function, Method, Getter, Setter };
  JsResult<ParamsAndBody> parse_params_and_body_in_context(bool is_generator, bool is_async,
                                                           ParamRule rule = ParamRule::Function);
  JsResult<Body> parse_function_body();
  JsResult<std::optional<const Expr*>> try_parse_arrow();
  JsResult<const Expr*> parse_ident_arrow(Span start, bool is_async);
  JsResult<const Expr*> parse_paren_arrow(Span start, bool is_async);
  JsResult<ParamsAndBody> parse_arrow_body(bool is_async, const ast::List<ast::Param>& params);
  JsResult<bool> paren_arrow_follows(const Lexer& after_paren, uint32_t paren_byte);

  // Classes.
  JsResult<const Stmt*> parse_class_decl();
  JsResult<const Expr*> parse_class_expr();
  JsResult<ast::Class> parse_class_tail_inner(std::optional<std::string_view> name, Span start);
  JsResult<ast::PropKey> parse_class_method_key();
  /// The property key of a BigInt literal: its decimal text.
  JsResult<std::string_view> bigint_key_text(const Token& t);
  bool is_accessor_def(bool allow_private);
  JsResult<bool> method_modifier_follows(bool allow_private);
  JsResult<void> check_class_private_declarations(const ast::List<ast::ClassElement>& elements);
  JsResult<ast::ClassElement> parse_static_block(Span start);

  // Patterns.
  JsResult<const BindingPattern*> parse_binding_target();
  JsResult<const BindingPattern*> parse_array_pattern();
  JsResult<const BindingPattern*> parse_object_pattern();
  JsResult<void> validate_assignment_pattern(const Expr* e);
  JsResult<void> validate_assignment_target(const Expr* e);
  void withdraw_deferred(Span literal);

  // Private names and class checks after parsing.
  JsResult<void> reject_escaped_reserved_ident(std::string_view name, Span span);
  JsResult<void> validate_stmt_privates(const Stmt* s);
  JsResult<void> validate_stmts_privates(const ast::List<const Stmt*>& list);
  JsResult<void> validate_expr_privates(const Expr* e);
  JsResult<void> validate_class_early_errors(const ast::Class& c);
  JsResult<void> validate_function_privates(const ast::List<ast::Param>& params,
                                            const ast::List<const Stmt*>& body);

  // Flow checks over a function, arrow or method body or the script.
  JsResult<void> check_body_flow(const ast::List<const Stmt*>& body, bool static_block);
  /// The redeclaration check of a script or function body (and the parameters).
  JsResult<void> check_top_level_decls(const ast::List<const Stmt*>& body,
                                       const ast::List<ast::Param>* params);

  std::shared_ptr<ast::Arena> arena_owner_;
  ast::Arena& arena_;
  /// Where the parser's tables live: the arena's own source (the run's meter, when the
  /// budget names one), so that they count where the tree counts.
  std::pmr::memory_resource* mem_;
  std::string_view source_;
  ParseSteps steps_;
  Lexer lexer_;
  Token current_;
  std::optional<Token> peeked_;
  Lexer peek_lexer_;

  std::pmr::vector<DeferredError> deferred_errors_{mem_};
  std::pmr::vector<Span> spread_comma_arrays_{mem_};
  /// Object literals whose rest member is followed by a comma (refused as patterns).
  std::pmr::vector<Span> spread_comma_objects_{mem_};
  /// Object and array literals and assignments written in parentheses: never destructuring
  /// targets (`[(a = 0)] = x` has no default, and `(a = 0)` is no target).
  std::pmr::unordered_set<const Expr*> paren_literals_{mem_};
  uint32_t using_depth_ = 0;
  uint32_t depth_ = 0;
  bool in_generator_ = false;
  bool in_async_ = false;
  bool class_strict_ = false;
  bool strict_ = false;
  bool parenthesized_ = false;
  /// `in` is no operator here (the head of a classic `for`, outside brackets).
  bool no_in_ = false;
  /// Inside a function, arrow or method body (or a class static block, which refuses
  /// `return` with its own message).
  bool return_allowed_ = false;
  /// The operand just read by `parse_unary_inner` is a prefix or `await` expression.
  bool unary_operand_ = false;
  /// The expression most recently returned from parentheses.
  const Expr* last_paren_expr_ = nullptr;
  /// The base just read by `parse_new` is a `new` expression without an argument list.
  bool new_without_args_ = false;
  std::pmr::unordered_map<uint32_t, ArrowMemo> arrow_memo_{mem_};
  /// Private-name scopes of the enclosing classes during the walk over the finished program.
  std::vector<std::vector<std::string_view>> private_scopes_;

  Scratch<const Expr*> expr_scratch_{mem_};
  Scratch<const Stmt*> stmt_scratch_{mem_};
  Scratch<std::string_view> text_scratch_{mem_};
  Scratch<ast::Param> param_scratch_{mem_};
  Scratch<ast::Declarator> decl_scratch_{mem_};
  Scratch<ast::SwitchCase> case_scratch_{mem_};
  Scratch<ast::ObjectMember> member_scratch_{mem_};
  Scratch<ast::ClassElement> element_scratch_{mem_};
  Scratch<std::optional<ast::BindingElement>> belem_scratch_{mem_};
  Scratch<ast::ObjectPatternProperty> pprop_scratch_{mem_};
};

}  // namespace fenk_js_engine::parser
