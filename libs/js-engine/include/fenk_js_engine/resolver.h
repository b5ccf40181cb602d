#pragma once
#include "fenk_js_engine/ast.h"

namespace fenk_js_engine::resolver {

/// Annotates every identifier reference with its binding's position. For now every
/// identifier stays unresolved (looked up by name when the program runs) and the program is
/// returned unchanged.
ast::Program resolve(ast::Program program);

}  // namespace fenk_js_engine::resolver
