#pragma once
// Building syntax-tree nodes after parsing: a node gets its kind, span and height as the
// parser would give them (an expression one level above its tallest part, a statement no
// level of its own).
#include <algorithm>
#include <cstdint>
#include <span>

#include "fenk_js_engine/ast.h"

namespace fenk_js_engine::interpreter::build {

inline uint32_t height(const ast::Expr* e) { return e ? e->height : 0; }
inline uint32_t height(const ast::Stmt* s) { return s ? s->height : 0; }
inline uint32_t height(const ast::BindingPattern* p) { return p ? p->height : 0; }
inline uint32_t height(const ast::PropKey& k) { return height(k.computed); }
inline uint32_t height(const ast::MemberProp& p) { return height(p.computed); }
template <class T>
uint32_t height(const ast::List<T*>& list) {
  uint32_t h = 0;
  for (auto* x : list) h = std::max(h, height(x));
  return h;
}
inline uint32_t height(std::span<const ast::Stmt* const> list) {
  uint32_t h = 0;
  for (auto* s : list) h = std::max(h, height(s));
  return h;
}

/// A new expression node of kind `T` above parts at most `child_height` high. Rewritten
/// trees are never taller than the trees they come from, so the height always fits.
template <class T>
T* expr(ast::Arena& arena, Span span, uint32_t child_height) {
  T* n = arena.make<T>();
  n->type = T::kTag;
  n->height = static_cast<uint16_t>(std::min<uint32_t>(child_height + 1, UINT16_MAX));
  n->span = span;
  return n;
}

/// A new statement node of kind `T` over parts at most `child_height` high.
template <class T>
T* stmt(ast::Arena& arena, Span span, uint32_t child_height) {
  T* n = arena.make<T>();
  n->type = T::kTag;
  n->height = static_cast<uint16_t>(std::clamp<uint32_t>(child_height, 1, UINT16_MAX));
  n->span = span;
  return n;
}

/// An identifier without resolver annotation: it is looked up by name.
inline const ast::Expr* ident(ast::Arena& arena, ast::Text name, Span span) {
  auto* n = expr<ast::Expr::Ident>(arena, span, 0);
  n->name = name;
  n->resolved = {};
  return n;
}

inline ast::List<const ast::Stmt*> stmt_list(ast::Arena& arena,
                                             std::span<const ast::Stmt* const> items) {
  return ast::make_list<const ast::Stmt*>(arena, items);
}

}  // namespace fenk_js_engine::interpreter::build
