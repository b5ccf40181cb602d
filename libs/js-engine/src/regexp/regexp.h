#pragma once
// The regular-expression engine's entry: compiling a pattern with its flags. The matcher
// is in regexp/matcher.h.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory_resource>
#include <string>
#include <string_view>

#include "regexp/flags.h"
#include "regexp/node.h"

namespace fenk_js_engine::regexp {

struct Program;

/// Lets a long compile stop when its run is cancelled: every kCompilePollUnits units of
/// work (code points parsed, nodes compiled) it reads the flag, counting each reading, and
/// once the flag is set the compile ends with kCompileCancelledText.
struct CompileCancel {
  static constexpr uint32_t kCompilePollUnits = 2048;
  const std::atomic<bool>* flag = nullptr;
  std::atomic<uint64_t>* reads = nullptr;
  uint32_t units = 0;
  bool cancelled = false;
  /// One unit of work: true once the flag has been seen set.
  bool stop() {
    if (flag == nullptr || ++units < kCompilePollUnits) return cancelled;
    units = 0;
    if (reads != nullptr) reads->fetch_add(1, std::memory_order_relaxed);
    cancelled = cancelled || flag->load(std::memory_order_relaxed);
    return cancelled;
  }
};

/// The message of a compile that a cancel stopped.
inline constexpr std::string_view kCompileCancelledText = "regular expression compile cancelled";

/// What compile_pattern gives: the named groups in the order of their opening
/// parentheses (a name borne by several groups stands once per group), the tree, and the
/// number of capturing groups.
struct ParsedPattern {
  explicit ParsedPattern(std::pmr::memory_resource* mr)
      : group_names(mr), root(ReNodeKind::Empty, mr) {}
  std::pmr::vector<GroupName> group_names;
  ReNode root;
  uint32_t capture_count = 0;
};

/// Parses a pattern (UTF-8) in one grammar, checks its references and, in legacy mode
/// without named groups, turns \k<name> into literal text. Gives the parse or the message.
std::expected<ParsedPattern, std::string> compile_pattern(std::string_view pattern,
                                                          PatternMode mode, bool ignore_case,
                                                          std::pmr::memory_resource* mr,
                                                          CompileCancel* cancel = nullptr);

/// Replaces every named reference of the tree by the literal text \k<name> stands for
/// (a quantifier on a reference repeats only its final '>').
void rewrite_named_backrefs_as_literals(ReNode& node);

/// A compiled pattern: the source text, named groups, tree, flags and capture count, and
/// the program the matcher runs. Everything it holds is allocated from the memory resource
/// it was compiled with; it is never changed after it is made, and can be moved, not
/// copied.
class CompiledRegExp {
 public:
  /// Reads the flags, then parses the pattern in the grammar they choose, and compiles it.
  /// Gives the compiled pattern or one message text (never a thrown value). The pattern is
  /// UTF-8; an ill-formed byte reads as U+FFFD. With `cancel`, a compile whose flag turns
  /// true ends with kCompileCancelledText.
  static std::expected<CompiledRegExp, std::string> compile(
      std::string_view pattern, std::string_view flags,
      std::pmr::memory_resource* memory = std::pmr::get_default_resource(),
      CompileCancel* cancel = nullptr);

  CompiledRegExp(CompiledRegExp&&) noexcept;
  CompiledRegExp& operator=(CompiledRegExp&&) noexcept;
  ~CompiledRegExp();

  std::pmr::string source;
  std::pmr::vector<GroupName> group_names;
  ReNode root;
  ReFlags flags;
  uint32_t capture_count = 0;

  const Program& program() const { return *program_; }

  /// Bytes held by the compiled program's tables.
  size_t program_bytes() const;

 private:
  explicit CompiledRegExp(std::pmr::memory_resource* mr);
  std::pmr::memory_resource* mr_;
  Program* program_ = nullptr;
};

}  // namespace fenk_js_engine::regexp
