// Native stack use: the matcher never recurses on the subject, and the parser and
// compiler recurse only as deep as the pattern nests.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "fenk_js_engine/engine_thread.h"
#include "regexp_test_util.h"

namespace {

using namespace regexp_test;

// Runs fn on a fresh thread whose stack is `bytes` long.
void run_on_stack(size_t bytes, const std::function<void()>& fn) {
  // A failed ASSERT leaves this helper but not the calling test, which then compares strings that
  // were never filled in.
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  // Without captures the lambda converts to the plain function pointer pthread_create takes; fn
  // travels through the void pointer.
  auto call = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&fn)), 0);
  // Joining before return keeps fn, and the caller's locals it captures by reference, alive while
  // the thread uses them.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(RegExpStack, LongSubjectOnASmallStack) {
  // On 256 KiB this leaves about half a byte of stack per character, so a matcher that recursed
  // once per character would overflow.
  const std::string subject(500000, 'a');
  std::string a, b, c;
  run_on_stack(256 * 1024, [&] {
    a = describe("(a)+", "", subject);
    b = describe("(?:a|b)*$", "", subject).substr(0, 10);
    // The cut at 18 is one more than the 17 characters expected, so extra output would still fail
    // the comparison.
    c = describe("(?<=^(a)+)$", "", subject, subject.size()).substr(0, 18);
  });
  EXPECT_EQ(a, "0..500000|" + subject + "|a");
  EXPECT_EQ(b, "0..500000|");
  EXPECT_EQ(c, "500000..500000||a");
}

TEST(RegExpStack, DeepPatternsOnAOneMegabyteStack) {
  auto nest = [](size_t levels, const char* open, const char* close, const char* inner) {
    std::string out;
    for (size_t i = 0; i < levels; ++i) out += open;
    out += inner;
    for (size_t i = 0; i < levels; ++i) out += close;
    return out;
  };
  std::string groups, lookbehinds, classes, matched;
  run_on_stack(1024 * 1024, [&] {
    groups = compile_message(nest(299, "(", ")", "a"), "");
    // Each level opens two groups: 299 levels nest 598 deep and are refused, while the 149 used
    // below nest 298 deep and compile.
    lookbehinds = compile_message(nest(299, "(?<=(?:", "))", "a|b"), "i");
    classes = compile_message(nest(299, "[", "]", "a"), "v");
    matched = describe(nest(299, "(?:", ")*", "a"), "", "aaa").substr(0, 9);
  });
  EXPECT_EQ(groups, "ok");
  EXPECT_EQ(lookbehinds, "regular expression pattern is too deeply nested");
  EXPECT_EQ(classes, "ok");
  EXPECT_EQ(matched, "0..3|aaa");
  std::string lookbehinds_ok;
  run_on_stack(1024 * 1024,
               [&] { lookbehinds_ok = compile_message(nest(149, "(?<=(?:", "))", "a|b"), "i"); });
  EXPECT_EQ(lookbehinds_ok, "ok");
}

// Uses up the stack in large frames until the engine's native-depth guard trips, then
// compiles there.
[[gnu::noinline]] std::string compile_near_the_stack_limit(const std::string& pattern,
                                                           const char* flags) {
  // The volatile array keeps 32 KiB in each frame, and the write after the recursive call stops it
  // from becoming a tail call that reuses the frame.
  volatile char frame[32 * 1024];
  frame[0] = 1;
  if (fenk_js_engine::native_stack_ok()) {
    std::string out = compile_near_the_stack_limit(pattern, flags);
    frame[1] = frame[0];
    return out;
  }
  return compile_message(pattern, flags);
}

TEST(RegExpStack, NativeDepthGuardRefusesDeepParsing) {
  std::string groups, classes;
  // The patterns are shallow, so the refusal can come only from the little stack left, not from
  // the pattern depth limit.
  run_on_stack(4 * 1024 * 1024, [&] {
    groups = compile_near_the_stack_limit("(a)", "");
    classes = compile_near_the_stack_limit("[[a]]", "v");
  });
  EXPECT_EQ(groups, "maximum expression nesting depth exceeded");
  EXPECT_EQ(classes, "maximum expression nesting depth exceeded");
}

}  // namespace
