#pragma once
// Helpers shared by the parser's source files: node building, scoped flags, the token
// skimmer used by look-ahead scans, and the static-semantics walkers.
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fenk_js_engine/ast.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::parser {

// Heights count expression and pattern levels; a statement adds none (statements nest at
// most `kMaxDepth` deep), so an expression statement of a chain of 8,192 terms is accepted.
template <class T>
JsResult<T*> Parser::node(Span span, uint32_t child_height) {
  uint32_t h = std::is_base_of_v<ast::Stmt, T> ? std::max(child_height, 1u) : child_height + 1;
  if (h > ast::kMaxTreeHeight) return fail_here("maximum expression nesting depth exceeded");
  T* n = arena_.make<T>();
  n->type = T::kTag;
  n->height = static_cast<uint16_t>(h);
  n->span = span;
  return n;
}

inline uint32_t hgt(const ast::Expr* e) { return e ? e->height : 0; }
inline uint32_t hgt(const ast::Stmt* s) { return s ? s->height : 0; }
inline uint32_t hgt(const ast::BindingPattern* p) { return p ? p->height : 0; }
template <class T>
uint32_t hgt(const ast::List<T*>& list) {
  uint32_t h = 0;
  for (auto* x : list) h = std::max(h, hgt(x));
  return h;
}
inline uint32_t hgt(const ast::PropKey& k) { return hgt(k.computed); }
inline uint32_t hgt(const ast::List<ast::Param>& params) {
  uint32_t h = 0;
  for (auto& p : params) h = std::max({h, hgt(p.pattern), hgt(p.default_value)});
  return h;
}

/// Lowers the nesting depth when a reader that raised it returns.
struct DepthScope {
  uint32_t& depth;
  ~DepthScope() { --depth; }
};

/// Raises `using_depth` for the duration of a reader.
struct UsingScope {
  uint32_t& depth;
  explicit UsingScope(uint32_t& d) : depth(d) { ++depth; }
  ~UsingScope() { --depth; }
};

/// Restores a parser field when the reader that changed it returns.
template <class T>
struct Restore {
  T& ref;
  T saved;
  explicit Restore(T& r) : ref(r), saved(r) {}
  Restore(T& r, T value) : ref(r), saved(r) { ref = value; }
  ~Restore() { ref = saved; }
};

/// Reads tokens from a copy of the lexer, following template substitutions so that a `}`
/// that closes one continues the template instead of being read as a brace.
class Skimmer {
 public:
  Skimmer(const Lexer& lexer, ParseSteps& steps) : lex_(lexer), steps_(steps) {}
  JsResult<Token> next() {
    TRY(steps_.token());
    Token t = TRY(lex_.next());
    if (t.kind == TokenKind::TemplateHead) {
      stack_.push_back(true);
    } else if (t.kind == TokenKind::LBrace) {
      stack_.push_back(false);
    } else if (t.kind == TokenKind::RBrace && !stack_.empty()) {
      bool tmpl = stack_.back();
      stack_.pop_back();
      if (tmpl) {
        t = TRY(lex_.read_template_continuation());
        if (t.kind == TokenKind::TemplateMiddle) stack_.push_back(true);
      }
    }
    return t;
  }
  const Lexer& lexer() const { return lex_; }

 private:
  Lexer lex_;
  ParseSteps& steps_;
  std::vector<bool> stack_;
};

// Static-semantics walkers (read-only; they return findings, never errors). The name lists
// and sets they build live where the tree lives (the run's meter, when the parse has one),
// so that a script of many names is measured as its tree is.
using NameList = std::pmr::vector<std::string_view>;
using NameSet = std::pmr::unordered_set<std::string_view>;

/// Bound names of a pattern, in order.
void pattern_names(const ast::BindingPattern* p, NameList& out);
/// VarDeclaredNames of a statement (never entering functions or classes).
void var_names(const ast::Stmt* s, NameList& out);
/// The names that `for (var … of …)` heads of a statement bind (never entering functions).
void for_of_var_names(const ast::Stmt* s, NameList& out);
/// The first name that occurs twice, in order of the later occurrence.
std::optional<std::string_view> first_duplicate(const NameList& names);
/// The redeclaration check of a statement list; the message, if any. Its tables come from
/// `mem`.
std::optional<std::string> check_statement_list_decls(
    std::initializer_list<const ast::List<const ast::Stmt*>*> lists, bool strict,
    std::pmr::memory_resource* mem);
std::optional<std::string> check_statement_list_decls(
    const std::vector<const ast::List<const ast::Stmt*>*>& lists, bool strict,
    std::pmr::memory_resource* mem);
/// The head check of a lexical for declaration (let, const, using): duplicates, or names
/// also var-declared in the body.
std::optional<std::string> check_for_declaration_decls(const ast::VarDecl& decl,
                                                       const ast::Stmt* body,
                                                       std::pmr::memory_resource* mem);
/// The redeclaration check of a script or function body: lexical names (let, const, using,
/// class; functions are var-scoped there) against each other, the parameters' names and the
/// var-declared names. Two `let` declarations of one name pass. Its tables come from the
/// resource of `params`.
std::optional<std::string> check_top_level_decls(const ast::List<const ast::Stmt*>& body,
                                                 const NameList& params);
/// The first name of `names` that the block's own statements declare lexically (function
/// declarations included). Its tables come from the resource of `names`.
std::optional<std::string_view> lexical_conflict(const ast::List<const ast::Stmt*>& block,
                                                 const NameList& names);

bool is_eval_or_arguments(const ast::Expr* e);

/// Super-call (and, with find_arguments, `arguments`) search that enters arrows only.
const char* expr_region_walk(const ast::Expr* e, bool find_arguments);
const char* stmt_region_walk(const ast::Stmt* s, bool find_arguments);

/// Yield or await expressions outside nested functions.
const char* expr_contains_await_or_yield(const ast::Expr* e);
const char* pattern_contains_await_or_yield(const ast::BindingPattern* p);

/// The static-block walk: a phrase for "a class static block may not contain {}".
std::optional<std::string> static_block_stmt_walk(const ast::Stmt* s, bool block_level);

/// Labels and jumps of one body (script, function or static block): the first message.
/// `suffix` is appended to every message (" in a class static block" for static blocks).
std::optional<std::string> check_flow(const ast::List<const ast::Stmt*>& body,
                                      std::string_view suffix);

}  // namespace fenk_js_engine::parser
