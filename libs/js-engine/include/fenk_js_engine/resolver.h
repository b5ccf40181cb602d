#pragma once
// The resolver: a static pass over a parsed program that writes, into every identifier
// whose binding the program text fixes, where that binding lives at run time (environment
// records to walk outwards, slot there). The interpreter builds exactly one record per
// frame modelled here, with the frame's names declared in the same order; everything else
// stays unresolved and is looked up by name.

#include <string_view>
#include <vector>

#include "fenk_js_engine/ast.h"

namespace fenk_js_engine::resolver {

/// Annotates the program's identifiers and returns it. Never fails: an identifier it
/// cannot place stays unresolved.
ast::Program resolve(ast::Program program);

/// Appends the names a statement list declares lexically (let, const, using and
/// await using declarators, function and class declarations), in statement order; does
/// not look inside labelled or nested statements.
void collect_lexical(ast::List<const ast::Stmt*> list, std::vector<std::string_view>& out);
/// Appends the `var` names declared inside one statement, recursively through blocks,
/// branches, loop bodies, try parts, switch clauses and labels; never enters functions,
/// classes or expressions.
void hoist_var_only_stmt_names(const ast::Stmt& s, std::vector<std::string_view>& out);
/// Appends the names a binding pattern binds, in source order.
void pattern_names(const ast::BindingPattern& p, std::vector<std::string_view>& out);
/// Appends the bound names of every declarator of a declaration.
void decl_names(const ast::VarDecl& decl, std::vector<std::string_view>& out);
/// Appends `name` unless the list already holds it.
void push_unique(std::vector<std::string_view>& list, std::string_view name);

}  // namespace fenk_js_engine::resolver
