#pragma once
// The backtracking matcher: runs a compiled pattern over a subject of code points under a
// step budget and a bound on its backtracking stack. It never recurses on the subject.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regexp/regexp.h"

namespace fenk_js_engine::regexp {

/// Steps used so far and the allowance. One call may spend at most allowance - used
/// (nothing when used reaches the allowance) and adds what it spent to used, only after
/// it ends without a limit error. Every code point the matcher reads or compares costs a
/// step. When `cancel` is set, another thread may stop the call by making it true: the
/// call then ends with MatchLimit::Cancelled within kCancelCheckSteps steps (before its
/// first attempt when the flag is already true).
struct StepMeter {
  uint64_t used = 0;
  uint64_t allowance = 0;
  const std::atomic<bool>* cancel = nullptr;
  /// Counts every reading of `cancel` (the run's Interpreter::cancel_reads), when set.
  std::atomic<uint64_t>* cancel_reads = nullptr;
};

/// The ways a match attempt ends without an answer.
enum class MatchLimit : uint8_t {
  Steps,      // the step budget was spent
  Stack,      // the backtracking stack passed its bound
  Cancelled,  // StepMeter::cancel turned true
};

/// The Fatal message for a limit (for Cancelled, the interpreter's "execution cancelled").
std::string_view limit_message(MatchLimit limit);

/// Default bound on the backtracking stack (choice records and the capture trail).
inline constexpr size_t kDefaultStackLimit = size_t{64} << 20;

/// The code points a pattern is matched against, supplied by the caller and never copied:
/// an all-ASCII text is its own view (one byte per code point), any other text is its
/// decoded code points. Positions count code points. At most 2^32 - 2 code points.
class Subject {
 public:
  /// Bytes that are all below 0x80.
  static Subject ascii(std::string_view bytes) {
    return Subject(bytes.data(), bytes.size(), false);
  }
  /// Code points that are all below U+0100, one byte each (the matcher reads a subject's
  /// elements as code points, whatever their width).
  static Subject narrow(std::string_view code_points) {
    return Subject(code_points.data(), code_points.size(), false);
  }
  static Subject code_points(std::u32string_view code_points) {
    return Subject(code_points.data(), code_points.size(), true);
  }
  size_t size() const { return size_; }
  bool wide() const { return wide_; }
  const uint8_t* bytes() const { return static_cast<const uint8_t*>(data_); }
  const char32_t* units() const { return static_cast<const char32_t*>(data_); }
  uint32_t at(size_t i) const { return wide_ ? units()[i] : bytes()[i]; }

 private:
  Subject(const void* data, size_t size, bool wide) : data_(data), size_(size), wide_(wide) {}
  const void* data_;
  size_t size_;
  bool wide_;
};

/// Decodes UTF-8 text into a subject: `storage` receives the code points unless the text
/// is all ASCII, in which case the view is the text itself. Both must outlive the view.
Subject make_subject(std::string_view utf8, std::u32string& storage);

/// A span of code-point positions.
struct CaptureSpan {
  size_t start = 0;
  size_t end = 0;
  bool operator==(const CaptureSpan&) const = default;
};

/// A match: where it starts and ends, and the span of every capture slot (slot 0 is the
/// whole match; an unset group has no span).
struct ReMatch {
  size_t start = 0;
  size_t end = 0;
  std::vector<std::optional<CaptureSpan>> captures;
};

/// Working storage for matching, reused across calls: registers, choice records and the
/// capture trail, all allocated from the memory resource it is given.
class Matcher {
 public:
  explicit Matcher(std::pmr::memory_resource* memory = std::pmr::get_default_resource(),
                   size_t stack_limit = kDefaultStackLimit);
  ~Matcher();
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  /// One attempt anchored at `start` (at most the subject's length). True on a match,
  /// whose spans the accessors then give.
  std::expected<bool, MatchLimit> exec_at(const CompiledRegExp& re, Subject subject, size_t start,
                                          StepMeter& meter);

  /// Attempts at start, start + 1, ... up to the subject's length, stopping at the first
  /// match: the scan of a non-sticky exec. Positions that cannot begin a match are passed
  /// over at one step each.
  std::expected<bool, MatchLimit> search(const CompiledRegExp& re, Subject subject, size_t start,
                                         StepMeter& meter);

  size_t match_start() const { return match_start_; }
  size_t match_end() const { return match_end_; }
  /// The span of capture slot i (0 is the whole match) of the last match.
  std::optional<CaptureSpan> capture(uint32_t i) const;
  /// The last match as a value.
  ReMatch result() const;

  /// Bytes the matcher holds now.
  size_t memory_bytes() const;

  struct Choice {
    uint32_t pc;  // kind in the top four bits
    uint32_t pos;
    uint32_t trail;
    uint32_t count;
  };
  struct TrailEntry {
    uint32_t reg;
    uint32_t old;
  };
  template <typename T>
  struct Buffer {
    T* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
  };

 private:
  template <typename C>
  friend class Vm;
  template <typename T>
  bool grow(Buffer<T>& b);
  void reserve_registers(uint32_t count);
  std::expected<bool, MatchLimit> search_or_attempt(const CompiledRegExp& re, Subject subject,
                                                    size_t start, StepMeter& meter, bool scan);

  std::pmr::memory_resource* mr_;
  size_t stack_limit_;
  Buffer<uint32_t> regs_;
  Buffer<Choice> stack_;
  Buffer<TrailEntry> trail_;
  uint32_t capture_count_ = 0;
  size_t match_start_ = 0;
  size_t match_end_ = 0;
};

/// One attempt at `start` with fresh working storage: the match, no match, or a limit.
std::expected<std::optional<ReMatch>, MatchLimit> exec_at(
    const CompiledRegExp& re, Subject subject, size_t start, StepMeter& meter,
    size_t stack_limit = kDefaultStackLimit,
    std::pmr::memory_resource* memory = std::pmr::get_default_resource());

}  // namespace fenk_js_engine::regexp
