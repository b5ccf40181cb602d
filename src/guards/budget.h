#pragma once
// Per-principal usage budgets: a cap on all calls, a cap per tool and a call rate per
// fixed 60-second window, so a runaway or compromised agent is contained.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarv {

/// The template every principal starts from. An absent limit is unlimited; a limit of 0
/// refuses every call that reaches it.
struct BudgetLimits {
  std::optional<std::uint32_t> session_cap = std::nullopt;
  std::optional<std::uint32_t> per_tool_cap = std::nullopt;
  std::optional<std::uint32_t> rate_limit = std::nullopt;
  std::uint64_t window_secs = 60;
};

/// One principal's counts.
struct PrincipalUsage {
  BudgetLimits limits;
  std::uint32_t session_calls = 0;
  std::unordered_map<std::string, std::uint32_t> tool_calls = {};
  std::uint64_t window_start = 0;
  std::uint32_t window_calls = 0;
};

/// Budgets of every principal seen (by exact subject text; the empty subject is a
/// principal like any other). Takes no lock: the owner charges under its own mutex.
class PrincipalBudgets {
 public:
  explicit PrincipalBudgets(BudgetLimits limits) : limits_(limits) {}

  /// Charges one call at `now` (whole seconds since the epoch). Checks rate, then
  /// session, then per-tool cap; the first that is reached refuses with "rate",
  /// "session" or "tool:" and the tool name, and a refused call changes no count.
  std::expected<void, std::string> charge(std::string_view principal, std::string_view tool,
                                          std::uint64_t now);

  /// The template new principals start from.
  const BudgetLimits& limits() const { return limits_; }
  /// The principal's counts, or null when it was never charged.
  const PrincipalUsage* usage(std::string_view principal) const;

 private:
  BudgetLimits limits_;
  std::unordered_map<std::string, PrincipalUsage> usage_;
};

}  // namespace tarv
