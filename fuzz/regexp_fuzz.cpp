// Arbitrary pattern and flags through the regular-expression compiler; whatever compiles
// runs at every start of a subject derived from the input, under a small step budget and
// a small stack bound. Only three outcomes are allowed (a match, no match, a limit), spans
// must lie inside the subject, and a scan must find the first start an attempt matches.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "regexp/matcher.h"
#include "regexp/regexp.h"

namespace {

using namespace fenk_js_engine::regexp;

void require(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the flags; a zero byte ends the pattern and starts the subject.
  static const char letters[] = "gimsuvyd";
  std::string flags;
  for (int bit = 0; bit < 8; ++bit)
    if (data[0] & (1u << bit)) flags += letters[bit];
  if (flags.find('u') != std::string::npos && flags.find('v') != std::string::npos &&
      (data[0] & 0x80) == 0)
    flags.erase(flags.find('v'), 1);
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = rest.find('\0');
  const std::string_view pattern = rest.substr(0, cut);
  const std::string_view subject_text =
      cut == std::string_view::npos ? pattern : rest.substr(cut + 1);

  auto re = CompiledRegExp::compile(pattern, flags);
  if (!re) {
    require(!re.error().empty());
    return 0;
  }
  require(re->program_bytes() > 0);
  std::u32string storage;
  const Subject subject = make_subject(subject_text.substr(0, 64), storage);
  const size_t n = subject.size();
  Matcher matcher(std::pmr::get_default_resource(), 64 * 1024);
  size_t first_match = n + 1;
  bool limited = false;
  for (size_t start = 0; start <= n; ++start) {
    StepMeter meter{0, 20'000};
    auto r = matcher.exec_at(*re, subject, start, meter);
    if (!r) {
      require(meter.used == 0);
      limited = true;
      continue;
    }
    require(meter.used <= meter.allowance);
    if (!*r) continue;
    if (first_match > n) first_match = start;
    require(matcher.match_start() == start && matcher.match_end() >= start &&
            matcher.match_end() <= n);
    for (uint32_t g = 1; g <= re->capture_count; ++g) {
      const auto span = matcher.capture(g);
      if (span) require(span->start <= span->end && span->end <= n);
    }
  }
  StepMeter meter{0, 200'000};
  auto scan = matcher.search(*re, subject, 0, meter);
  if (scan && !limited) {
    require(*scan == (first_match <= n));
    if (*scan) require(matcher.match_start() == first_match);
  }
  return 0;
}
