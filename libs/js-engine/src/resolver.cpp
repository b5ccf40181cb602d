/*
 * Hands a program through unchanged; no node is read or rewritten.
 */
#include "fenk_js_engine/resolver.h"

namespace fenk_js_engine::resolver {

ast::Program resolve(ast::Program program) { return program; }

}  // namespace fenk_js_engine::resolver
