#pragma once
// Helpers shared by the regular-expression tests: compile, run, and describe an outcome
// as compact text.

#include <string>
#include <string_view>

#include "regexp/matcher.h"
#include "regexp/regexp.h"
#include "regexp/text.h"

namespace regexp_test {

using namespace fenk_js_engine::regexp;

/// The compile error of a pattern, or "ok".
inline std::string compile_message(std::string_view pattern, std::string_view flags) {
  auto re = CompiledRegExp::compile(pattern, flags);
  return re ? std::string("ok") : re.error();
}

/// "start..end|whole|group1|group2..." with "-" for an unset group, "none" for no match,
/// "steps" or "stack" for a limit, or "error: message" when the pattern does not compile.
inline std::string describe(std::string_view pattern, std::string_view flags,
                            std::string_view subject, size_t start = 0,
                            uint64_t budget = 10'000'000, size_t stack_limit = kDefaultStackLimit,
                            bool scan = false) {
  auto re = CompiledRegExp::compile(pattern, flags);
  if (!re) return "error: " + re.error();
  std::u32string storage;
  Subject s = make_subject(subject, storage);
  const std::u32string cps = decode_utf8(subject);
  StepMeter meter{0, budget};
  Matcher m(std::pmr::get_default_resource(), stack_limit);
  auto r = scan ? m.search(*re, s, start, meter) : m.exec_at(*re, s, start, meter);
  if (!r) return r.error() == MatchLimit::Steps ? "steps" : "stack";
  if (!*r) return "none";
  std::string out = std::to_string(m.match_start()) + ".." + std::to_string(m.match_end());
  for (uint32_t i = 0; i <= re->capture_count; ++i) {
    auto span = m.capture(i);
    out += '|';
    if (!span) {
      out += '-';
    } else {
      out += utf8_of(std::u32string_view(cps).substr(span->start, span->end - span->start));
    }
  }
  return out;
}

}  // namespace regexp_test
