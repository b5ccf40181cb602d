#pragma once
// Helpers shared by the engine's tests.

#include <gtest/gtest.h>

#include <string>

#include "fenk_js_engine/error.h"

namespace fenk_js_engine::testing {

/// Whether a result ended with the unbuilt Fatal (a name of a later part is missing).
template <class T>
bool blocked(const JsResult<T>& r) {
  return !r && r.error().is_fatal() &&
         r.error().message().find(" is not implemented yet — execution aborted") !=
             std::string::npos;
}

}  // namespace fenk_js_engine::testing

/// Skips the rest of a test whose path still reaches an unbuilt name; once the name is
/// built, the assertions after it run.
#define SKIP_IF_BLOCKED(r)                                                            \
  do {                                                                                \
    if (::fenk_js_engine::testing::blocked(r)) GTEST_SKIP() << (r).error().message(); \
  } while (0)
